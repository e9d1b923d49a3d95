// Measurement control and the single-precision sweep fetches: initiate,
// abort, and every pointer of a fetch checked before the device is asked.

#include "kq/core/api/kq_api_frame.h"
#include "kq/core/api/sweep_fetch.h"

using kq::GetPartialSweep;
using kq::GetSweep;
using kq::TableDevice;
using kq::WithOpenDevice;

kqStatus kqInitiate(int device, int mode, int flag) {
  return WithOpenDevice(device, [&](TableDevice& d, kq::Settings& s) { return d.Initiate(mode, &s, flag); });
}

// The one call that may overlap a fetch of the same number (from another
// thread): the fetch's wait ends and it leaves before the engine goes.
kqStatus kqAbort(int device) {
  return kq::Guarded([&] { return kq::WithFetchesEnded(device, [](TableDevice& d) { return d.Abort(); }); });
}

kqStatus kqGetSweep_32f(int device, float* min, float* max) { return GetSweep(device, min, max); }

kqStatus kqGetPartialSweep_32f(int device, float* min, float* max, int* start, int* stop) {
  return GetPartialSweep(device, min, max, start, stop);
}
