#include "yq/core/calibration/corrections.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "yq/core/calibration/corrections_if_filter.h"

namespace yq {

namespace {

// Record of a step: steps 1..490 are records 0..489.
int StepRecord(int step) { return std::clamp(step, 1, cal::kSteps) - 1; }

// The I/Q plan passes LO channels of the 3.84 MHz grid; a sweep step s is
// channel 8 s, whose imbalance the step's own IF points already hold.
constexpr int kChannelsPerStep = 8;
// The IF point at the centre of the stream.
constexpr int kCentrePoint = 4;

}  // namespace

Corrections::Corrections() : image_(std::make_unique<YQ70CalData>()) {
  cal::BuildNeutralImage(*image_);
}

YqStatus Corrections::LoadCorrections(const YQ70CalData* cal) {
  if (cal == nullptr) return yqNullPtrErr;
  // Damaged tables would turn every result into NaN with no status saying so:
  // they count as no calibration, and the warning tells the caller.
  if (!cal::HasPlausibleTables(*cal)) {
    cal::BuildNeutralImage(*image_);
    return yqInvalidCalData;
  }
  std::memcpy(image_.get(), cal, sizeof(YQ70CalData));
  return yqNoError;
}

uint32_t Corrections::GetCalDate() const { return static_cast<uint32_t>(image_->calDate); }

YqStatus Corrections::SetCorrectionMode(YqCorrectionMode mode) {
  mode_ = mode;
  return yqNoError;
}

YqStatus Corrections::SetCorrectionIndex(int index) {
  correctionIndex_ = std::clamp(index, 0, cal::kSlots - 1);
  return correctionIndex_ == index ? yqNoError : yqSettingClamped;
}

YqStatus Corrections::GetDeviceTempRange(YqTempRange& range) const {
  range = cal::TempRange(*image_);
  return yqNoError;
}

void Corrections::SetCurrentTemp(float celsius) {
  if (mode_ == yqCorrectionModeFixedIndex) {
    slot_ = instrument::caltemp::ForIndex(correctionIndex_, cal::kSlots);
    return;
  }
  currentTemp_ = celsius;
  slot_ = instrument::caltemp::ForTemperature(image_->slotTemperatures, cal::kSlots, celsius);
}

void Corrections::GetNewestTuningValue(uint16_t& value, uint64_t& date) const {
  cal::NewestTuningValue(*image_, value, date);
}

int Corrections::GetFreqTuneOffset() const {
  const auto lower = static_cast<double>(image_->freqTuneOffset[slot_.index]);
  const auto upper = static_cast<double>(image_->freqTuneOffset[slot_.index + 1]);
  return static_cast<int>(instrument::caltemp::Mix(lower, upper, slot_.fraction));
}

float Corrections::Mix(float lower, float upper) const {
  return instrument::caltemp::Mix(lower, upper, static_cast<float>(slot_.fraction));
}

uint8_t Corrections::GetRoughGain(int step) const { return image_->roughGain[StepRecord(step)]; }

float Corrections::GetRFCorrection(int atten, int step) const {
  const int row = std::clamp(atten, 0, cal::kAttenRows - 1);
  const int record = StepRecord(step);
  const int s = slot_.index;
  return Mix(image_->rfCorrection[s][row][record], image_->rfCorrection[s + 1][row][record]);
}

void Corrections::GetIFCorrections(int step, Cplx32f* taps, double& gainDb) const {
  GetIFCorrections(step, (StepRecord(step) + 1) * kChannelsPerStep, taps, gainDb);
}

void Corrections::GetIFCorrections(int step, int channel, Cplx32f* taps, double& gainDb) const {
  const int record = StepRecord(step);
  const int s = slot_.index;
  float powerRatio[cal::kIFPoints];
  float phase[cal::kIFPoints];
  float ampDb[cal::kIFPoints];
  for (int k = 0; k < cal::kIFPoints; ++k) {
    powerRatio[k] = Mix(image_->ifPowerRatio[s][record][k], image_->ifPowerRatio[s + 1][record][k]);
    // The filter undoes the phase the factory measured.
    phase[k] = -Mix(image_->ifPhase[s][record][k], image_->ifPhase[s + 1][record][k]);
    ampDb[k] = Mix(image_->ifAmplitude[s][record][k], image_->ifAmplitude[s + 1][record][k]);
  }

  if (channel % kChannelsPerStep != 0) {
    const int c = std::clamp(channel, 0, cal::kChannels - 1);
    const float ratio = Mix(image_->channelPowerRatio[s][c], image_->channelPowerRatio[s + 1][c]);
    const float channelPhase = Mix(image_->channelPhase[s][c], image_->channelPhase[s + 1][c]);
    const float ratioShift = ratio - powerRatio[kCentrePoint];
    const float phaseShift = -channelPhase - phase[kCentrePoint];
    for (int k = 0; k < cal::kIFPoints; ++k) {
      powerRatio[k] += ratioShift;
      phase[k] += phaseShift;
    }
  }

  Cplx32f designed[kIFTaps];
  bool usable = DesignFirIFFT(powerRatio, phase, ampDb, cal::kIFPoints, designed);
  double gain = 0.0;
  if (usable) {
    ScaleFirFilterCoefficients(designed);
    const Cplx32f sum = CalculateFirFilterGain(designed);
    gain = -20.0 * std::log10(std::hypot(double{sum.re}, double{sum.im}));
    // A centre tap of 0 or a tap sum of 0 leaves nothing to send either.
    usable = IFFilter::AllFinite(designed) && std::isfinite(gain);
  }
  if (!usable) {
    IFFilter::PassThrough(designed);
    gain = 0.0;
  }
  std::copy(designed, designed + kIFTaps, taps);
  gainDb = gain;
}

}  // namespace yq
