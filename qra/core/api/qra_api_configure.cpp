// The settings of an open unit. Every call that changes the output first
// stops a running repeat (joining its thread); setters restart it when it
// was running and the device call did not fail.

#include <algorithm>
#include <cmath>

#include "qra/core/api/qra_api_frame.h"

using qra::Device;
using qra::WithDevice;

namespace {

// Both limits are themselves accepted. Rates outside them are refused, while trigger lengths
// outside theirs are clamped.
constexpr double kMinSampleRate = 12.5e3;
constexpr double kMaxSampleRate = 54e6;
constexpr double kMinTriggerLength = 1e-7;
constexpr double kMaxTriggerLength = 0.1;

// Stops a running repeat around `change` and restarts it afterwards when the
// change did not fail (or always, with restartAlways). The result is the
// change's own status, or the transport's failure: a setting queued for a
// unit whose transport has failed never reaches it.
template <typename Change>
int AroundRepeat(Device& device, bool restartAlways, Change change) {
  // StopRepeat tells whether a repeat was running. In a nested call the outer one has already
  // stopped it, so the inner sees false and leaves the restart to the outer.
  const bool wasRunning = device.StopRepeat();
  int status = change();
  // The transport's status replaces only a result that did not fail; an error from the change
  // itself is kept.
  if (status >= 0 && device.USBStatus() < 0) status = device.USBStatus();
  if (wasRunning && (restartAlways || status >= 0)) device.StartRepeat();
  return status;
}

}  // namespace

extern "C" {

QraStatus qraSetSampleRate(int handle, double rate) {
  return WithDevice(handle, [&](Device& device) {
    // Refused before AroundRepeat, so a bad rate leaves a running repeat undisturbed.
    if (!std::isfinite(rate) || rate < kMinSampleRate || rate > kMaxSampleRate) {
      return static_cast<int>(qraInvalidParameterErr);
    }
    return AroundRepeat(device, false, [&] {
      const int status = device.SetSampleRate(rate, false);
      if (status < 0) return status;
      // The frequency is set again after each successful rate change. This nested call finds the
      // repeat stopped and does not restart it, and its status is not passed on: the caller gets
      // that of the rate.
      qraSetFrequency(handle, device.GetFrequency());
      return status;
    });
  });
}

QraStatus qraSetFrequency(int handle, double hz) {
  return WithDevice(handle, [&](Device& device) {
    // std::clamp would pass a NaN through unchanged, so non-finite values are refused here.
    if (!std::isfinite(hz)) return static_cast<int>(qraInvalidParameterErr);
    return AroundRepeat(device, false, [&] {
      const bool qra80 = device.GetDeviceType() == QRA80;
      const double minHz = qra80 ? 100e3 : 30e6;
      const double maxHz = qra80 ? 20e9 : 6e9;
      // Out-of-range requests are moved to the nearest limit and reported: 50e3 on a QRA80 becomes
      // 100e3, 10e9 on a QRA50 becomes 6e9, both with qraSettingAdjusted.
      const double clamped = std::clamp(hz, minHz, maxHz);
      const int status = device.SetFrequency(clamped);
      if (status < 0) return status;
      return static_cast<int>(clamped != hz ? qraSettingAdjusted : qraNoError);
    });
  });
}

QraStatus qraSetLevel(int handle, double dBm) {
  return WithDevice(handle, [&](Device& device) {
    if (!std::isfinite(dBm)) return static_cast<int>(qraInvalidParameterErr);
    return AroundRepeat(device, false, [&] { return device.SetLevel(dBm); });
  });
}

QraStatus qraSetAtten(int handle, int dB) {
  return WithDevice(handle, [&](Device& device) {
    // Even values from -50 to 20 pass. The remainder of a negative odd number is -1, so it is
    // compared with 0 and not with 1.
    if (dB < -50 || dB > 20 || dB % 2 != 0) return static_cast<int>(qraInvalidParameterErr);
    return AroundRepeat(device, false, [&] { return device.SetAtten(dB); });
  });
}

QraStatus qraSetRFOutputState(int handle, QraBool enabled) {
  return WithDevice(handle, [&](Device& device) {
    if (static_cast<unsigned>(enabled) > 1) return static_cast<int>(qraInvalidParameterErr);
    // The output is ended for good here: unlike the setters around it, this call does not restart
    // a repeat.
    qraAbort(handle);
    return device.SetRFOutputState(enabled == qraTrue);
  });
}

QraStatus qraSetTimebase(int handle, QraTimebaseState state) {
  return WithDevice(handle, [&](Device& device) {
    if (static_cast<unsigned>(state) > 1) return static_cast<int>(qraInvalidParameterErr);
    // Restarts the repeat whatever the outcome. SetTimebase's own result is not used, so the
    // transport's status stands for the change.
    return AroundRepeat(device, true, [&] {
      device.SetTimebase(state);
      return device.USBStatus();
    });
  });
}

QraStatus qraSetTimebaseOffset(int handle, double ppm) {
  return WithDevice(handle, [&](Device& device) {
    if (!std::isfinite(ppm)) return static_cast<int>(qraInvalidParameterErr);
    return AroundRepeat(device, false, [&] { return device.SetTimebaseOffset(ppm); });
  });
}

QraStatus qraSetIQOffset(int handle, short i, short q) {
  return WithDevice(handle, [&](Device& device) {
    // Any pair of shorts is accepted, and the repeat is restarted even when the offset could not
    // be set.
    return AroundRepeat(device, true, [&] { return device.SetUserIQOffset(i, q); });
  });
}

QraStatus qraSetTriggerLength(int handle, double seconds) {
  return WithDevice(handle, [&](Device& device) {
    if (!std::isfinite(seconds)) return static_cast<int>(qraInvalidParameterErr);
    // Done without stopping the repeat. A request of 0.5 s is set as 0.1 s and answered with
    // qraSettingAdjusted.
    const double clamped = std::clamp(seconds, kMinTriggerLength, kMaxTriggerLength);
    device.SetTriggerLength(clamped);
    return static_cast<int>(clamped != seconds ? qraSettingAdjusted : qraNoError);
  });
}

QraStatus qraSetDigitalTuning(int handle, QraBool enabled) {
  return WithDevice(handle, [&](Device&) {
    // Changes nothing on the unit: 0 and 1 are answered as an invalid operation, other values as
    // an invalid parameter.
    return static_cast<int>(static_cast<unsigned>(enabled) <= 1 ? qraInvalidOperationErr
                                                                : qraInvalidParameterErr);
  });
}

QraStatus qraSetImbalanceCorrectionMode(int handle, QraImbalanceCorrectionMode mode) {
  return WithDevice(handle, [&](Device&) {
    // Answers as qraSetDigitalTuning does, with the test written the other way round.
    return static_cast<int>(static_cast<unsigned>(mode) > 1 ? qraInvalidParameterErr
                                                            : qraInvalidOperationErr);
  });
}

QraStatus qraRecal(int handle) {
  return WithDevice(handle, [&](Device& device) {
    // Ends a repeat first, so none of the setters below finds one to restart.
    qraAbort(handle);
    float celsius = 0.0f;
    device.GetTemp(celsius);
    // All three settings are read before the first setter runs, then applied again through the
    // public calls in the order rate, frequency, level.
    const double frequency = device.GetFrequency();
    const double level = device.GetLevel();
    const double rate = device.GetSampleRate();
    qraSetSampleRate(handle, rate);
    qraSetFrequency(handle, frequency);
    qraSetLevel(handle, level);
    return qraNoError;
  });
}

// One flag for the whole process, needing no handle; any value other than qraTrue switches it off.
void qraEnablePowerSavingCpuMode(QraBool enabled) { qra::gBusyThreadActive = enabled == qraTrue; }

void qraIsPowerSavingCpuModeEnabled(QraBool* enabled) {
  if (enabled != nullptr) *enabled = qra::gBusyThreadActive.load() ? qraTrue : qraFalse;
}

}  // extern "C"
