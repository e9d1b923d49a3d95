// The fetches only this build has: double-precision sweeps, real-time
// frames, I/Q packets of every form and audio.

#include "kq/core/api/kq_api_frame.h"
#include "kq/core/api/sweep_fetch.h"

using kq::AllPresent;
using kq::GetPartialSweep;
using kq::GetSweep;
using kq::TableDevice;
using kq::WithFetch;

// Passes the caller's buffers to the open device's fetch methods. The lambdas run inside
// WithFetch, which answers -2 for a number outside the table and then takes the number's gate.
// Each lambda checks pointers first, then counts, and returns the device's status unchanged. No
// table mutex is taken here: a fetch that an abort, close or preset ends comes back as
// kqAbortedErr.
kqStatus kqGetSweep_64f(int device, double* min, double* max) { return GetSweep(device, min, max); }

kqStatus kqGetPartialSweep_64f(int device, double* min, double* max, int* start, int* stop) {
  return GetPartialSweep(device, min, max, start, stop);
}

kqStatus kqGetRealTimeFrame(int device, float* sweep, float* frame) {
  return WithFetch(device, [&](TableDevice& d) {
    if (!AllPresent(sweep, frame)) return kqNullPtrErr;
    return d.GetRealTimeFrame(sweep, frame);
  });
}

kqStatus kqGetIQ_32f(int device, float* iq) {
  return WithFetch(device, [&](TableDevice& d) {
    if (!AllPresent(iq)) return kqNullPtrErr;
    return d.GetIQ(iq);
  });
}

kqStatus kqGetIQ_64f(int device, double* iq) {
  return WithFetch(device, [&](TableDevice& d) {
    if (!AllPresent(iq)) return kqNullPtrErr;
    return d.GetIQ(iq);
  });
}

kqStatus kqGetIQ(int device, float* iq, int count, int purge) {
  return WithFetch(device, [&](TableDevice& d) {
    if (!AllPresent(iq)) return kqNullPtrErr;
    // Checked after the pointer, so a null iq with count 0 reports kqNullPtrErr and a valid iq
    // with count 0 reports kqInvalidParameterErr.
    if (count < 1) return kqInvalidParameterErr;
    return d.GetIQ(iq, count, purge);
  });
}

kqStatus kqGetIQData(int device, kqIQPacket* packet) {
  return WithFetch(device, [&](TableDevice& d) {
    // The order matters: iqData can be read only once packet is known to be non-null.
    if (packet == nullptr || packet->iqData == nullptr) return kqNullPtrErr;
    if (packet->iqCount < 1) return kqInvalidParameterErr;
    return d.GetIQ(packet);
  });
}

kqStatus kqGetAudio(int device, float* audio) {
  return WithFetch(device, [&](TableDevice& d) {
    if (!AllPresent(audio)) return kqNullPtrErr;
    return d.GetAudio(audio);
  });
}
