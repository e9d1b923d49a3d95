// The tracking-generator accessory. Outside the tracking-generator sweep a
// client drives it directly; while that sweep runs, the sweep owns it and
// the direct calls are refused (-3).

#include "wz/core/api/wz_api_frame.h"

using wz::WithDevice;

namespace {

// Converts without checking, so the generator object's codes have to be wzStatus values already.
wzStatus TgStatus(int status) { return static_cast<wzStatus>(status); }

bool TgSweepRuns(const wz::Device& d) { return d.Mode() == wz::kModeTgSweep; }

}  // namespace

extern "C" {

wzStatus wzAttachTg(int32_t device) {
  return WithDevice(device, [](wz::Device& d) {
    // Each call tries Connect() again; a false result is the one failure this callback reports.
    return d.TrackingGenerator().Connect() ? wzNoError : wzTrackingGeneratorNotFound;
  });
}

wzStatus wzIsTgAttached(int32_t device, bool* attached) {
  return WithDevice(device, [&](wz::Device& d) {
    if (attached == nullptr) return wzNullPtrErr;
    *attached = d.TrackingGenerator().IsConnected();
    return wzNoError;
  });
}

wzStatus wzStoreTgThru(int32_t device, int32_t flag) {
  // No mode test is made here: the request goes to the device object, not to the generator, and
  // its status is returned as it is.
  return WithDevice(device, [&](wz::Device& d) { return d.RequestTgThru(flag); });
}

wzStatus wzSetTg(int32_t device, double frequency, double amplitude) {
  return WithDevice(device, [&](wz::Device& d) {
    if (TgSweepRuns(d)) return wzDeviceNotConfiguredErr;
    return TgStatus(d.TrackingGenerator().SetTgFreqAmpl(frequency, amplitude));
  });
}

wzStatus wzGetTgFreqAmpl(int32_t device, double* frequency, double* amplitude) {
  return WithDevice(device, [&](wz::Device& d) {
    // Reading is refused during the sweep just as setting is, and the two outputs are then left
    // unwritten.
    if (TgSweepRuns(d)) return wzDeviceNotConfiguredErr;
    return TgStatus(d.TrackingGenerator().GetTgFreqAmpl(frequency, amplitude));
  });
}

wzStatus wzSetTgReference(int32_t device, int32_t reference) {
  return WithDevice(device, [&](wz::Device& d) {
    // The connection is tested before the mode, so a missing generator gives
    // wzTrackingGeneratorNotFound even while the sweep mode is set.
    if (!d.TrackingGenerator().IsConnected()) return wzTrackingGeneratorNotFound;
    if (TgSweepRuns(d)) return wzDeviceNotConfiguredErr;
    return TgStatus(d.TrackingGenerator().SetRef(reference));
  });
}

}  // extern "C"
