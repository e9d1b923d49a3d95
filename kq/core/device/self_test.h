#pragma once

// The self test: the unit's built-in 140 MHz test signal measured through
// both bands, the attenuator, the secondary IF and the preamplifier, each
// level checked against the model's limits. Both builds run it over their
// own link and sample type.

#include <cmath>
#include <complex>

#include "kq/core/kq_api_common.h"
#include "kq/core/transport/adf_tuner.h"
#include "kq/engines/shared/aligned_array.h"
#include "instrument/base/system_time.h"

namespace kq {
namespace detail {

inline constexpr double kTestSignalHz = 140e6;
inline constexpr double kPrimaryIFHz = 10694444.4;
inline constexpr double kSecondaryIFHz = 2916666.7;
inline constexpr int kSignalSettleMs = 100;
inline constexpr int kCaptureSamples = 4096;
// The first samples of a capture carry the settling of the new setting.
inline constexpr int kSettledFrom = 1024;

struct Limits {
  double lower;
  double upper;
};
struct ModelLimits {
  Limits highBand, lowBand, attenStep, secondaryIF, preamp;
};
inline constexpr ModelLimits kType2Limits{{-40.7, -28.7}, {-39.6, -27.6}, {-7.0, -3.0}, {-33.2, -21.2}, {-30.5, -10.5}};
inline constexpr ModelLimits kType4Limits{{-30.0, -18.0}, {-35.0, -23.0}, {-12.0, -8.0}, {-37.0, -23.0}, {-47.0, -33.0}};

inline bool Within(double value, Limits limits) { return limits.lower < value && value < limits.upper; }

// Mean power of the settled part of a capture, dB full scale.
template <class Sample>
double SettledPowerDb(const Sample* capture) {
  double sum = 0.0;
  for (int i = kSettledFrom; i < kCaptureSamples; ++i) sum += std::norm(capture[i]);
  return 10.0 * std::log10(sum / (kCaptureSamples - kSettledFrom));
}

}  // namespace detail

// Runs the self test over `usb` (a kq link of either build), whose captures
// deliver Sample values, on a unit of deviceType (2 or 4): 0, or -11 when a
// capture failed (the flags are then false).
template <class Sample, class Link>
kqStatus RunSelfTest(Link& usb, int deviceType, kqSelfTestResults* results) {
  using namespace detail;
  AlignedArray<Sample> capture(kCaptureSamples);
  *results = kqSelfTestResults{};
  const double step = usb.AttenStepDb();
  ADF_Tuner& tuner = usb.Tuner();
  bool captured = true;
  // One capture at the given IF, LO setting and attenuator steps; false when
  // the capture failed (its samples are then not measured).
  auto measure = [&](int ifIndex, int band, bool primary, int attenSteps, double* powerDb) {
    if (!captured) return;
    usb.SelectIFFreq(ifIndex, band);
    usb.TuneLO(primary, band == 0);
    usb.SetAtten(attenSteps * step);
    captured = usb.GetSomeData(capture.get(), kCaptureSamples) == 0;
    if (captured) *powerDb = SettledPowerDb(capture.get());
  };

  usb.SelfTestOutput(true);
  instrument::SystemSleep(kSignalSettleMs);
  usb.SelectIFFreq(0, 1);
  usb.PreampOnOff(0);
  usb.SetSensitivity(0x80, 0);

  tuner.CalcPriTuneFreq(kTestSignalHz, kPrimaryIFHz, true, 1);
  tuner.CalcSecTuneFreq(kTestSignalHz, kSecondaryIFHz, true, 1);
  measure(0, 1, true, 2, &results->highBandPower);

  tuner.CalcPriTuneFreq(kTestSignalHz, kPrimaryIFHz, true, 0);
  tuner.CalcSecTuneFreq(kTestSignalHz, kSecondaryIFHz, true, 0);
  measure(0, 0, true, 2, &results->lowBandPower);
  double attenuated = 0.0;
  measure(0, 0, true, 3, &attenuated);
  results->attenStep = attenuated - results->lowBandPower;
  measure(1, 0, false, 3, &results->secondaryIFPower);

  usb.PreampOnOff(1);
  measure(0, 0, true, 3, &results->preampPower);
  usb.PreampOnOff(0);

  usb.SelfTestOutput(false);
  instrument::SystemSleep(kSignalSettleMs);

  if (!captured) {
    // A level from a failed capture is no measurement: nothing passes.
    *results = kqSelfTestResults{};
    return kqUSBCommErr;
  }
  const ModelLimits& limits = deviceType == 4 ? kType4Limits : kType2Limits;
  results->highBandPass = Within(results->highBandPower, limits.highBand);
  results->lowBandPass = Within(results->lowBandPower, limits.lowBand);
  results->attenPass = Within(results->attenStep, limits.attenStep);
  results->secondaryIFPass = Within(results->secondaryIFPower, limits.secondaryIF);
  results->preampPass = Within(results->preampPower, limits.preamp);
  return kqNoError;
}

}  // namespace kq
