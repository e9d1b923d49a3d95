/*
 * Answers the level, bias and tuning lookups from the calibration image of the selected model.
 * Both images exist from construction on, and isZR90_ chooses which one the lookups read.
 * UpdateTempState turns a temperature or a fixed index into tempIndex_ and tempFrac_, which the
 * temperature-dependent lookups share. It therefore has to run again after a new image, model or
 * mode before those lookups follow the change.
 */
#include "zr/core/calibration/corrections.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/scalar.h"
#include "zr/core/settings/settings.h"

namespace zr {

namespace {

// Both starts are whole multiples of the LO step, 615 and 1050, so the 435 entries of band 5 end
// just where band 6 begins.
constexpr double kBand5StartHz = 24.0234375e9;
constexpr double kBand6StartHz = 41.015625e9;
constexpr double kLOStepHz = 39.0625e6;

// Index of the 39.0625 MHz step of `freqHz` above `startHz`, 0..last. Below the
// start (or NaN) it is 0.
int StepAbove(double freqHz, double startHz, int last) {
  // Written as a negation so that NaN, for which every comparison is false, also ends here.
  if (!(freqHz >= startHz)) return 0;
  // Takes the nearest step: 24.1 GHz lies 1.96 steps above the band 5 start and gives index 2.
  return std::min(DSP::RoundToInt((freqHz - startHz) / kLOStepHz), last);
}

// Copies only from kCorrectionsOffset to the end, so the target keeps its own header and pretest
// data. A null source leaves the target unchanged.
template <typename Image>
int LoadCorrections(const Image* source, Image& target) {
  if (source == nullptr) return zrNullPtrErr;
  const size_t offset = kCorrectionsOffset;
  std::memcpy(reinterpret_cast<uint8_t*>(&target) + offset,
              reinterpret_cast<const uint8_t*>(source) + offset, sizeof(Image) - offset);
  return zrNoError;
}

// The last filled slot counts as the newest, whatever its time says. With an empty table dac and
// time keep the caller's values.
template <typename Image>
void NewestTuningValue(const Image& image, uint16_t& dac, uint64_t& time) {
  for (int k = 0; k < kTimebaseEntries; ++k) {
    if (image.timebaseDac[k] == kEmptyTimebaseDac) return;
    dac = image.timebaseDac[k];
    time = image.timebaseTime[k];
  }
}

// Takes the first empty slot and so keeps the table free of gaps. dac must not be 0xFFFF, which
// marks a slot as empty. After 64 entries it returns false and changes nothing.
template <typename Image>
bool AddTimebaseEntry(Image& image, uint16_t dac, uint64_t time) {
  for (int k = 0; k < kTimebaseEntries; ++k) {
    if (image.timebaseDac[k] == kEmptyTimebaseDac) {
      image.timebaseDac[k] = dac;
      image.timebaseTime[k] = time;
      return true;
    }
  }
  return false;
}

}  // namespace

Corrections::Corrections()
    : zr80_(std::make_unique<ZR80CalData>()), zr90_(std::make_unique<ZR90CalData>()) {
  zr::BuildNeutralImage(*zr80_);
  zr::BuildNeutralImage(*zr90_);
}

void Corrections::SetDeviceType(bool isZR90) { isZR90_ = isZR90; }

int Corrections::ManualLoadCorrections(const ZR80CalData* image) {
  const int status = LoadCorrections(image, *zr80_);
  // The model switches only after a successful load, so a null image leaves the current selection
  // in force.
  if (status == zrNoError) isZR90_ = false;
  return status;
}

int Corrections::ManualLoadCorrections(const ZR90CalData* image) {
  const int status = LoadCorrections(image, *zr90_);
  if (status == zrNoError) isZR90_ = true;
  return status;
}

int Corrections::SetCorrectionMode(ZrCorrectionMode mode) {
  mode_ = mode;
  return zrNoError;
}

// The clamped index is stored even when the call reports zrSettingClamped: 12 becomes 10. It is
// used from the next UpdateTempState on, and only in fixed-index mode.
int Corrections::SetCorrectionIndex(int index) {
  correctionIndex_ = std::clamp(index, 0, kTempCount - 1);
  return correctionIndex_ == index ? zrNoError : zrSettingClamped;
}

// Fixed-index mode ignores the temperature and leaves currentTemp_ as it was. GetFreqTuneOffset
// reads entry tempIndex_ + 1, so the slot index has to stay at or below kTempCount - 2.
void Corrections::UpdateTempState(float temperatureC) {
  instrument::caltemp::Slot slot;
  if (mode_ == zrCorrectionModeFixedIndex) {
    slot = instrument::caltemp::ForIndex(correctionIndex_, kTempCount);
  } else {
    currentTemp_ = temperatureC;
    const float* table = isZR90_ ? zr90_->calTemperatures : zr80_->calTemperatures;
    slot = instrument::caltemp::ForTemperature(table, kTempCount, temperatureC);
  }
  tempIndex_ = slot.index;
  tempFrac_ = slot.fraction;
}

// Writes to the ZR80 image even while a ZR90 is selected. A negative index converted to unsigned
// becomes huge and is refused.
bool Corrections::CalSetChargePump(unsigned index, int t, uint8_t value) {
  if (index >= static_cast<unsigned>(kZR80LOIndexes) || t < 0 || t >= kTempCount) {
    return false;
  }
  zr80_->chargePump[t][index] = value;
  return true;
}

uint32_t Corrections::CalDate() const {
  return isZR90_ ? zr::NewestCalDate(*zr90_) : zr::NewestCalDate(*zr80_);
}

// A setting of 0 or more counts 5 dB steps, so 3 means 15 dB; a negative one means automatic. Both
// automatic branches aim at refLevel + 20 dB within 0..30, the first to the nearest dB, the second
// rounded up to a multiple of 5: at -7 dBm they give 13 and 15.
int Corrections::GetBestRFAtten(const RFConfig& config) const {
  if (config.atten >= 0) return 5 * config.atten;
  const double ref = config.refLevel;
  if (config.oneDbAtten) return std::clamp(DSP::RoundToInt(ref + 20.0), 0, 30);
  // Automatic: enough attenuation to keep a signal at the reference level
  // below the mixer's compression, in 5 dB steps.
  if (ref <= -20) return 0;
  if (ref <= -15) return 5;
  if (ref <= -10) return 10;
  if (ref <= -5) return 15;
  if (ref <= 0) return 20;
  if (ref <= 5) return 25;
  return 30;
}

void Corrections::GetBestRFConfig(const RFConfig& config, int& atten) const { atten = GetBestRFAtten(config); }

int Corrections::LastStep() const { return (isZR90_ ? kZR90Steps : kZR80Steps) - 1; }

int Corrections::ClampStep(int step) const { return std::clamp(step, 0, LastStep()); }

float Corrections::GetRFCorrection(int attenDb, int step) const {
  // Limiting to 30 dB also keeps the row at 6 or below, the last of kAttenRows.
  attenDb = std::clamp(attenDb, 0, 30);
  const int row = DSP::RoundToInt(attenDb / 5.0);
  step = ClampStep(step);
  const float value = isZR90_ ? Interpolate([&](int t) { return zr90_->rfCorrection[t][row][step]; })
                              : Interpolate([&](int t) { return zr80_->rfCorrection[t][row][step]; });
  // The attenuator works in 5 dB steps; the remaining -2..2 dB is applied as
  // a level correction.
  const int remainder = attenDb - 5 * row;
  // For 13 dB the row is 3 (15 dB) and the remainder -2; for 12 dB it is row 2 and +2. A value
  // that is not finite counts as 0 dB, but the remainder is still added.
  return (std::isfinite(value) ? value : 0.0f) + static_cast<float>(remainder);
}

int Corrections::GetRoughGain(int step) const {
  step = ClampStep(step);
  return isZR90_ ? zr90_->roughGain[step] : zr80_->roughGain[step];
}

// Averages the filter's 32 points at the lower temperature row, without interpolating. A single
// NaN among them, such as an erased float, makes the mean NaN and the result 0.
float Corrections::GetPreselOffset(int filter) const {
  filter = std::clamp(filter, 0, kPreselFilters - 1);
  const float* row = isZR90_ ? zr90_->preselCorrection[tempIndex_][filter]
                             : zr80_->preselCorrection[tempIndex_][filter];
  double sum = 0.0;
  for (int p = 0; p < kPreselPoints; ++p) sum += row[p];
  const auto mean = static_cast<float>(sum * (1.0 / kPreselPoints));
  return std::isfinite(mean) ? mean : 0.0f;
}

void Corrections::GetNewestTuningValue(uint16_t& dac, uint64_t& time) const {
  if (isZR90_) {
    NewestTuningValue(*zr90_, dac, time);
  } else {
    NewestTuningValue(*zr80_, dac, time);
  }
}

bool Corrections::AddNewTimebaseCorrection(uint16_t dac, uint64_t time) {
  return isZR90_ ? AddTimebaseEntry(*zr90_, dac, time) : AddTimebaseEntry(*zr80_, dac, time);
}

int Corrections::GetFreqTuneOffset() const {
  const int16_t* table = isZR90_ ? zr90_->freqTuneOffset : zr80_->freqTuneOffset;
  // Mixes the two neighbouring temperatures in double; the cast then drops the fraction toward
  // zero, so 2.7 gives 2 and -2.7 gives -2.
  return static_cast<int>(instrument::caltemp::Mix(static_cast<double>(table[tempIndex_]),
                                       static_cast<double>(table[tempIndex_ + 1]), double{CurrentTempFrac()}));
}

// The temperature table counts only when the image holds corrections; before that the pretest
// value applies. An erased bias is a NaN and ends as the gate-off voltage.
float Corrections::GetAmpGateBias() const {
  constexpr float kGateOff = -2.0f;  // V: the amplifier's pinched-off bias
  if (!isZR90_) return kGateOff;
  const float bias = HasCorrections(reinterpret_cast<const uint8_t*>(zr90_.get()))
                         ? Interpolate([&](int t) { return zr90_->ampGateBias[t]; })
                         : zr90_->pretest.gateBiasFallback;
  return std::isfinite(bias) ? bias : kGateOff;
}

// The destination needs room for 461 floats; for a ZR80 it is left as it was.
void Corrections::GetAttenVVA(float* vva) const {
  if (isZR90_ && vva != nullptr) std::copy(std::begin(zr90_->pretest.vva), std::end(zr90_->pretest.vva), vva);
}

void Corrections::GetBand5ImbalanceCorrection(double freqHz, int& value) const {
  if (!isZR90_) return;
  value = zr90_->band5Imbalance[StepAbove(freqHz, kBand5StartHz, kZR90Band5Steps - 1)];
}

void Corrections::GetBand6ImbalanceCorrection(double freqHz, int& a, int& b) const {
  if (!isZR90_) return;
  const int j = StepAbove(freqHz, kBand6StartHz, kZR90Band6Steps - 1);
  // The integers are not interpolated; the nearer temperature row is taken, and the lower one at
  // exactly 0.5.
  const int row = CurrentTempFrac() <= 0.5f ? tempIndex_ : tempIndex_ + 1;
  a = zr90_->band6ImbalanceA[row][j];
  b = zr90_->band6ImbalanceB[row][j];
}

// The order decides: a ZR80 gets zeros even with an override set, and an override wins over the
// table and needs no pretest data.
std::pair<int32_t, int32_t> Corrections::GetLOFT(int step) const {
  if (!isZR90_) return {0, 0};
  if (loftOverride_) return {loftA_, loftB_};
  if (!HasLOFTData(*zr90_)) return {0, 0};
  step = std::clamp(step, 0, kZR90LOFTEntries - 1);
  return {zr90_->pretest.loftA[step], zr90_->pretest.loftB[step]};
}

// The pair replaces the table for every step, not just the current one.
void Corrections::SetLOFT(int a, int b) {
  loftOverride_ = true;
  loftA_ = a;
  loftB_ = b;
}

void Corrections::GetIFOutputCorrection(double freqHz, int& a, int& b) const {
  if (!isZR90_) {
    a = b = 0;
    return;
  }
  // The tables hold 40 points (24 .. 43.5 GHz); frequencies from 43.75 GHz on
  // would index point 40, past the table, so they take the last point.
  const float position = static_cast<float>((freqHz - 24e9) / 500e6);
  // Rounds to the nearest 0.5 GHz point: 24.3 GHz is position 0.6 and takes entry 1. Frequencies
  // below the table take entry 0.
  const int j = std::isfinite(position)
                    ? std::clamp(DSP::RoundToInt(position), 0, kZR90IFOutputEntries - 1)
                    : 0;
  a = zr90_->pretest.ifOutputA[j];
  b = zr90_->pretest.ifOutputB[j];
}

// Both arrays must hold 40 values. They go into the pretest part of the image, which
// ManualLoadCorrections does not overwrite.
void Corrections::SetIFOutputCorrections(const int* a, const int* b) {
  if (!isZR90_ || a == nullptr || b == nullptr) return;
  std::copy(a, a + kZR90IFOutputEntries, zr90_->pretest.ifOutputA);
  std::copy(b, b + kZR90IFOutputEntries, zr90_->pretest.ifOutputB);
}

}  // namespace zr
