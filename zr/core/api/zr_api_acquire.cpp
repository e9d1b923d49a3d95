// Acquisition: sweeps, frames, I/Q, audio, sweep list, the abort that ends a
// waiting fetch, segmented and full-band captures, custom data, and the
// exports kept for older clients.

#include "zr/core/api/zr_api_frame.h"

// The exports stay at global scope, as C functions; what they call is the
// library's.
using namespace zr;

namespace {

// Also the size of the index array on the stack of zrGetIQFullBandSweep, which checks its step
// count against this before filling it.
constexpr int kMaxAcquiredFullBandSteps = 64;
constexpr int64_t kMaxFullBandIndex = 564;  // LO steps of 39.0625 MHz up to 22 GHz
constexpr int kMinFullBandSamples = 2048;
constexpr int kMaxFullBandSamples = 32768;
constexpr int kMaxCustomUnits = 127;

// Configures, runs and tears down one full-band capture; the unit is idle
// again afterwards. Each call looks the device up again. The caller passes
// the fetch gate for the whole capture.
ZrStatus RunFullBandCapture(int handle, const ZrFullBandStep* steps, int count, float* iq) {
  const ZrStatus configured =
      WithDevice(handle, [&](Device& d) { return d.ConfigFullBandStepped(steps, count); });
  // Only statuses below zrNoError are errors; one above it lets the capture go on. A failed
  // configuration returns before the start, so the teardown is not run.
  if (configured < zrNoError) return configured;
  // A start that fails shows in the finish, which then returns at once.
  WithDevice(handle, [](Device& d) { return d.InitFullBandStepped(); });
  const ZrStatus finished = WithDevice(handle, [&](Device& d) { return d.FinishFullBandStepped(iq); });
  // The teardown runs whether or not the finish succeeded, and its own status is dropped so that
  // the caller gets the one from the finish.
  WithDevice(handle, [](Device& d) {
    d.EndFullBandStepped();
    return zrNoError;
  });
  return finished;
}

// The steps of zrSegIQCaptureFull: start, wait, time-out flag, time, read,
// finish.
ZrStatus SegmentedCaptureFull(int device, int capture, void* iq, int offset, int length, int64_t* timestamp,
                              ZrBool* timedOut) {
  // Each step goes without WithFetch, because zrSegIQCaptureFull has already passed the gate for
  // the whole sequence.
  const auto step = [&](auto&& call) { return WithSegmentedDevice(device, call); };
  // A step that fails after the start finishes the capture, so that the
  // capture memory is released for the next one.
  const auto failWith = [&](ZrStatus status) {
    // The status of this finish is dropped: the caller needs the error that stopped the capture.
    step([&](Device& d) { return d.SegIQFinishCapture(capture); });
    return status;
  };

  ZrStatus status = step([&](Device& d) { return d.SegIQStartCapture(capture); });
  // A start that fails leaves nothing to finish, so this one return does not go through failWith.
  if (status < zrNoError) return status;
  status = step([&](Device& d) { return d.SegIQWaitForCapture(capture); });
  if (status < zrNoError) return failWith(status);
  ZrBool flag = zrFalse;
  // Flag, time and samples are all taken from segment 0; captures with more segments need the
  // separate calls.
  status = step([&](Device& d) { return d.SegIQGetTimeoutStatus(capture, 0, &flag); });
  if (status < zrNoError) return failWith(status);
  // A time-out is reported through the flag and does not end the sequence; the time and the
  // samples are still read. The flag is handed over at once, so the caller has it even if a later
  // step fails.
  WriteResultIfGiven(timedOut, flag);
  int64_t t = 0;
  status = step([&](Device& d) { return d.SegIQGetSegmentTime(capture, 0, &t); });
  if (status < zrNoError) return failWith(status);
  WriteResultIfGiven(timestamp, t);
  // Checked only here, so a call with a null buffer still runs the capture and delivers the flag
  // and the time before it finishes and returns zrNullPtrErr.
  if (iq == nullptr) return failWith(zrNullPtrErr);
  status = step([&](Device& d) { return d.SegIQReadSamples(capture, 0, iq, offset, length); });
  if (status < zrNoError) return failWith(status);
  // On the good path the finish decides the result: its failure is reported even though the
  // samples have already been read.
  return step([&](Device& d) { return d.SegIQFinishCapture(capture); });
}

}  // namespace

extern "C" {

ZrStatus zrIQSweepListGetCorrections(int device, float* corrections) {
  return WithDevice(device, [&](Device& d) {
    // The pointer is checked inside the callback, which needs a Device to run at all, so a bad
    // handle is reported ahead of a null pointer. Most exports here keep this order.
    if (corrections == nullptr) return zrNullPtrErr;
    return d.IQSweepListGetCorrections(corrections);
  });
}

// ----------------------------------------------------------------- sweeps

ZrStatus zrGetSweep(int device, float* sweepMin, float* sweepMax, int64_t* timestamp) {
  return WithFetch(device, [&](Device& d) {
    // Start and finish at position 0 share one pass through the fetch gate. If the start fails,
    // the finish is skipped and the caller's timestamp is not written.
    const ZrStatus started = d.StartSweep(0);
    if (started < zrNoError) return started;
    int64_t t = 0;
    const ZrStatus status = d.FinishSweep(0, sweepMin, sweepMax, &t);
    // Written whatever the status; the local starts at 0, so a finish that sets no time hands out
    // 0.
    WriteResultIfGiven(timestamp, t);
    return status;
  });
}

ZrStatus zrStartSweep(int device, int position) {
  // Only starts the sweep, so it stays out of the fetch gate; zrFinishSweep with the same position
  // passes through it to collect the result.
  return WithDevice(device, [&](Device& d) { return d.StartSweep(position); });
}

ZrStatus zrFinishSweep(int device, int position, float* sweepMin, float* sweepMax,
                       int64_t* timestamp) {
  return WithFetch(device, [&](Device& d) {
    int64_t t = 0;
    const ZrStatus status = d.FinishSweep(position, sweepMin, sweepMax, &t);
    WriteResultIfGiven(timestamp, t);
    return status;
  });
}

ZrStatus zrSetSweepGPIO(int device, int position, uint8_t data) {
  return WithDevice(device, [&](Device& d) { return d.QueueGPIO(position, data); });
}

// ------------------------------------------------------ frames, I/Q, audio

ZrStatus zrGetRealTimeFrame(int device, float* colorFrame, float* alphaFrame, float* sweepMin,
                            float* sweepMax, int* frameCount, int64_t* timestamp) {
  return WithFetch(device, [&](Device& d) {
    // The frame only carries the caller's buffers to the device: colorFrame goes in as density and
    // alphaFrame as persistence.
    RealTimeFrame frame;
    frame.density = colorFrame;
    frame.persistence = alphaFrame;
    frame.minTrace = sweepMin;
    frame.maxTrace = sweepMax;
    const ZrStatus status = d.GetRealTimeFrame(&frame);
    // Unlike in zrGetIQ, the frame count and time are written even when the call fails, so the
    // status has to be looked at first.
    WriteResultIfGiven(frameCount, static_cast<int>(frame.frameNumber));
    WriteResultIfGiven(timestamp, frame.timestamp);
    return status;
  });
}

ZrStatus zrGetIQ(int device, void* iqBuf, int iqBufSize, double* triggers, int triggerBufSize,
                 int64_t* timestamp, ZrBool purge, int* sampleLoss, int* samplesRemaining) {
  return WithFetch(device, [&](Device& d) {
    // The engine writes triggerBufSize entries through `triggers`.
    if (iqBuf == nullptr || (triggers == nullptr && triggerBufSize > 0)) return zrNullPtrErr;
    // The size is checked after the pointers, so a null buffer with a bad size gives zrNullPtrErr.
    if (iqBufSize < 1) return zrInvalidParameterErr;
    IQPacket packet;
    packet.data = iqBuf;
    packet.count = iqBufSize;
    packet.triggers = triggers;
    packet.triggerBufSize = triggerBufSize;
    packet.purge = purge;
    const ZrStatus status = d.GetIQ(&packet);
    // After an error the caller's variables keep their old values; a status above zrNoError still
    // delivers them.
    if (status >= zrNoError) {
      WriteResultIfGiven(timestamp, packet.timestamp);
      WriteResultIfGiven(sampleLoss, static_cast<int>(packet.sampleLoss));
      WriteResultIfGiven(samplesRemaining, static_cast<int>(packet.samplesRemaining));
    }
    return status;
  });
}

ZrStatus zrGetAudio(int device, float* audio) {
  return WithFetch(device, [&](Device& d) {
    if (audio == nullptr) return zrNullPtrErr;
    return d.GetAudio(audio);
  });
}

ZrStatus zrIQSweepListGetSweep(int device, void* dst, int64_t* timestamps) {
  return WithFetch(device, [&](Device& d) { return d.IQSweepListGetSweep(dst, timestamps); });
}

ZrStatus zrIQSweepListStartSweep(int device, int position, void* dst, int64_t* timestamps) {
  return WithDevice(device, [&](Device& d) {
    // The buffers are handed over here and zrIQSweepListFinishSweep takes only the position, so
    // they must stay valid until that sweep is finished.
    return d.IQSweepListBeginSweep(position, dst, timestamps);
  });
}

ZrStatus zrIQSweepListFinishSweep(int device, int position) {
  return WithFetch(device, [&](Device& d) { return d.IQSweepListFinishSweep(position); });
}

// An abort from another thread ends a fetch that waits, and waits for it to
// leave (zr_api_frame.h).
ZrStatus zrAbort(int device) {
  return AbortingFetches(device, [](Device& d) { return d.Abort(); });
}

// ----------------------------------------------------------- segmented I/Q

ZrStatus zrSegIQGetMaxCaptures(int device, int* maxCaptures) {
  return WithSegmentedDevice(device, [&](Device& d) {
    if (maxCaptures == nullptr) return zrNullPtrErr;
    return d.SegIQGetMaxCaptures(maxCaptures);
  });
}

ZrStatus zrSegIQCaptureStart(int device, int capture) {
  return WithSegmentedDevice(device, [&](Device& d) { return d.SegIQStartCapture(capture); });
}

ZrStatus zrSegIQCaptureWait(int device, int capture) {
  // This call blocks until the capture is done, so it names WithFetch as the way in. That puts it
  // among the fetches zrAbort can end; the other single segmented calls leave the argument out.
  return WithSegmentedDevice(device, [&](Device& d) { return d.SegIQWaitForCapture(capture); }, WithFetch);
}

ZrStatus zrSegIQCaptureWaitAsync(int device, int capture, ZrBool* completed) {
  return WithSegmentedDevice(device, [&](Device& d) {
    // The device call takes the flag by reference, so the pointer has to be checked before it is
    // dereferenced. The flag lets a caller poll instead of blocking in zrSegIQCaptureWait.
    if (completed == nullptr) return zrNullPtrErr;
    return d.SegIQWaitForCaptureAsync(capture, *completed);
  });
}

ZrStatus zrSegIQCaptureTimeout(int device, int capture, int segment, ZrBool* timedOut) {
  return WithSegmentedDevice(device, [&](Device& d) {
    if (timedOut == nullptr) return zrNullPtrErr;
    return d.SegIQGetTimeoutStatus(capture, segment, timedOut);
  });
}

ZrStatus zrSegIQCaptureTime(int device, int capture, int segment, int64_t* timestamp) {
  return WithSegmentedDevice(device, [&](Device& d) {
    if (timestamp == nullptr) return zrNullPtrErr;
    return d.SegIQGetSegmentTime(capture, segment, timestamp);
  });
}

ZrStatus zrSegIQCaptureRead(int device, int capture, int segment, void* iq, int offset,
                            int length) {
  return WithSegmentedDevice(device, [&](Device& d) {
    if (iq == nullptr) return zrNullPtrErr;
    return d.SegIQReadSamples(capture, segment, iq, offset, length);
  });
}

ZrStatus zrSegIQCaptureFinish(int device, int capture) {
  return WithDevice(device, [&](Device& d) { return d.SegIQFinishCapture(capture); });
}

ZrStatus zrSegIQCaptureFull(int device, int capture, void* iq, int offset, int length,
                            int64_t* timestamp, ZrBool* timedOut) {
  // One pass through the fetch gate for the whole capture; each step looks
  // the device up again.
  return WithFetch(device, [&](Device&) {
    return SegmentedCaptureFull(device, capture, iq, offset, length, timestamp, timedOut);
  });
}

// Takes no handle, does nothing and reports success, so a client that still calls it carries on.
ZrStatus zrSegIQLTEResample(void) { return zrNoError; }

// ------------------------------------------------------------- full band

ZrStatus zrSetIQFullBandAtten(int device, int atten) {
  return WithDevice(device, [&](Device& d) {
    // Only the fixed settings 0 to 6 are taken; -1, which convertAttenTodB knows as automatic, is
    // refused. Like the other full-band setters, this checks a value and stores it in FullBand()
    // without starting anything.
    if (atten < 0 || atten > 6) return zrInvalidParameterErr;
    d.FullBand().atten = atten;
    return zrNoError;
  });
}

ZrStatus zrSetIQFullBandCorrected(int device, ZrBool corrected) {
  return WithDevice(device, [&](Device& d) {
    // A C caller can pass any integer as this type, so the range is checked before the value is
    // stored.
    if (Above(corrected, 1)) return zrInvalidParameterErr;
    d.FullBand().corrected = corrected;
    return zrNoError;
  });
}

ZrStatus zrSetIQFullBandSamples(int device, int samples) {
  return WithDevice(device, [&](Device& d) {
    // Both ends are allowed, and only the range is checked: 3000 passes.
    if (samples < kMinFullBandSamples || samples > kMaxFullBandSamples) {
      return zrInvalidParameterErr;
    }
    d.FullBand().samples = samples;
    return zrNoError;
  });
}

ZrStatus zrSetIQFullBandTriggerType(int device, ZrTriggerType type) {
  return WithDevice(device, [&](Device& d) {
    if (Above(type, zrTriggerTypeExt)) return zrInvalidParameterErr;
    // Only the video type depends on the unit. The range was checked first, so an unknown type
    // gives zrInvalidParameterErr on every unit.
    if (type == zrTriggerTypeVideo && !d.HasFullBandVideoTriggerCapability()) {
      return zrInvalidConfigurationErr;
    }
    d.FullBand().triggerType = type;
    return zrNoError;
  });
}

ZrStatus zrSetIQFullBandVideoTrigger(int device, double triggerLevel) {
  return WithDevice(device, [&](Device& d) {
    // The capability comes before the value here: a unit without video triggering gives
    // zrInvalidConfigurationErr even for a level that is not finite.
    if (!d.HasFullBandVideoTriggerCapability()) return zrInvalidConfigurationErr;
    if (!AllFinite({triggerLevel})) return zrInvalidParameterErr;
    d.FullBand().videoTriggerLevel = triggerLevel;
    return zrNoError;
  });
}

ZrStatus zrSetIQFullBandTriggerTimeout(int device, double seconds) {
  return WithDevice(device, [&](Device& d) {
    if (!d.HasFullBandVideoTriggerCapability()) return zrInvalidConfigurationErr;
    // Written as a negated range so that NaN is refused too; 0 and 1 second are both allowed.
    if (!(seconds >= 0.0 && seconds <= 1.0)) return zrInvalidParameterErr;
    d.FullBand().triggerTimeout = seconds;
    return zrNoError;
  });
}

ZrStatus zrGetIQFullBand(int device, float* iq, int frequencyIndex) {
  // The arguments are checked before the fetch gate, so a bad call is refused without entering it.
  // RunFullBandCapture looks the device up again by handle, which is why the callback below
  // ignores its Device.
  if (DeviceAt(device) == nullptr) return zrInvalidDeviceErr;
  if (iq == nullptr) return zrNullPtrErr;
  // The index reaches the calibration tables of the plan.
  if (frequencyIndex < 0 || frequencyIndex > kMaxFullBandIndex) return zrInvalidParameterErr;
  // The step lives on this stack frame, which is long enough: RunFullBandCapture returns only
  // after its teardown. Index 564, the highest allowed, stands for 564 * 39.0625 = 22031.25 MHz.
  const ZrFullBandStep step{frequencyIndex};
  return WithFetch(device, [&](Device&) { return RunFullBandCapture(device, &step, 1, iq); });
}

ZrStatus zrGetIQFullBandSweep(int device, float* iq, int startIndex, int stepSize, int steps) {
  if (DeviceAt(device) == nullptr) return zrInvalidDeviceErr;
  if (iq == nullptr) return zrNullPtrErr;
  // The step count must be bounded before the loop, which writes one array entry per step.
  if (startIndex < 0 || steps < 1 || steps > kMaxAcquiredFullBandSteps) return zrInvalidParameterErr;
  // Every index the capture will use, in 64 bits: a negative step size or an
  // overflowing product would otherwise reach the calibration tables.
  ZrFullBandStep indices[kMaxAcquiredFullBandSteps];
  for (int i = 0; i < steps; ++i) {
    // Start 560, step size 2 and 3 steps give 560, 562 and 564; a fourth step would reach 566 and
    // refuse the whole call before any capture starts. A negative step size is fine while the
    // indices stay at 0 or above: 10, 5, 0.
    const int64_t index = static_cast<int64_t>(startIndex) + static_cast<int64_t>(i) * stepSize;
    if (index < 0 || index > kMaxFullBandIndex) return zrInvalidParameterErr;
    // The narrowing loses nothing, as the index is known to lie within 0 to 564.
    indices[i].index = static_cast<int32_t>(index);
  }
  return WithFetch(device, [&](Device&) { return RunFullBandCapture(device, indices, steps, iq); });
}

// ------------------------------------------------ custom data, older clients

ZrStatus zrStartCustomData(int device, int count, uint8_t* buffer) {
  return WithDevice(device, [&](Device& d) {
    // The transfer only begins here and zrFinishCustomData takes no buffer, so this one must stay
    // valid until that call returns.
    if (buffer == nullptr) return zrNullPtrErr;
    if (count < 1 || count > kMaxCustomUnits) return zrInvalidParameterErr;
    return d.CustomBeginDataXfer(count, buffer);
  });
}

ZrStatus zrFinishCustomData(int device) {
  return WithFetch(device, [](Device& d) { return d.CustomFinishDataXfer(); });
}

ZrStatus zrGetFPGABuildInfo(int device) {
  // This export and the three after it only check the handle: they read or change nothing on the
  // device and give zrNoError when it is open.
  return WithDevice(device, [](Device&) { return zrNoError; });
}

ZrStatus zrIsSecondaryBuildPresent(int device) {
  // Success means only that the device is open, not that a secondary build exists.
  return WithDevice(device, [](Device&) { return zrNoError; });
}

ZrStatus zrSetCustomFreq(int device) {
  return WithDevice(device, [](Device&) { return zrNoError; });
}

ZrStatus zrSetCustomRegister(int device) {
  return WithDevice(device, [](Device&) { return zrNoError; });
}

// Without a handle there is nothing to check, so this cannot fail.
ZrStatus zrSwitchFPGABuild(void) { return zrNoError; }

ZrStatus zrReplaceSecondaryBuild(int device) {
  return WithDevice(device, [](Device& d) {
    DeviceInfo info;
    // The info goes into a local and is dropped. Nothing is replaced, and the result is zrNoError
    // whatever the read gives.
    d.GetDeviceInfo(&info);
    return zrNoError;
  });
}

}  // extern "C"
