// The output calls: samples, triggers, flushes, the repeated output, and
// the abort. Every call that changes the output first stops a running
// repeat (joining its thread).

#include "dsp/types.h"
#include "qra/core/api/qra_api_frame.h"

using qra::AbortingFetches;
using qra::Device;
using qra::WithDevice;
using qra::WithFetch;

namespace {

const Cplx32f* AsOutputSamples(const float* iq) { return reinterpret_cast<const Cplx32f*>(iq); }

}  // namespace

extern "C" {

QraStatus qraAbort(int handle) {
  return AbortingFetches(handle, [&](Device& device) {
    // The status is kept while fetches are resumed, so that happens whether or not the stop
    // succeeded. The device stays in its slot after an abort, and without the resume its later
    // waits would stay interrupted.
    const int status = device.StopOutput();
    device.ResumeFetches();
    return status;
  });
}

QraStatus qraSubmitIQ(int handle, float* iq, int count) {
  return WithFetch(handle, [&](Device& device) {
    // Tested before the repeat is stopped, so a null pointer leaves it running.
    if (iq == nullptr) return static_cast<int>(qraNullPtrErr);
    device.StopRepeat();
    return device.SubmitIQ(AsOutputSamples(iq), count);
  });
}

QraStatus qraSubmitTrigger(int handle) {
  return WithDevice(handle, [&](Device& device) {
    device.StopRepeat();
    return device.SubmitTrigger();
  });
}

QraStatus qraFlush(int handle) {
  return WithDevice(handle, [&](Device& device) {
    // Refuses during a repeat, where the submitting calls stop it.
    if (device.RepeatActive()) return static_cast<int>(qraWaveformActiveErr);
    return device.Flush();
  });
}

QraStatus qraFlushAndWait(int handle) {
  return WithFetch(handle, [&](Device& device) {
    if (device.RepeatActive()) return static_cast<int>(qraWaveformActiveErr);
    return device.FlushAndWait();
  });
}

QraStatus qraOutputWaveform(int handle, float* iq, int count) {
  return WithFetch(handle, [&](Device& device) {
    if (iq == nullptr) return static_cast<int>(qraNullPtrErr);
    device.StopRepeat();
    const int status = device.SubmitIQ(AsOutputSamples(iq), count);
    // Anything but qraNoError, a warning included, returns before the flush.
    if (status != qraNoError) return status;
    return device.FlushAndWait();
  });
}

QraStatus qraRepeatWaveform(int handle, float* iq, int count) {
  return WithDevice(handle, [&](Device& device) {
    if (iq == nullptr) return static_cast<int>(qraNullPtrErr);
    if (count < 1) return static_cast<int>(qraInvalidParameterErr);
    // The repeat thread must be joined before the stored waveform is replaced, and the new one
    // stored before the thread starts again.
    device.StopRepeat();
    device.StoreWaveform(AsOutputSamples(iq), count);
    device.StartRepeat();
    return device.USBStatus();
  });
}

QraStatus qraOutputCW(int handle) {
  // One sample, I = 1 and Q = 0: repeated, it is a constant, which leaves the bare carrier.
  float tone[2] = {1.0f, 0.0f};
  return qraRepeatWaveform(handle, tone, 1);
}

}  // extern "C"
