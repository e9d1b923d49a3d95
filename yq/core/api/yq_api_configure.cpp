// The settings exports, the configuration gate and the read-back of the
// configured plan.

#include <algorithm>

#include "yq/core/api/yq_api_frame.h"
#include "instrument/rings/iq_trigger_sentinel.h"

using yq::Above;
using yq::AllFinite;
using yq::Guarded;
using yq::WithDevice;

namespace {

constexpr double kMaxRefLevel = 20.0;  // dBm
// Sits directly below the manual settings 0 to 6, so one clamp from here to kMaxAtten covers both
// the automatic and the manual choices.
constexpr int kAutoAtten = -1;
constexpr int kMaxAtten = 6;
// 2 to the power of 13, which leaves 14 accepted decimations: 1, 2, 4 and so on up to 8192.
constexpr int kMaxIQDecimation = 8192;

// A power of two has a single bit set, and value & (value - 1) clears the lowest one: 8 & 7 is 0,
// while 12 & 11 leaves 8. The lower bound has to be tested first, because 0 would pass the bit
// test.
bool IsPowerOfTwoUpTo(int value, int max) { return value >= 1 && value <= max && (value & (value - 1)) == 0; }

}  // namespace

extern "C" {

// ----------------------------------------------------------------- RF

YqStatus yqSetRefLevel(int handle, double dBm) {
  return WithDevice(handle, [&](yq::Device& d) {
    // Infinity is refused here and not clamped, and NaN is kept away from std::min, whose
    // comparison gives no useful answer for it.
    if (!AllFinite({dBm})) return yqInvalidParameterErr;
    yq::RFSettings rf;
    // SetRFConfig takes the whole RF group, so the current settings are read first and one field
    // is replaced. Without the read, setting the reference level would overwrite the attenuator
    // with whatever a fresh RFSettings holds.
    d.GetRFConfig(rf);
    rf.refLevel = std::min(dBm, kMaxRefLevel);
    d.SetRFConfig(rf);
    // Clamping is reported but the setting still takes effect: 25 dBm stores 20 and answers
    // yqSettingClamped. There is no lower limit at this point.
    return dBm > kMaxRefLevel ? yqSettingClamped : yqNoError;
  });
}

YqStatus yqGetRefLevel(int handle, double* dBm) {
  return WithDevice(handle, [&](yq::Device& d) {
    if (dBm == nullptr) return yqNullPtrErr;
    yq::RFSettings rf;
    // Reads the stored setting, so after a clamped yqSetRefLevel the caller sees the limit and not
    // the value that was asked for.
    d.GetRFConfig(rf);
    *dBm = rf.refLevel;
    return yqNoError;
  });
}

YqStatus yqSetAttenuator(int handle, int atten) {
  return WithDevice(handle, [&](yq::Device& d) {
    yq::RFSettings rf;
    d.GetRFConfig(rf);
    // Values outside -1 to 6 move to the nearer end: 9 becomes 6, and -5 becomes -1, which selects
    // automatic attenuation. Both report yqSettingClamped, whereas -1 itself passes unchanged with
    // yqNoError.
    rf.atten = std::clamp(atten, kAutoAtten, kMaxAtten);
    d.SetRFConfig(rf);
    return rf.atten != atten ? yqSettingClamped : yqNoError;
  });
}

YqStatus yqGetAttenuator(int handle, int* atten) {
  return WithDevice(handle, [&](yq::Device& d) {
    if (atten == nullptr) return yqNullPtrErr;
    yq::RFSettings rf;
    d.GetRFConfig(rf);
    *atten = rf.atten;
    return yqNoError;
  });
}

// --------------------------------------------------------------- sweep

YqStatus yqSetSweepCenterSpan(int handle, double center, double span) {
  return WithDevice(handle, [&](yq::Device& d) {
    if (!AllFinite({center, span})) return yqInvalidParameterErr;
    // The device keeps sweeps as start and stop, so the span is split evenly round the centre:
    // 1000 MHz with a span of 200 MHz gives 900 to 1100 MHz. A negative span puts start above
    // stop, and the device's answer to that is returned.
    return d.SetSweepStartStop(center - span / 2.0, center + span / 2.0);
  });
}

YqStatus yqSetSweepStartStop(int handle, double start, double stop) {
  return WithDevice(handle, [&](yq::Device& d) {
    if (!AllFinite({start, stop})) return yqInvalidParameterErr;
    return d.SetSweepStartStop(start, stop);
  });
}

YqStatus yqSetSweepCoupling(int handle, double rbw, double vbw, double sweepTime) {
  return WithDevice(handle, [&](yq::Device& d) {
    if (!AllFinite({rbw, vbw, sweepTime})) return yqInvalidParameterErr;
    return d.SetSweepCoupling(rbw, vbw, sweepTime);
  });
}

YqStatus yqSetSweepDetector(int handle, YqDetector detector, YqVideoUnits units) {
  return WithDevice(handle, [&](yq::Device& d) {
    // C callers can pass any integer as an enum, so each value is held against the last accepted
    // enumerator. An enumerator added after that one stays refused until the check names it. The
    // same pattern guards the other enum settings.
    if (Above(detector, yqDetectorMinMax) || Above(units, yqVideoSample)) return yqInvalidParameterErr;
    return d.SetSweepDetector(detector, units);
  });
}

YqStatus yqSetSweepScale(int handle, YqScale scale) {
  return WithDevice(handle, [&](yq::Device& d) {
    if (Above(scale, yqScaleFullScale)) return yqInvalidParameterErr;
    return d.SetSweepScale(scale);
  });
}

YqStatus yqSetSweepWindow(int handle, YqWindowType window) {
  return WithDevice(handle, [&](yq::Device& d) {
    if (Above(window, yqWindowRect)) return yqInvalidParameterErr;
    return d.SetSweepWindow(window);
  });
}

YqStatus yqSetSweepGPIOSwitching(int handle, const double* freqs, const uint8_t* masks, int count) {
  return WithDevice(handle, [&](yq::Device& d) {
    // A count of zero or less switches the feature off. It is tested before the pointers, so null
    // arrays are fine in that case.
    if (count < 1) return d.SetSweepGPIOSwitchingDisabled();
    if (freqs == nullptr || masks == nullptr) return yqNullPtrErr;
    // The full list is checked before the device sees it, so a bad frequency at the end does not
    // leave half a list applied. The masks need no check, as any byte is a valid bit pattern.
    for (int i = 0; i < count; ++i) {
      if (!AllFinite({freqs[i]})) return yqInvalidParameterErr;
    }
    return d.SetSweepGPIOSwitching(freqs, masks, count);
  });
}

YqStatus yqSetSweepGPIOSwitchingDisabled(int handle) {
  return WithDevice(handle, [&](yq::Device& d) { return d.SetSweepGPIOSwitchingDisabled(); });
}

// ----------------------------------------------------------- real time

YqStatus yqSetRealTimeCenterSpan(int handle, double center, double span) {
  return WithDevice(handle, [&](yq::Device& d) {
    if (!AllFinite({center, span})) return yqInvalidParameterErr;
    // Centre and span are passed as they are, without the conversion to start and stop that the
    // sweep export makes.
    return d.SetRealTimeCenterSpan(center, span);
  });
}

YqStatus yqSetRealTimeRBW(int handle, double rbw) {
  return WithDevice(handle, [&](yq::Device& d) {
    if (!AllFinite({rbw})) return yqInvalidParameterErr;
    return d.SetRealTimeRBW(rbw);
  });
}

YqStatus yqSetRealTimeDetector(int handle, YqDetector detector) {
  return WithDevice(handle, [&](yq::Device& d) {
    if (Above(detector, yqDetectorMinMax)) return yqInvalidParameterErr;
    return d.SetRealTimeDetector(detector);
  });
}

YqStatus yqSetRealTimeScale(int handle, YqScale scale, double refLevel, double range) {
  return WithDevice(handle, [&](yq::Device& d) {
    // All three arguments are checked together, so a bad range cannot leave a new scale paired
    // with the old reference level.
    if (Above(scale, yqScaleFullScale) || !AllFinite({refLevel, range})) return yqInvalidParameterErr;
    return d.SetRealTimeScale(scale, refLevel, range);
  });
}

YqStatus yqSetRealTimeWindow(int handle, YqWindowType window) {
  return WithDevice(handle, [&](yq::Device& d) {
    if (Above(window, yqWindowRect)) return yqInvalidParameterErr;
    return d.SetRealTimeWindow(window);
  });
}

// ----------------------------------------------------------- I/Q stream

YqStatus yqSetIQDataType(int handle, YqDataType type) {
  return WithDevice(handle, [&](yq::Device& d) {
    if (Above(type, yqDataType16sc)) return yqInvalidParameterErr;
    return d.SetIQDataType(type);
  });
}

YqStatus yqSetIQCenterFreq(int handle, double center) {
  return WithDevice(handle, [&](yq::Device& d) {
    if (!AllFinite({center})) return yqInvalidParameterErr;
    return d.SetIQCenterFreq(center);
  });
}

YqStatus yqGetIQCenterFreq(int handle, double* center) {
  return WithDevice(handle, [&](yq::Device& d) {
    if (center == nullptr) return yqNullPtrErr;
    *center = d.GetIQCenterFreq();
    return yqNoError;
  });
}

YqStatus yqSetIQSampleRate(int handle, int decimation) {
  return WithDevice(handle, [&](yq::Device& d) {
    // Other decimations are refused, not rounded: 3 and 16384 both give yqInvalidParameterErr.
    if (!IsPowerOfTwoUpTo(decimation, kMaxIQDecimation)) return yqInvalidParameterErr;
    return d.SetIQSampleRate(decimation);
  });
}

YqStatus yqSetIQSoftwareFilter(int handle, YqBool enabled) {
  return WithDevice(handle, [&](yq::Device& d) {
    // YqBool arrives as a plain value from C, so something like 2 is possible and is refused
    // instead of being read as true.
    if (Above(enabled, yqTrue)) return yqInvalidParameterErr;
    return d.SetIQSoftwareFilter(enabled);
  });
}

YqStatus yqSetIQBandwidth(int handle, double bandwidth) {
  return WithDevice(handle, [&](yq::Device& d) {
    if (!AllFinite({bandwidth})) return yqInvalidParameterErr;
    return d.SetIQBandwidth(bandwidth);
  });
}

YqStatus yqSetIQTriggerSentinel(double value) {
  // There is no device handle, so the sentinel cannot be set per device, and Guarded takes the
  // place of WithDevice. NaN is refused, which matters for a marker value: NaN compares unequal
  // even to itself, so a caller could not find it with ==.
  if (!AllFinite({value})) return yqInvalidParameterErr;
  return Guarded([&] {
    instrument::SetIQTriggerSentinel(value);
    return yqNoError;
  });
}

YqStatus yqSetIQExtTriggerEdge(int handle, YqTriggerEdge edge) {
  return WithDevice(handle, [&](yq::Device& d) {
    if (Above(edge, yqTriggerEdgeFalling)) return yqInvalidParameterErr;
    return d.SetIQExtTriggerEdge(edge);
  });
}

YqStatus yqSetIQQueueSize(int handle, int size) {
  // The size goes to the device unchecked, and its status is the answer for a value out of range.
  return WithDevice(handle, [&](yq::Device& d) { return d.SetIQQueueSize(size); });
}

// ------------------------------------------------------ I/Q sweep list

YqStatus yqSetIQSweepListDataType(int handle, YqDataType type) {
  return WithDevice(handle, [&](yq::Device& d) {
    if (Above(type, yqDataType16sc)) return yqInvalidParameterErr;
    return d.SetIQSweepListDataType(type);
  });
}

YqStatus yqSetIQSweepListCorrected(int handle, YqBool corrected) {
  return WithDevice(handle, [&](yq::Device& d) {
    if (Above(corrected, yqTrue)) return yqInvalidParameterErr;
    return d.SetIQSweepListCorrected(corrected);
  });
}

YqStatus yqSetIQSweepListSteps(int handle, int steps) {
  return WithDevice(handle, [&](yq::Device& d) { return d.SetIQSweepListSteps(steps); });
}

YqStatus yqGetIQSweepListSteps(int handle, int* steps) {
  return WithDevice(handle, [&](yq::Device& d) {
    if (steps == nullptr) return yqNullPtrErr;
    return d.GetIQSweepListSteps(*steps);
  });
}

YqStatus yqSetIQSweepListFreq(int handle, int step, double freq) {
  return WithDevice(handle, [&](yq::Device& d) {
    // Only the frequency is checked here. The step index is passed on as given, and the same holds
    // for the reference, attenuator and sample-count exports of the list.
    if (!AllFinite({freq})) return yqInvalidParameterErr;
    return d.SetIQSweepListFreq(step, freq);
  });
}

YqStatus yqSetIQSweepListRef(int handle, int step, double dBm) {
  return WithDevice(handle, [&](yq::Device& d) {
    if (!AllFinite({dBm})) return yqInvalidParameterErr;
    return d.SetIQSweepListRef(step, dBm);
  });
}

YqStatus yqSetIQSweepListAtten(int handle, int step, int atten) {
  // Unlike yqSetAttenuator, nothing is clamped at this level; the device alone decides what
  // happens to the value.
  return WithDevice(handle, [&](yq::Device& d) { return d.SetIQSweepListAtten(step, atten); });
}

YqStatus yqSetIQSweepListSampleCount(int handle, int step, uint32_t samples) {
  return WithDevice(handle, [&](yq::Device& d) { return d.SetIQSweepListSampleCount(step, samples); });
}

// --------------------------------------------------------------- audio

YqStatus yqSetAudioCenterFreq(int handle, double center) {
  return WithDevice(handle, [&](yq::Device& d) {
    if (!AllFinite({center})) return yqInvalidParameterErr;
    return d.SetAudioCenterFreq(center);
  });
}

YqStatus yqSetAudioType(int handle, YqAudioType type) {
  return WithDevice(handle, [&](yq::Device& d) {
    if (Above(type, yqAudioTypeCW)) return yqInvalidParameterErr;
    return d.SetAudioType(type);
  });
}

YqStatus yqSetAudioFilters(int handle, double ifBandwidth, double lowPass, double highPass) {
  return WithDevice(handle, [&](yq::Device& d) {
    if (!AllFinite({ifBandwidth, lowPass, highPass})) return yqInvalidParameterErr;
    return d.SetAudioFilters(ifBandwidth, lowPass, highPass);
  });
}

YqStatus yqSetAudioFMDeemphasis(int handle, double microseconds) {
  return WithDevice(handle, [&](yq::Device& d) {
    if (!AllFinite({microseconds})) return yqInvalidParameterErr;
    return d.SetAudioFMDeemphasis(microseconds);
  });
}

// ------------------------------------------------------- configuration

YqStatus yqConfigure(int handle, YqMode mode) {
  return WithDevice(handle, [&](yq::Device& d) {
    // The full-band mode is named separately because it is not covered by the range up to
    // yqModeAudio. It is let through so that the device's configuration gate gives the answer, not
    // this check.
    if (Above(mode, yqModeAudio) && mode != yqModeIQFullBand) return yqInvalidParameterErr;
    return d.Configure(mode);
  });
}

YqStatus yqGetSweepParameters(int handle, double* actualRBW, double* actualVBW, double* actualStartFreq,
                              double* binSize, int* sweepSize) {
  return WithDevice(handle, [&](yq::Device& d) {
    yq::SweepSettings settings;
    const YqStatus status = d.GetSweepSettings(settings);
    // Any status other than yqNoError ends the call, warnings included, and the caller's variables
    // are then left as they were.
    if (status != yqNoError) return status;
    // A null output means the caller does not want that value, so each pointer is tested on its
    // own and null is no error.
    if (actualRBW != nullptr) *actualRBW = settings.actualRBW;
    if (actualVBW != nullptr) *actualVBW = settings.actualVBW;
    if (actualStartFreq != nullptr) *actualStartFreq = settings.actualStartFreq;
    if (binSize != nullptr) *binSize = settings.binSize;
    if (sweepSize != nullptr) *sweepSize = settings.sweepSize;
    return yqNoError;
  });
}

YqStatus yqGetRealTimeParameters(int handle, double* actualRBW, int* sweepSize, double* actualStartFreq,
                                 double* binSize, int* frameWidth, int* frameHeight, double* poi) {
  return WithDevice(handle, [&](yq::Device& d) {
    yq::RealTimeSettings settings;
    const YqStatus status = d.GetRealTimeSettings(settings);
    // Follows yqGetSweepParameters: the outputs are written only after a plain yqNoError, and null
    // ones are skipped.
    if (status != yqNoError) return status;
    if (actualRBW != nullptr) *actualRBW = settings.actualRBW;
    if (sweepSize != nullptr) *sweepSize = settings.sweepSize;
    if (actualStartFreq != nullptr) *actualStartFreq = settings.actualStartFreq;
    if (binSize != nullptr) *binSize = settings.binSize;
    if (frameWidth != nullptr) *frameWidth = settings.frameWidth;
    if (frameHeight != nullptr) *frameHeight = settings.frameHeight;
    if (poi != nullptr) *poi = settings.poi;
    return yqNoError;
  });
}

YqStatus yqGetIQParameters(int handle, double* sampleRate, double* bandwidth) {
  // Both pointers are handed on untested, so what a null one means is settled in the device,
  // unlike in the two read-backs above.
  return WithDevice(handle, [&](yq::Device& d) { return d.GetIQParameters(sampleRate, bandwidth); });
}

YqStatus yqGetIQCorrection(int handle, float* scale) {
  return WithDevice(handle, [&](yq::Device& d) {
    // The device takes a reference, so the null test has to come before the pointer is
    // dereferenced.
    if (scale == nullptr) return yqNullPtrErr;
    return d.GetIQCorrection(*scale);
  });
}

}  // extern "C"
