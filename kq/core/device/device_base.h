#pragma once

// BasicDevice: what every kq analyzer slot does alike in both builds of the
// library, over the build's link, FFT, video processor and sample types: the
// open and mode state, the identity read from the unit, close, preset,
// abort, the sweep fetches and their mode statuses, temperature,
// diagnostics, IF output, self test and the timebase ratio. Each build's
// Device derives from it and adds its open sequence, its set-ups and the
// fetches that differ.
//
// Threading: no lock of its own; one call at a time per device (the export
// layer serialises open, close and preset between devices). While an engine
// lives only its threads touch the link, so everything that uses the link or
// changes what the engine reads destroys the engine first.
//
// The member definitions are in device_base_impl.h, which each build's
// device source includes once to instantiate its BasicDevice.

#include <atomic>
#include <memory>

#include "kq/core/calibration/corrections.h"
#include "kq/core/device/device_info.h"
#include "kq/core/device/device_mode.h"
#include "kq/core/kq_api_common.h"
#include "kq/core/settings/settings.h"
#include "kq/core/settings/sweep_info.h"
#include "kq/engines/iq/iq_plan.h"
#include "kq/engines/shared/engine_interface.h"

namespace kq {

template <class LinkT, class FftT, class VideoT, class SampleT>
class BasicDevice {
 public:
  using Link = LinkT;
  using Engine = BasicEngineInterface<FftT, LinkT, VideoT>;

  BasicDevice();
  // Closes the device when it is still open.
  ~BasicDevice();
  BasicDevice(const BasicDevice&) = delete;
  BasicDevice& operator=(const BasicDevice&) = delete;

  kqStatus CloseDevice();
  // Aborts, power-cycles the unit's USB port and closes: open again after.
  kqStatus Preset();
  bool IsOpen() const { return open_.load(std::memory_order_acquire); }
  const DeviceInfo& Info() const { return info_; }
  int Mode() const { return mode_; }
  // Stops the running mode and frees its engine; no fetch may be inside.
  kqStatus Abort();
  // Any thread, while a fetch waits: a whole sweep under way ends after the
  // step it waits for, with kqAbortedErr; the other fetches wait one step of
  // their engine only. The caller then waits for the fetch to leave and
  // aborts, which lets fetches run whole again.
  void InterruptFetches() { fetchesInterrupted_.store(true, std::memory_order_relaxed); }

  // A whole sweep into each array (float or double), in the settings' scale:
  // -6 idle, -7 in a mode that delivers no sweep, -666 without an engine.
  template <typename T>
  kqStatus GetData(T* min, T* max);
  template <typename T>
  kqStatus GetPartialData(T* min, T* max, int* start, int* stop);

  // The sensor when idle, else the value read last.
  kqStatus GetTemperature(float* celsius);
  // -9 unless idle.
  kqStatus GetDiagnostics(float* volts);
  void GetFirmwareString(char* text) const;
  // The device's settings copy and sweep geometry, as the queries read them.
  const Settings& CurrentSettings() const { return settings_; }
  const SweepInfo& CurrentSweepInfo() const { return sweepInfo_; }

  // KQ30 only (-2 otherwise); 3 when a value was clamped.
  kqStatus SetIFOutput(double inputFreq, double outputFreq, int inputAtten, int outputGain);
  // Types 2 and 4; -11 when a capture failed (the flags are then false).
  kqStatus SelfTest(kqSelfTestResults* results);

  // The calibration's timebase ratio (1.0 before a calibration is loaded).
  void SetTimebaseCorrection(double ratio);
  double GetTimebaseCorrection() const;

 protected:
  // Reads the identity and derives the device type from the firmware text;
  // false for a family this library does not know.
  bool Identify();
  void InitializeState();
  void DestroyEngine();
  // Builds an engine on the current FFT and VideoProc through one of the
  // build's engine builders (engine_factory.h: Build<Kind>Engine); -4 (and
  // nothing kept) when it builds none. The mode is set only once the engine
  // runs.
  template <class Builder>
  kqStatus StartEngine(Builder build, int mode, kqStatus status) {
    engine_ = build({&settings_, fft_.get(), &usb_, &corrections_, video_.get(), &sweepInfo_});
    if (!engine_) {
      DestroyEngine();
      return kqInvalidParameterErr;
    }
    mode_ = mode;
    return status;
  }
  // What a streaming set-up's plan decided: the trace the stream reports,
  // and the LO, tuned at once.
  void ApplyStreamSetup(const StreamSetup& setup) {
    sweepInfo_.sweepLength = setup.sweepLength;
    sweepInfo_.binSize = setup.binSize;
    usb_.QuickSetLO(setup.loHz, -1);
  }
  // 0 when the mode serves a sweep fetch.
  kqStatus SweepGate() const;
  // Marks the device open (the last step of a successful open).
  void MarkOpen() { open_.store(true, std::memory_order_release); }

  std::atomic<bool> open_{false};
  std::atomic<bool> fetchesInterrupted_{false};
  int mode_ = kModeIdle;
  DeviceInfo info_;
  float temperature_ = 0.0f;
  LinkT usb_;
  Settings settings_;
  SweepInfo sweepInfo_;
  Corrections corrections_;
  std::unique_ptr<Engine> engine_;
  std::unique_ptr<FftT> fft_;
  std::unique_ptr<VideoT> video_;
};

}  // namespace kq
