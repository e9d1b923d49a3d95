// The timebase and the queries of the real-time mode, which only this build
// has.

#include "kq/core/api/kq_api_frame.h"

using instrument::exportcheck::AllFinite;
using kq::AllPresent;
using kq::TableDevice;
using kq::WithOpenDevice;

kqStatus kqSetTimebase(int device, int timebase) {
  return WithOpenDevice(device, [&](TableDevice& d, kq::Settings&) {
    // The abort comes before the change and does not depend on the value, so a call that
    // SetTimebase refuses has still aborted.
    d.Abort();
    return d.SetTimebase(timebase);
  });
}

kqStatus kqSetTimebaseCorrection(int device, double ratio) {
  return WithOpenDevice(device, [&](TableDevice& d, kq::Settings&) {
    // The setter returns no status, so this check is the one way a ratio is refused.
    if (!AllFinite({ratio})) return kqInvalidParameterErr;
    d.SetTimebaseCorrection(ratio);
    return kqNoError;
  });
}

kqStatus kqGetTimebaseCorrection(int device, double* ratio) {
  return WithOpenDevice(device, [&](TableDevice& d, kq::Settings&) {
    if (!AllPresent(ratio)) return kqNullPtrErr;
    *ratio = d.GetTimebaseCorrection();
    return kqNoError;
  });
}

kqStatus kqQueryRealTimeFrameInfo(int device, int* width, int* height) {
  return WithOpenDevice(device, [&](TableDevice& d, kq::Settings&) {
    // Checked before either write, so outside real-time mode both outputs keep their old values.
    if (d.Mode() != kq::kModeRealTime) return kqDeviceNotConfiguredErr;
    // Each pointer may be null, so a caller can ask for one dimension alone.
    if (width != nullptr) *width = d.CurrentSweepInfo().rtFrameWidth;
    if (height != nullptr) *height = d.CurrentSweepInfo().rtFrameHeight;
    return kqNoError;
  });
}

kqStatus kqQueryRealTimePoi(int device, double* poi) {
  return WithOpenDevice(device, [&](TableDevice& d, kq::Settings&) {
    // The pointer is tested before the mode, so null gives kqNullPtrErr in any mode.
    if (!AllPresent(poi)) return kqNullPtrErr;
    if (d.Mode() != kq::kModeRealTime) return kqDeviceNotConfiguredErr;
    *poi = d.CurrentSweepInfo().rtPoi;
    return kqNoError;
  });
}
