// The data fetches: every pointer is checked before the device is asked.

#include "kq/core/api/device_table.h"

using kqapi::AllPresent;
using kqapi::WithOpenDevice;

namespace {

// Copies measurement results from an open device into buffers the caller owns. Two templates serve
// the float and double sweep exports, with the element type deduced from the pointers, and the
// remaining exports call the device from their own lambdas. In each case the frame finds the open
// device, pointers and then counts are checked, and the device's status goes back unchanged. The
// settings record is ignored, because the device works from the copy it took at initiate.
template <typename T>
kqStatus GetSweep(int device, T* min, T* max) {
  return WithOpenDevice(device, [&](kq::Device& d, kq::Settings&) {
    if (!AllPresent(min, max)) return kqNullPtrErr;
    return d.GetData(min, max);
  });
}

// min and max must share one element type for T to be deduced. All four pointers are required: a
// caller that does not need start or stop must still pass somewhere to put them.
template <typename T>
kqStatus GetPartialSweep(int device, T* min, T* max, int* start, int* stop) {
  return WithOpenDevice(device, [&](kq::Device& d, kq::Settings&) {
    if (!AllPresent(min, max, start, stop)) return kqNullPtrErr;
    return d.GetPartialData(min, max, start, stop);
  });
}

}  // namespace

kqStatus kqGetSweep_32f(int device, float* min, float* max) { return GetSweep(device, min, max); }

kqStatus kqGetSweep_64f(int device, double* min, double* max) { return GetSweep(device, min, max); }

kqStatus kqGetPartialSweep_32f(int device, float* min, float* max, int* start, int* stop) {
  return GetPartialSweep(device, min, max, start, stop);
}

kqStatus kqGetPartialSweep_64f(int device, double* min, double* max, int* start, int* stop) {
  return GetPartialSweep(device, min, max, start, stop);
}

kqStatus kqGetRealTimeFrame(int device, float* sweep, float* frame) {
  return WithOpenDevice(device, [&](kq::Device& d, kq::Settings&) {
    if (!AllPresent(sweep, frame)) return kqNullPtrErr;
    return d.GetRealTimeFrame(sweep, frame);
  });
}

kqStatus kqGetIQ_32f(int device, float* iq) {
  return WithOpenDevice(device, [&](kq::Device& d, kq::Settings&) {
    if (!AllPresent(iq)) return kqNullPtrErr;
    return d.GetIQ(iq);
  });
}

kqStatus kqGetIQ_64f(int device, double* iq) {
  return WithOpenDevice(device, [&](kq::Device& d, kq::Settings&) {
    if (!AllPresent(iq)) return kqNullPtrErr;
    return d.GetIQ(iq);
  });
}

kqStatus kqGetIQ(int device, float* iq, int count, int purge) {
  return WithOpenDevice(device, [&](kq::Device& d, kq::Settings&) {
    if (!AllPresent(iq)) return kqNullPtrErr;
    // Zero and negative counts stop here, before the device sees them; purge is passed on as
    // given.
    if (count < 1) return kqInvalidParameterErr;
    return d.GetIQ(iq, count, purge);
  });
}

kqStatus kqGetIQData(int device, kqIQPacket* packet) {
  return WithOpenDevice(device, [&](kq::Device& d, kq::Settings&) {
    // The short-circuit keeps iqData from being read through a null packet. The packet is both
    // input and output holder, so the caller fills iqData and iqCount before the call.
    if (packet == nullptr || packet->iqData == nullptr) return kqNullPtrErr;
    if (packet->iqCount < 1) return kqInvalidParameterErr;
    return d.GetIQ(packet);
  });
}

kqStatus kqGetAudio(int device, float* audio) {
  return WithOpenDevice(device, [&](kq::Device& d, kq::Settings&) {
    if (!AllPresent(audio)) return kqNullPtrErr;
    return d.GetAudio(audio);
  });
}
