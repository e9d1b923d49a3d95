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

#include <memory>

#include "kq/core/device/device_base.h"
#include "kq/core/kq_api.h"
#include "kq/core/transport/device_interface.h"
#include "kq/engines/engine_factory.h"
#include "kq/engines/shared/aligned_array.h"

namespace kq {

class FFT;
class VideoProc;

// This build's common device part (device_base.h), instantiated in device.cpp.
using DeviceBase = BasicDevice<DeviceInterface, FFT, VideoProc, IQSample>;
extern template class BasicDevice<DeviceInterface, FFT, VideoProc, IQSample>;

class Device : public DeviceBase {
 public:
  // Complex samples of one I/Q packet before decimation.
  static constexpr int kIQPacketSamples = 16384;

  Device();
  ~Device() = default;

  // ------------------------------------------------------------- open, close

  // 0, -8 (no such unit, or not identified after one port cycle), or the
  // calibration's error (-2 missing, -11 unreadable); the device stays closed
  // on any error.
  kqStatus OpenDevice(int serial);

  // ----------------------------------------------------- measurement control

  // Aborts, copies *settings and builds the engine of `mode`: 0, 4 when the
  // RBW or video ratio was clamped, -4 for an unknown mode or a set-up that
  // could not be built (the device then stays idle).
  kqStatus Initiate(int mode, const Settings* settings, int flag);
  // -6 outside the tracking-generator sweep, else the engine's answer.
  kqStatus Notify(int flag);

  // ---------------------------------------------------------------- fetches

  kqStatus GetIQ(kqIQPacket* packet);
  kqStatus GetIQ(float* iq, int count, int purge);
  kqStatus GetIQ(float* iq);
  kqStatus GetIQ(double* iq);
  kqStatus GetRealTimeFrame(float* sweep, float* frame);
  kqStatus GetAudio(float* audio);

  // ------------------------------------------------------ tracking generator

  kqStatus AttachTg();
  bool IsTgAttached();
  kqStatus SetTg(double freq, double ampl);
  kqStatus SetTgReference(int reference);
  kqStatus GetTgFreqAmpl(double* freq, double* ampl);

  // --------------------------------------------------------------- reference

  // 1 timebase output (KQ30), 2 external reference input.
  kqStatus SetTimebase(int timebase);

 private:
  kqStatus SetReferenceExternalIn();
  // The set-ups of the modes; each sets the mode only once its engine exists.
  kqStatus ConfigureSweep();
  kqStatus ConfigureBroadbandSweep();
  kqStatus ConfigureRealTime();
  kqStatus ConfigureIQStream();
  kqStatus ConfigureAudio();
  kqStatus ConfigureTGSweep();
  // The I/Q getters' common gate: 0 when the mode serves the call.
  kqStatus IQGate() const;

  // The single-precision packet GetIQ(double*) widens, sized by the I/Q set-up.
  AlignedArray<float> iqWidening_;
};

}  // namespace kq
