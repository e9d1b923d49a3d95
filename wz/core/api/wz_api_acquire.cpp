// Initiate, abort and the fetches.

#include "wz/core/api/wz_api_frame.h"

using wz::WithDevice;
using wz::WithFetch;

namespace {

// Sweep traces come from sweeps and tracking-generator sweeps.
template <typename T>
wzStatus FetchTrace(int32_t device, T* min, T* max) {
  return WithFetch(device, [&](wz::Device& d) { return d.Fetch([&] { return d.GetSweep(min, max); }); });
}

}  // namespace

extern "C" {

wzStatus wzInitiate(int32_t device, uint32_t mode, uint32_t flag) {
  return WithDevice(device, [&](wz::Device& d) {
    if (!d.Valid()) return wzInvalidDeviceErr;
    return d.Initiate(*wz::SlotSettings().At(device), mode, flag);
  });
}

wzStatus wzAbort(int32_t device) {
  // A stream's stop goes first, beside a fetch that may wait: a stop that
  // failed leaves the stream, and its fetch, running, so that the abort can
  // be sent again.
  if (const wzStatus stopped = WithDevice(device, [](wz::Device& d) { return d.StopStreamForAbort(); });
      stopped != wzNoError) {
    return stopped;
  }
  return wz::AbortingFetches(device, [](wz::Device& d) { return d.EndAbortedAcquisition(); });
}

wzStatus wzFetchTrace_32f(int32_t device, uint32_t, float* min, float* max) {
  return FetchTrace(device, min, max);
}

wzStatus wzFetchTrace(int32_t device, uint32_t, double* min, double* max) {
  return FetchTrace(device, min, max);
}

wzStatus wzFetchRealTimeFrame(int32_t device, float* min, float* max, float* density, float* persistence) {
  return WithFetch(device,
                   [&](wz::Device& d) {
                     return d.Fetch([&] { return d.GetRealTimeFrame(min, max, density, persistence); });
                   });
}

wzStatus wzGetIQ(int32_t device, wzIQPacket* packet) {
  return WithFetch(device, [&](wz::Device& d) {
    if (packet == nullptr || packet->iqData == nullptr) return wzNullPtrErr;
    // The caller sizes iqData by the configured data type, and a stream
    // delivers the type it was started with: after a change, its 8-byte
    // samples would overrun room for 4-byte ones.
    if (d.Mode() == wz::kModeIQ && d.SettingsCopy().iqDataType != wz::SlotSettings().At(device)->iqDataType) {
      return wzInvalidParameterErr;
    }
    return d.Fetch([&] { return d.GetIQ(packet, wz::TriggerSentinel().load()); });
  });
}

wzStatus wzGetIQUnpacked(int32_t device, void* iqData, int32_t iqCount, int32_t* triggers, int32_t triggerCount,
                         int32_t purge, int32_t* dataRemaining, int32_t* sampleLoss, int32_t* sec, int32_t* nano) {
  wzIQPacket packet{};
  packet.iqData = iqData;
  packet.iqCount = iqCount;
  packet.triggers = triggers;
  packet.triggerCount = triggerCount;
  packet.purge = purge;
  const wzStatus status = wzGetIQ(device, &packet);
  if (dataRemaining != nullptr) *dataRemaining = packet.dataRemaining;
  if (sampleLoss != nullptr) *sampleLoss = packet.sampleLoss;
  if (sec != nullptr) *sec = packet.sec;
  if (nano != nullptr) *nano = packet.nano;
  return status;
}

wzStatus wzFetchAudio(int32_t device, float* audio) {
  return WithFetch(device, [&](wz::Device& d) {
    if (audio == nullptr) return wzNullPtrErr;
    return d.Fetch([&] { return d.GetAudio(audio); });
  });
}

}  // extern "C"
