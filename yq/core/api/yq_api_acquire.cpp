// The data fetches and abort, each passed to the device, which answers for
// the engine of its mode. The configuration gate builds no real-time, I/Q
// sweep-list or audio engine, so those fetches find the mode wrong.

#include "yq/core/api/yq_api_frame.h"

using yq::AbortingFetches;
using yq::WithDevice;
using yq::WithFetch;

extern "C" {

YqStatus yqGetSweep(int handle, float* sweepMin, float* sweepMax, int64_t* timestamp) {
  return WithFetch(handle, [&](yq::Device& d) { return d.GetSweep(sweepMin, sweepMax, timestamp); });
}

YqStatus yqGetRealTimeFrame(int handle, float* colorFrame, float* alphaFrame, float* sweepMin, float* sweepMax,
                            int* frameCount, int64_t* timestamp) {
  return WithDevice(handle, [&](yq::Device& d) {
    yq::RealTimeFrame frame{colorFrame, alphaFrame, sweepMin, sweepMax};
    const YqStatus status = d.GetRealTimeFrame(frame);
    if (status < yqNoError) return status;
    if (frameCount != nullptr) *frameCount = frame.frameCount;
    if (timestamp != nullptr) *timestamp = frame.timeStamp;
    return status;
  });
}

YqStatus yqGetIQ(int handle, void* buffer, int bufferLen, double* triggers, int triggerLen, int64_t* timestamp,
                 YqBool purge, int* sampleLoss, int* samplesRemaining) {
  return WithFetch(handle, [&](yq::Device& d) {
    if (buffer == nullptr) return yqNullPtrErr;
    if (bufferLen < 1) return yqInvalidParameterErr;
    // Room for triggers exists only where there is a buffer for them.
    const int triggerRoom = triggers == nullptr || triggerLen < 0 ? 0 : triggerLen;
    return d.GetIQ(buffer, bufferLen, triggers, triggerRoom, timestamp, purge, sampleLoss, samplesRemaining);
  });
}

YqStatus yqIQSweepListGetCorrections(int handle, float* corrections) {
  return WithDevice(handle, [&](yq::Device& d) {
    if (corrections == nullptr) return yqNullPtrErr;
    return d.IQSweepListGetCorrections(corrections);
  });
}

YqStatus yqIQSweepListGetSweep(int handle, void* dst, int64_t* timestamps) {
  return WithDevice(handle, [&](yq::Device& d) { return d.IQSweepListGetSweep(dst, timestamps); });
}

YqStatus yqIQSweepListStartSweep(int handle, int position, void* dst, int64_t* timestamps) {
  return WithDevice(handle, [&](yq::Device& d) { return d.IQSweepListBeginSweep(position, dst, timestamps); });
}

YqStatus yqIQSweepListFinishSweep(int handle, int position) {
  return WithDevice(handle, [&](yq::Device& d) { return d.IQSweepListFinishSweep(position); });
}

YqStatus yqGetAudio(int handle, float* audio) {
  return WithDevice(handle, [&](yq::Device& d) {
    if (audio == nullptr) return yqNullPtrErr;
    return d.GetAudio(audio);
  });
}

YqStatus yqAbort(int handle) {
  return AbortingFetches(handle, [](yq::Device& d) { return d.Abort(); });
}

}  // extern "C"
