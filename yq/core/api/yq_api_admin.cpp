// The yqAdmin exports: production and service calls on a device opened
// through the normal interface.

#include "yq/core/api/yq_api_frame.h"

using yq::AllFinite;
using yq::WithDevice;

extern "C" {

YqStatus yqAdminGetTempRange(int handle, YqTempRange* range) {
  return WithDevice(handle, [&](yq::Device& d) {
    if (range == nullptr) return yqNullPtrErr;
    return d.GetDeviceTempRange(*range);
  });
}

// The result goes out through a reference, so there is no null test. It is assigned only inside
// the device call; if that call is not reached, the caller's variable keeps its old value.
YqStatus yqAdminHasDithering(int handle, bool& dithering) {
  return WithDevice(handle, [&](yq::Device& d) {
    dithering = d.HasDithering();
    return yqNoError;
  });
}

YqStatus yqAdminSetCorrectionMode(int handle, YqCorrectionMode mode) {
  return WithDevice(handle, [&](yq::Device& d) {
    // The unsigned cast lets one comparison refuse both ends of the range: -1 becomes 4294967295
    // and fails just like a value past the last mode.
    if (static_cast<uint32_t>(mode) > yqCorrectionModeFixedIndex) return yqInvalidParameterErr;
    return d.SetCorrectionMode(mode);
  });
}

YqStatus yqAdminSetCorrectionIndex(int handle, int index) {
  return WithDevice(handle, [&](yq::Device& d) { return d.SetCorrectionIndex(index); });
}

YqStatus yqAdminManualLoadCorrections(int handle, const YQ70CalData* cal) {
  return WithDevice(handle, [&](yq::Device& d) {
    if (cal == nullptr) return yqNullPtrErr;
    return d.ManualLoadCorrections(cal);
  });
}

YqStatus yqAdminDeviceHasCorrections(int handle, bool* hasCorrections) {
  return WithDevice(handle, [&](yq::Device& d) {
    if (hasCorrections == nullptr) return yqNullPtrErr;
    *hasCorrections = d.HasCorrections();
    return yqNoError;
  });
}

YqStatus yqAdminGetCoarseTuneVal(int handle, uint16_t* value) {
  return WithDevice(handle, [&](yq::Device& d) {
    if (value == nullptr) return yqNullPtrErr;
    return d.GetCoarseTuneVal(value);
  });
}

YqStatus yqAdminSetCoarseTuneVal(int handle, uint16_t value) {
  return WithDevice(handle, [&](yq::Device& d) { return d.SetCoarseTuneVal(value); });
}

YqStatus yqAdminGetFullBandIQ(int handle, double loFreq, float* out) {
  return WithDevice(handle, [&](yq::Device& d) {
    if (out == nullptr) return yqNullPtrErr;
    // The pointer and the frequency are both checked before the device is touched, so a refused
    // call changes nothing in it.
    if (!AllFinite({loFreq})) return yqInvalidParameterErr;
    d.SetIQFullBandLO(loFreq);
    // The configuration gate does not admit the full-band mode: its refusal
    // is the answer, with the device and its engine as they were.
    const YqStatus configured = d.Configure(yqModeIQFullBand);
    // Only a status below yqNoError ends the call. One above it is a warning and the capture still
    // goes ahead.
    if (configured < yqNoError) return configured;
    const YqStatus captured = d.GetIQFullBand(out);
    // Abort runs whether or not the capture succeeded, so the mode does not stay active after this
    // call. Its own status is dropped, and the caller gets that of the capture.
    d.Abort();
    return captured;
  });
}

}  // extern "C"
