#pragma once

// Device: one analyzer slot of the ARM build. The slot's common part
// (identity, close, preset, abort, sweep fetches, temperature, diagnostics,
// IF output, self test) is the kq library's BasicDevice over this build's
// link, FFT, video processor and samples; this class adds what the build
// does its own way:
// - open takes the first free analyzer (the serial number has no effect),
//   loads the calibration from the unit's flash at every open (no cache
//   files), and refuses firmware older than the library supports (-30, the
//   unit staying open in its slot so that the caller can close it);
// - initiate admits only idle, sweep (broadband on KQ30 models, slow below
//   201 kHz, fast otherwise) and I/Q streaming;
// - one I/Q packet per fetch;
// - the external reference, which drops the calibration's timebase ratio.
//
// Threading: as BasicDevice (device_base.h): one call at a time per device.

#include "kq/arm/core/kq_api_arm.h"
#include "kq/arm/core/transport/device_interface.h"
#include "kq/arm/engines/engine_factory.h"
#include "kq/arm/engines/shared/engine_interface.h"
#include "kq/core/device/device_base.h"

namespace kqarm {

using DeviceBase = kq::BasicDevice<DeviceInterface, FFT, VideoProc, Complex32>;

class Device : public DeviceBase {
 public:
  // Complex samples of one I/Q packet without decimation.
  static constexpr int kIQPacketSamples = 16384;

  Device() = default;

  // Opens the first analyzer no process has open; `serial` is not used.
  //   0    open;
  //   -8   no free analyzer, or a model family this library does not know;
  //   -2   the unit keeps no calibration in flash;
  //   -11  the calibration dump came short;
  //   -30  the firmware is too old for this library: the unit is open in
  //        this slot all the same (close it).
  // On any other error the device stays closed.
  kqStatus OpenDevice(int serial);

  // Aborts, copies *settings and builds the engine of `mode` (-1 idle, 0
  // sweep, 2 I/Q): 0, 4 when the RBW was clamped, -4 for any other mode or
  // an engine that could not be built (the device then stays idle).
  kqStatus Initiate(int mode, const Settings* settings, int flag);

  // One I/Q packet of 16384 / decimation complex samples (interleaved I, Q)
  // into iq: -6 idle, -7 in another mode, -666 without an engine, else the
  // engine's status.
  kqStatus GetIQ(float* iq);

  // Switches to an external reference: 0, -89 when none is connected, -2 on
  // device type 3. Except on type 3 the timebase ratio becomes 1.0 either
  // way. Talks to the unit: call it while idle.
  kqStatus SetExternalReference();

 private:
  kqStatus ConfigureSweep();
  kqStatus ConfigureIQStream();
  // The firmware gate: false for a firmware older than this library takes.
  bool FirmwareSupported() const;
};

}  // namespace kqarm
