#pragma once

// Device: one analyzer slot. It owns the link to the unit, its calibration,
// the device's own copy of the settings, the sweep geometry and the one
// engine that runs. Open identifies the unit by its firmware text and loads
// its calibration; each Initiate builds the engine of the requested mode on
// a fresh copy of the client's settings; the fetches wait on that engine and
// turn its answer into a status.
//
// Threading: no lock of its own; one call at a time per device (the export
// layer serialises open, close and preset between devices). While an engine
// lives only its threads touch the link, so everything that uses the link or
// changes what the engine reads destroys the engine first.

#include <atomic>
#include <memory>

#include "kq/core/calibration/corrections.h"
#include "kq/core/device/device_info.h"
#include "kq/core/kq_api.h"
#include "kq/core/settings/settings.h"
#include "kq/core/settings/sweep_info.h"
#include "kq/core/transport/usb_interface.h"
#include "kq/engines/engine_factory.h"
#include "kq/engines/shared/aligned_array.h"

namespace kq {

class FFT;
class VideoProc;

// Measurement modes.
enum DeviceMode : int {
  kModeIdle = -1,
  kModeSweep = 0,
  kModeRealTime = 1,
  kModeIQ = 2,
  kModeAudio = 3,
  kModeTgSweep = 4,
};

class Device {
 public:
  // Complex samples of one I/Q packet before decimation.
  static constexpr int kIQPacketSamples = 16384;

  Device();
  ~Device();
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  // ------------------------------------------------------------- open, close

  // 0, -8 (no such unit, or not identified after one port cycle), or the
  // calibration's error (-2 missing, -11 unreadable); the device stays closed
  // on any error.
  kqStatus OpenDevice(int serial);
  kqStatus CloseDevice();
  // Aborts, power-cycles the unit's USB port and closes: open again after.
  kqStatus Preset();
  bool IsOpen() const { return open_.load(std::memory_order_acquire); }
  const DeviceInfo& Info() const { return info_; }
  int Mode() const { return mode_; }

  // ----------------------------------------------------- measurement control

  // Aborts, copies *settings and builds the engine of `mode`: 0, 4 when the
  // RBW or video ratio was clamped, -4 for an unknown mode or a set-up that
  // could not be built (the device then stays idle).
  kqStatus Initiate(int mode, const Settings* settings, int flag);
  kqStatus Abort();
  // -6 outside the tracking-generator sweep, else the engine's answer.
  kqStatus Notify(int flag);

  // ---------------------------------------------------------------- fetches

  template <typename T>
  kqStatus GetData(T* min, T* max);
  template <typename T>
  kqStatus GetPartialData(T* min, T* max, int* start, int* stop);
  kqStatus GetIQ(kqIQPacket* packet);
  kqStatus GetIQ(float* iq, int count, int purge);
  kqStatus GetIQ(float* iq);
  kqStatus GetIQ(double* iq);
  kqStatus GetRealTimeFrame(float* sweep, float* frame);
  kqStatus GetAudio(float* audio);
  // The sensor when idle, else the value read last.
  kqStatus GetTemperature(float* celsius);
  // -9 unless idle.
  kqStatus GetDiagnostics(float* volts);
  void GetFirmwareString(char* text) const;
  // The device's settings copy and sweep geometry, as the queries read them.
  const Settings& CurrentSettings() const { return settings_; }
  const SweepInfo& CurrentSweepInfo() const { return sweepInfo_; }

  // ------------------------------------------------------ tracking generator

  kqStatus AttachTg();
  bool IsTgAttached();
  kqStatus SetTg(double freq, double ampl);
  kqStatus SetTgReference(int reference);
  kqStatus GetTgFreqAmpl(double* freq, double* ampl);

  // ----------------------------------------------- reference, IF, self test

  // 1 timebase output (KQ30), 2 external reference input.
  kqStatus SetTimebase(int timebase);
  void SetTimebaseCorrection(double ratio);
  double GetTimebaseCorrection() const;
  // KQ30 only (-2 otherwise); 3 when a value was clamped.
  kqStatus SetIFOutput(double inputFreq, double outputFreq, int inputAtten, int outputGain);
  // Types 2 and 4; -11 when a capture failed (the flags are then false).
  kqStatus SelfTest(kqSelfTestResults* results);

 private:
  bool Identify();
  void InitializeState();
  void DestroyEngine();
  kqStatus SetReferenceExternalIn();
  // The set-ups of the modes; each sets the mode only once its engine exists.
  kqStatus SetupSweepEngine();
  kqStatus SetupBBSweepEngine();
  kqStatus SetupRealTime();
  kqStatus SetupIQStream();
  kqStatus SetupAudioStream();
  kqStatus SetupTGSweepEngine();
  // Builds the engine on the current FFT and VideoProc; -4 (and nothing kept)
  // when the library has no engine of that kind.
  kqStatus StartEngine(EngineKind kind, int mode, kqStatus status);
  // The getters' common gates: 0 when the mode serves the call.
  kqStatus SweepGate() const;
  kqStatus IQGate() const;

  std::atomic<bool> open_{false};
  int mode_ = kModeIdle;
  DeviceInfo info_;
  float temperature_ = 0.0f;
  USBInterface usb_;
  Settings settings_;
  SweepInfo sweepInfo_;
  Corrections corrections_;
  std::unique_ptr<SweepEngine> engine_;
  std::unique_ptr<FFT> fft_;
  std::unique_ptr<VideoProc> video_;
  // The single-precision packet GetIQ(double*) widens, sized by the I/Q set-up.
  AlignedArray<float> iqWidening_;
};

}  // namespace kq
