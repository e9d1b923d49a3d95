// Configure exports: the settings, each checking its enumerations and
// forwarding to the setter of the same name (zr_device_state.h), which clamps
// and stores; the mode (zrConfigure), and the queries of what the configured
// mode's plan chose.

#include <vector>

#include "instrument/rings/iq_trigger_sentinel.h"
#include "zr/core/api/zr_api_frame.h"

// The exports stay at global scope, as C functions; what they call is the
// library's.
using namespace zr;

namespace {

// Window 1 is not a window of this library.
bool InvalidWindow(ZrWindowType window) {
  // Value 1 needs its own test because an upper limit cannot shut out a single value. Both window
  // setters, sweep and real-time, share this rule.
  return static_cast<uint32_t>(window) == 1 || Above(window, zrWindowRect);
}

bool IsPowerOfTwoDecimation(int decimation) {
  // Subtracting 1 flips the lowest set bit and the bits below it, so the AND is 0 only when a
  // single bit is set: 8 & 7 is 0, while 12 & 11 is 8. The lower bound comes first because 0 would
  // pass the bit test too. A decimation of 1 is accepted.
  return decimation >= 1 && decimation <= 4096 && (decimation & (decimation - 1)) == 0;
}

bool IsMaskFFTSize(int size) {
  // The same bit test over a narrower range leaves six sizes: 512, 1024, 2048, 4096, 8192 and
  // 16384. A size of 1000 is refused, since 1000 & 999 is 992.
  return size >= 512 && size <= 16384 && (size & (size - 1)) == 0;
}

}  // namespace

extern "C" {

// ------------------------------------------------------------------- sweep

ZrStatus zrSetSweepSpeed(int device, ZrSweepSpeed speed) {
  return WithDevice(device, [&](Device& d) {
    // A C caller can pass any integer as an enumeration, so the range is tested before the setter
    // sees it. The test sits inside the body, so it runs only once WithDevice has a device to hand
    // over. The other setters follow the same pattern.
    if (Above(speed, zrSweepSpeedFast)) return zrInvalidParameterErr;
    return d.SetSweepSpeed(speed);
  });
}

ZrStatus zrSetSweepCenterSpan(int device, double center, double span) {
  return WithDevice(device, [&](Device& d) {
    // Not-a-number has to be stopped before the setter clamps: each ordered comparison with it is
    // false, so a clamp built on comparisons could let it through.
    if (!AllFinite({center, span})) return zrInvalidParameterErr;
    return d.SetSweepCenterSpan(center, span);
  });
}

ZrStatus zrSetSweepStartStop(int device, double start, double stop) {
  return WithDevice(device, [&](Device& d) {
    if (!AllFinite({start, stop})) return zrInvalidParameterErr;
    // There is no separate start/stop setting; the pair is converted and stored as center and
    // span. A start of 1 GHz and a stop of 3 GHz give a center of 2 GHz and a span of 2 GHz. A
    // stop below the start makes the span negative, and judging that is left to the setter.
    return d.SetSweepCenterSpan((start + stop) * 0.5, stop - start);
  });
}

ZrStatus zrSetSweepCoupling(int device, double rbw, double vbw, double sweepTime) {
  return WithDevice(device, [&](Device& d) {
    if (!AllFinite({rbw, vbw, sweepTime})) return zrInvalidParameterErr;
    return d.SetSweepCoupling(rbw, vbw, sweepTime);
  });
}

ZrStatus zrSetSweepDetector(int device, ZrDetector detector, ZrVideoUnits units) {
  return WithDevice(device, [&](Device& d) {
    // Both values are checked before the setter is called, so a bad unit cannot leave a new
    // detector stored on its own.
    if (Above(detector, zrDetectorMinMax) || Above(units, zrVideoSample)) {
      return zrInvalidParameterErr;
    }
    return d.SetSweepDetector(detector, units);
  });
}

ZrStatus zrSetSweepScale(int device, ZrScale scale) {
  return WithDevice(device, [&](Device& d) {
    if (Above(scale, zrScaleLin)) return zrInvalidParameterErr;
    return d.SetSweepScale(scale);
  });
}

ZrStatus zrSetSweepWindow(int device, ZrWindowType window) {
  return WithDevice(device, [&](Device& d) {
    if (InvalidWindow(window)) return zrInvalidParameterErr;
    return d.SetSweepWindow(window);
  });
}

ZrStatus zrSetSweepSpurReject(int device, ZrBool enabled) {
  return WithDevice(device, [&](Device& d) {
    // A flag above 1 is refused, not taken as true.
    if (Above(enabled, 1)) return zrInvalidParameterErr;
    return d.SetSweepSpurReject(enabled);
  });
}

// --------------------------------------------------------------- real-time

ZrStatus zrSetRealTimeCenterSpan(int device, double center, double span) {
  return WithDevice(device, [&](Device& d) {
    if (!AllFinite({center, span})) return zrInvalidParameterErr;
    return d.SetRealTimeCenterSpan(center, span);
  });
}

ZrStatus zrSetRealTimeRBW(int device, double rbw) {
  return WithDevice(device, [&](Device& d) {
    if (!AllFinite({rbw})) return zrInvalidParameterErr;
    return d.SetRealTimeRBW(rbw);
  });
}

ZrStatus zrSetRealTimeDetector(int device, ZrDetector detector) {
  return WithDevice(device, [&](Device& d) {
    if (Above(detector, zrDetectorMinMax)) return zrInvalidParameterErr;
    return d.SetRealTimeDetector(detector);
  });
}

ZrStatus zrSetRealTimeScale(int device, ZrScale scale, double frameRef, double frameScale) {
  return WithDevice(device, [&](Device& d) {
    // One bad value among the three refuses the whole call, and the earlier scale, reference and
    // frame scale all stay in force.
    if (Above(scale, zrScaleLin) || !AllFinite({frameRef, frameScale})) {
      return zrInvalidParameterErr;
    }
    return d.SetRealTimeScale(scale, frameRef, frameScale);
  });
}

ZrStatus zrSetRealTimeWindow(int device, ZrWindowType window) {
  return WithDevice(device, [&](Device& d) {
    if (InvalidWindow(window)) return zrInvalidParameterErr;
    return d.SetRealTimeWindow(window);
  });
}

// --------------------------------------------------------------------- I/Q

ZrStatus zrSetIQBaseSampleRate(int device, ZrIQStreamSampleRate rate) {
  return WithDevice(device, [&](Device& d) {
    if (Above(rate, zrIQStreamSampleRateLTE)) return zrInvalidParameterErr;
    return d.SetIQStreamingSampleRate(rate);
  });
}

ZrStatus zrSetIQDataType(int device, ZrDataType type) {
  return WithDevice(device, [&](Device& d) {
    if (Above(type, zrDataType16sc)) return zrInvalidParameterErr;
    return d.SetIQDataType(type);
  });
}

ZrStatus zrSetIQCenterFreq(int device, double center) {
  return WithDevice(device, [&](Device& d) {
    if (!AllFinite({center})) return zrInvalidParameterErr;
    return d.SetIQCenterFreq(center);
  });
}

ZrStatus zrSetIQSampleRate(int device, int decimation) {
  return WithDevice(device, [&](Device& d) {
    // A bad decimation has its own error code, apart from the general parameter error: 3 and 8192
    // are refused with it, 4096 is the largest accepted.
    if (!IsPowerOfTwoDecimation(decimation)) return zrInvalidDecimationErr;
    return d.SetIQSampleRate(decimation);
  });
}

ZrStatus zrSetIQBandwidth(int device, ZrBool softwareFilter, double bandwidth) {
  return WithDevice(device, [&](Device& d) {
    // The bandwidth must be finite even when the software filter is switched off.
    if (Above(softwareFilter, 1) || !AllFinite({bandwidth})) return zrInvalidParameterErr;
    return d.SetIQBandwidth(softwareFilter, bandwidth);
  });
}

ZrStatus zrSetIQExtTriggerEdge(int device, ZrTriggerEdge edge) {
  return WithDevice(device, [&](Device& d) {
    if (Above(edge, zrTriggerEdgeFalling)) return zrInvalidParameterErr;
    return d.SetIQExtTriggerEdge(edge);
  });
}

ZrStatus zrSetIQQueueSize(int device, float ms) {
  return WithDevice(device, [&](Device& d) {
    if (!AllFinite({ms})) return zrInvalidParameterErr;
    return d.SetIQQueueSize(ms);
  });
}

// A second name for the same setting: whichever of the two functions is called last decides the
// queue size.
ZrStatus zrSetIQUSBQueueSize(int device, float ms) { return zrSetIQQueueSize(device, ms); }

// Takes no device, so the value is not tied to one and the call works without any device being
// open. It is also the only setter here that does not pass through a device wrapper.
ZrStatus zrSetIQTriggerSentinel(double value) {
  if (!AllFinite({value})) return zrInvalidParameterErr;
  instrument::SetIQTriggerSentinel(value);
  return zrNoError;
}

// -------------------------------------------------------------- sweep list

ZrStatus zrSetIQSweepListDataType(int device, ZrDataType type) {
  return WithDevice(device, [&](Device& d) {
    if (Above(type, zrDataType16sc)) return zrInvalidParameterErr;
    return d.SetIQSweepListDataType(type);
  });
}

ZrStatus zrSetIQSweepListCorrected(int device, ZrBool corrected) {
  return WithDevice(device, [&](Device& d) {
    if (Above(corrected, 1)) return zrInvalidParameterErr;
    return d.SetIQSweepListCorrected(corrected);
  });
}

ZrStatus zrSetIQSweepListSteps(int device, int steps) {
  // The count is handed on as it came. Integers need no finiteness test, and the permitted range
  // is the setter's concern.
  return WithDevice(device, [&](Device& d) { return d.SetIQSweepListSteps(steps); });
}

ZrStatus zrGetIQSweepListSteps(int device, int* steps) {
  return WithDevice(device, [&](Device& d) {
    if (steps == nullptr) return zrNullPtrErr;
    return d.GetIQSweepListSteps(*steps);
  });
}

ZrStatus zrSetIQSweepListFreq(int device, int step, double frequency) {
  return WithDevice(device, [&](Device& d) {
    // Only the frequency is checked here. The step index goes to the setter unchecked, as it does
    // in the reference, attenuation and sample count functions, so bounds on it must be kept
    // there.
    if (!AllFinite({frequency})) return zrInvalidParameterErr;
    return d.SetIQSweepListFreq(step, frequency);
  });
}

ZrStatus zrSetIQSweepListRef(int device, int step, double refLevel) {
  return WithDevice(device, [&](Device& d) {
    if (!AllFinite({refLevel})) return zrInvalidParameterErr;
    return d.SetIQSweepListRef(step, refLevel);
  });
}

ZrStatus zrSetIQSweepListAtten(int device, int step, int atten) {
  return WithDevice(device, [&](Device& d) { return d.SetIQSweepListAtten(step, atten); });
}

ZrStatus zrSetIQSweepListSampleCount(int device, int step, uint32_t samples) {
  return WithDevice(device,
                    [&](Device& d) { return d.SetIQSweepListSampleCount(step, samples); });
}

// ------------------------------------------------------------------- audio

ZrStatus zrSetAudioCenterFreq(int device, double center) {
  return WithDevice(device, [&](Device& d) {
    if (!AllFinite({center})) return zrInvalidParameterErr;
    return d.SetAudioCenterFreq(center);
  });
}

ZrStatus zrSetAudioType(int device, ZrAudioType type) {
  return WithDevice(device, [&](Device& d) {
    if (Above(type, zrAudioTypeCW)) return zrInvalidParameterErr;
    return d.SetAudioType(type);
  });
}

ZrStatus zrSetAudioFilters(int device, double ifBandwidth, double audioLowPass,
                           double audioHighPass) {
  return WithDevice(device, [&](Device& d) {
    // The three filter values are accepted or refused together.
    if (!AllFinite({ifBandwidth, audioLowPass, audioHighPass})) return zrInvalidParameterErr;
    return d.SetAudioFilters(ifBandwidth, audioLowPass, audioHighPass);
  });
}

ZrStatus zrSetAudioFMDeemphasis(int device, double deemphasis) {
  return WithDevice(device, [&](Device& d) {
    if (!AllFinite({deemphasis})) return zrInvalidParameterErr;
    return d.SetAudioFMDeemphasis(deemphasis);
  });
}

// ----------------------------------------------------------- segmented I/Q

ZrStatus zrSetSegIQDataType(int device, ZrDataType type) {
  // The segmented settings all go through WithSegmentedDevice instead of WithDevice. A new export
  // in this group should do the same, so that its device check also comes before the parameter
  // checks.
  return WithSegmentedDevice(device, [&](Device& d) {
    if (Above(type, zrDataType16sc)) return zrInvalidParameterErr;
    return d.SetSegIQDataType(type);
  });
}

ZrStatus zrSetSegIQCenterFreq(int device, double center) {
  return WithSegmentedDevice(device, [&](Device& d) {
    if (!AllFinite({center})) return zrInvalidParameterErr;
    return d.SetSegIQCenterFreq(center);
  });
}

ZrStatus zrSetSegIQVideoTrigger(int device, double triggerLevel, ZrTriggerEdge edge) {
  return WithSegmentedDevice(device, [&](Device& d) {
    if (Above(edge, zrTriggerEdgeFalling) || !AllFinite({triggerLevel})) {
      return zrInvalidParameterErr;
    }
    return d.SetSegIQVideoTrigger(triggerLevel, edge);
  });
}

ZrStatus zrSetSegIQExtTrigger(int device, ZrTriggerEdge edge) {
  return WithSegmentedDevice(device, [&](Device& d) {
    if (Above(edge, zrTriggerEdgeFalling)) return zrInvalidParameterErr;
    return d.SetSegIQExtTrigger(edge);
  });
}

// Sets the frequency mask from two parallel arrays, each of which must hold count entries. The
// checks build on each other: pointers, then count and FFT size, then the values, then their
// order. Nothing reaches the device until all have passed.
ZrStatus zrSetSegIQFMTParams(int device, int fftSize, const double* frequencies,
                             const double* amplitudes, int count) {
  return WithSegmentedDevice(device, [&](Device& d) {
    if (frequencies == nullptr || amplitudes == nullptr) return zrNullPtrErr;
    // A count below 1 has to be refused before the copies below, where a negative count would form
    // an invalid range. At least one mask point is therefore guaranteed.
    if (count < 1 || !IsMaskFFTSize(fftSize)) return zrInvalidConfigurationErr;
    // Finiteness is settled before the order is tested, because a not-a-number frequency compares
    // false with its neighbours and would pass as sorted.
    for (int i = 0; i < count; ++i) {
      if (!AllFinite({frequencies[i], amplitudes[i]})) return zrInvalidParameterErr;
    }
    for (int i = 1; i < count; ++i) {
      // Frequencies may repeat but not fall: 1, 2, 2, 3 MHz passes, which allows a vertical step
      // in the mask, while 1, 3, 2 MHz fails at the third point. A single point has no neighbour
      // and skips this loop.
      if (frequencies[i] < frequencies[i - 1]) return zrInvalidConfigurationErr;
    }
    SegIQFMTSettings fmt;
    fmt.fftSize = fftSize;
    // The settings own copies of both arrays, so the caller may change or free its own once the
    // call returns.
    fmt.frequencies.assign(frequencies, frequencies + count);
    fmt.amplitudes.assign(amplitudes, amplitudes + count);
    return d.SetSegIQFMTParams(fmt);
  });
}

ZrStatus zrSetSegIQSegmentCount(int device, int count) {
  // Any count is passed on, zero and negative included; the answer to those comes from the device
  // object.
  return WithSegmentedDevice(device, [&](Device& d) { return d.SegIQSetSegmentCount(count); });
}

ZrStatus zrSetSegIQSegment(int device, int segment, ZrTriggerType type, int preTrigger,
                           int captureSize, double timeout) {
  return WithSegmentedDevice(device, [&](Device& d) {
    if (!AllFinite({timeout})) return zrInvalidParameterErr;
    return d.SegIQSetSegment(segment, type, preTrigger, captureSize, timeout);
  });
}

// -------------------------------------------------------------- mode, queries

ZrStatus zrConfigure(int device, ZrMode mode) {
  return WithDevice(device, [&](Device& d) {
    // Relies on zrModeIQSweepList being the highest mode value. A mode added after it would be
    // refused until this limit is moved.
    if (Above(mode, zrModeIQSweepList)) return zrInvalidParameterErr;
    return d.Configure(mode);
  });
}

ZrStatus zrGetCurrentMode(int device, ZrMode* mode) {
  return WithDevice(device, [&](Device& d) {
    if (mode == nullptr) return zrNullPtrErr;
    return d.GetCurrentMode(mode);
  });
}

ZrStatus zrGetSweepSettings(int device, ZrSweepSettings* settings) {
  return WithDevice(device, [&](Device& d) {
    // The caller's structure is filled directly, so here the pointer is required, unlike the
    // separate outputs of zrGetSweepParameters.
    if (settings == nullptr) return zrNullPtrErr;
    return d.GetSweepSettings(*settings);
  });
}

ZrStatus zrGetSweepParameters(int device, double* actualRBW, double* actualVBW,
                              double* actualStartFreq, double* binSize, int* sweepSize) {
  return WithDevice(device, [&](Device& d) {
    // The query goes into a local structure that is zeroed and given its defaults first, so the
    // caller's variables are not touched while the outcome is still open.
    ZrSweepSettings s{};
    SetDefaults(s);
    const ZrStatus status = d.GetSweepSettings(s);
    // Outputs are written only on success, and a null pointer just skips its value, so a caller
    // can ask for the bin size alone. After a failure none of them has changed.
    if (status == zrNoError) {
      WriteResultIfGiven(actualRBW, s.actualRBW);
      WriteResultIfGiven(actualVBW, s.actualVBW);
      WriteResultIfGiven(actualStartFreq, s.actualStartFreq);
      WriteResultIfGiven(binSize, s.binSize);
      WriteResultIfGiven(sweepSize, static_cast<int>(s.sweepSize));
    }
    return status;
  });
}

ZrStatus zrGetRealTimeSettings(int device, ZrRealTimeSettings* settings) {
  return WithDevice(device, [&](Device& d) {
    if (settings == nullptr) return zrNullPtrErr;
    return d.GetRealTimeSettings(*settings);
  });
}

ZrStatus zrGetRealTimeParameters(int device, double* actualRBW, int* sweepSize,
                                 double* actualStartFreq, double* binSize, int* frameWidth,
                                 int* frameHeight, double* poi) {
  return WithDevice(device, [&](Device& d) {
    // Works like zrGetSweepParameters: a local structure is queried, then copied out on success to
    // whichever pointers were given. The unsuccessful status is returned with the outputs
    // unchanged.
    ZrRealTimeSettings s{};
    SetDefaults(s);
    const ZrStatus status = d.GetRealTimeSettings(s);
    if (status == zrNoError) {
      WriteResultIfGiven(actualRBW, s.actualRBW);
      // The sizes are converted to int to fit the types of this function's outputs.
      WriteResultIfGiven(sweepSize, static_cast<int>(s.sweepSize));
      WriteResultIfGiven(actualStartFreq, s.actualStartFreq);
      WriteResultIfGiven(binSize, s.binSize);
      WriteResultIfGiven(frameWidth, static_cast<int>(s.frameWidth));
      WriteResultIfGiven(frameHeight, static_cast<int>(s.frameHeight));
      WriteResultIfGiven(poi, s.poi);
    }
    return status;
  });
}

ZrStatus zrGetIQParameters(int device, double* sampleRate, double* bandwidth) {
  return WithDevice(device, [&](Device& d) {
    // The query delivers three values at once. The center is needed for the call but not returned
    // here; zrGetIQCenterFreq is the function that reports it.
    double center = 0.0, rate = 0.0, band = 0.0;
    const ZrStatus status = d.GetIQParameters(center, rate, band);
    if (status == zrNoError) {
      WriteResultIfGiven(sampleRate, rate);
      WriteResultIfGiven(bandwidth, band);
    }
    return status;
  });
}

ZrStatus zrGetIQCenterFreq(int device, double* center) {
  return WithDevice(device, [&](Device& d) {
    // As this is the only output, a null pointer is an error, whereas zrGetIQParameters treats its
    // pointers as optional.
    if (center == nullptr) return zrNullPtrErr;
    double c = 0.0, rate = 0.0, band = 0.0;
    const ZrStatus status = d.GetIQParameters(c, rate, band);
    // Leaving early keeps the caller's variable unchanged on failure, which is why the center is
    // first read into a local.
    if (status != zrNoError) return status;
    *center = c;
    return zrNoError;
  });
}

ZrStatus zrGetIQCorrection(int device, float* scale) {
  return WithDevice(device, [&](Device& d) {
    if (scale == nullptr) return zrNullPtrErr;
    // The caller's variable is passed straight to the query, with no local in between, so what it
    // holds after a failure is up to the device object.
    return d.GetIQCorrection(*scale);
  });
}

}  // extern "C"
