// The data fetches. The real-time, I/Q sweep-list and audio modes are never
// built by the configuration gate, so their fetches always find the mode
// wrong.

#include "yq/core/api/yq_api_frame.h"

using yqapi::WithDevice;

extern "C" {

YqStatus yqGetSweep(int handle, float* sweepMin, float* sweepMax, int64_t* timestamp) {
  return WithDevice(handle, [&](YqDevice& d) { return d.GetSweep(sweepMin, sweepMax, timestamp); });
}

YqStatus yqGetRealTimeFrame(int handle, float*, float*, float*, float*, int*, int64_t*) {
  return WithDevice(handle, [](YqDevice&) { return yqInvalidConfigurationErr; });
}

YqStatus yqGetIQ(int handle, void* buffer, int bufferLen, double* triggers, int triggerLen, int64_t* timestamp,
                 YqBool purge, int* sampleLoss, int* samplesRemaining) {
  return WithDevice(handle, [&](YqDevice& d) {
    if (buffer == nullptr) return yqNullPtrErr;
    if (bufferLen < 1) return yqInvalidParameterErr;
    // Room for triggers exists only where there is a buffer for them.
    const int triggerRoom = triggers == nullptr || triggerLen < 0 ? 0 : triggerLen;
    return d.GetIQ(buffer, bufferLen, triggers, triggerRoom, timestamp, purge, sampleLoss, samplesRemaining);
  });
}

YqStatus yqIQSweepListGetCorrections(int handle, float* corrections) {
  return WithDevice(handle, [&](YqDevice&) {
    if (corrections == nullptr) return yqNullPtrErr;
    return yqInvalidConfigurationErr;
  });
}

YqStatus yqIQSweepListGetSweep(int handle, void*, int64_t*) {
  return WithDevice(handle, [](YqDevice&) { return yqInvalidConfigurationErr; });
}

YqStatus yqIQSweepListStartSweep(int handle, int, void*, int64_t*) {
  return WithDevice(handle, [](YqDevice&) { return yqInvalidConfigurationErr; });
}

YqStatus yqIQSweepListFinishSweep(int handle, int) {
  return WithDevice(handle, [](YqDevice&) { return yqInvalidConfigurationErr; });
}

YqStatus yqGetAudio(int handle, float* audio) {
  return WithDevice(handle, [&](YqDevice&) {
    if (audio == nullptr) return yqNullPtrErr;
    return yqInvalidConfigurationErr;
  });
}

}  // extern "C"
