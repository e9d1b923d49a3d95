// The self test: the unit's built-in 140 MHz test signal measured through
// both bands, the attenuator, the secondary IF and the preamplifier, each
// level checked against the model's limits.

#include <cmath>

#include "kq/core/device/device.h"
#include "kq/core/transport/adf_tuner.h"
#include "zr/core/shared/system_time.h"

namespace kq {
namespace {

constexpr double kTestSignalHz = 140e6;
constexpr double kPrimaryIFHz = 10694444.4;
constexpr double kSecondaryIFHz = 2916666.7;
constexpr int kSignalSettleMs = 100;
constexpr int kCaptureSamples = 4096;
// The first samples of a capture carry the settling of the new setting.
constexpr int kSettledFrom = 1024;

struct Limits {
  double lower;
  double upper;
};
struct ModelLimits {
  Limits highBand, lowBand, attenStep, secondaryIF, preamp;
};
constexpr ModelLimits kType2Limits{{-40.7, -28.7}, {-39.6, -27.6}, {-7.0, -3.0}, {-33.2, -21.2}, {-30.5, -10.5}};
constexpr ModelLimits kType4Limits{{-30.0, -18.0}, {-35.0, -23.0}, {-12.0, -8.0}, {-37.0, -23.0}, {-47.0, -33.0}};

bool Within(double value, Limits limits) { return limits.lower < value && value < limits.upper; }

// Mean power of the settled part of a capture, dB full scale.
double SettledPowerDb(const IQSample* capture) {
  double sum = 0.0;
  for (int i = kSettledFrom; i < kCaptureSamples; ++i) sum += std::norm(capture[i]);
  return 10.0 * std::log10(sum / (kCaptureSamples - kSettledFrom));
}

}  // namespace

kqStatus Device::SelfTest(kqSelfTestResults* results) {
  AlignedArray<IQSample> capture(kCaptureSamples);
  *results = kqSelfTestResults{};
  const double step = usb_.AttenStepDb();
  ADF_Tuner& tuner = usb_.Tuner();
  bool captured = true;
  // One capture at the given IF, LO setting and attenuator steps; false when
  // the capture failed (its samples are then not measured).
  auto measure = [&](int ifIndex, int band, bool primary, int attenSteps, double* powerDb) {
    if (!captured) return;
    usb_.SelectIFFreq(ifIndex, band);
    usb_.TuneLO(primary, band == 0);
    usb_.SetAtten(attenSteps * step);
    captured = usb_.GetSomeData(capture.get(), kCaptureSamples) == 0;
    if (captured) *powerDb = SettledPowerDb(capture.get());
  };

  usb_.SelfTestOutput(true);
  SystemSleep(kSignalSettleMs);
  usb_.SelectIFFreq(0, 1);
  usb_.PreampOnOff(0);
  usb_.SetSensitivity(0x80, 0);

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

  usb_.PreampOnOff(1);
  measure(0, 0, true, 3, &results->preampPower);
  usb_.PreampOnOff(0);

  usb_.SelfTestOutput(false);
  SystemSleep(kSignalSettleMs);

  if (!captured) {
    // A level from a failed capture is no measurement: nothing passes.
    *results = kqSelfTestResults{};
    return kqUSBCommErr;
  }
  const ModelLimits& limits = info_.deviceType == 4 ? kType4Limits : kType2Limits;
  results->highBandPass = Within(results->highBandPower, limits.highBand);
  results->lowBandPass = Within(results->lowBandPower, limits.lowBand);
  results->attenPass = Within(results->attenStep, limits.attenStep);
  results->secondaryIFPass = Within(results->secondaryIFPower, limits.secondaryIF);
  results->preampPass = Within(results->preampPower, limits.preamp);
  return kqNoError;
}

}  // namespace kq
