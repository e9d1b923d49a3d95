// The single-precision sweep fetches: every pointer is checked before the
// device is asked.

#include "kq/core/api/kq_api_frame.h"
#include "kq/core/api/sweep_fetch.h"

using kq::GetPartialSweep;
using kq::GetSweep;

kqStatus kqGetSweep_32f(int device, float* min, float* max) { return GetSweep(device, min, max); }

kqStatus kqGetPartialSweep_32f(int device, float* min, float* max, int* start, int* stop) {
  return GetPartialSweep(device, min, max, start, stop);
}
