#include "qra/core/calibration/calibration.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "qra/core/model/frequency_bands.h"
#include "instrument/calibration/temperature_slots.h"

namespace qra {

namespace {

// Truncation toward zero, held to the 16-bit range; NaN gives 0.
int16_t TruncateSaturated(float x) {
  if (!(x == x)) return 0;
  const float t = std::trunc(x);
  return static_cast<int16_t>(std::clamp(t, -32768.0f, 32767.0f));
}

// A linear ratio that is not a positive number would divide by zero or flip
// the signal: the neutral ratio stands in for it.
double RatioOrNeutral(double v) { return std::isfinite(v) && v > 0.0 ? v : 1.0; }

constexpr double kBasebandLow = -25e6;     // point 0, Hz from the carrier
constexpr double kBasebandStep = 1.5625e6;  // between points
constexpr int kLastPointPair = kBasebandPoints - 2;
constexpr double kFlatnessLimit = 16e6;     // flatness is held beyond ±16 MHz
constexpr uint16_t kEmptyLogDacSetting = 42000;

// Never destroyed: a level set on another thread may still read them while
// the process exits.
const std::vector<RFLevelConfig>& BaseConfigs() {
  static const auto* const table = new std::vector<RFLevelConfig>(GetRFLevelConfigs());
  return *table;
}
const std::vector<RFLevelConfig>& Band3Configs() {
  static const auto* const table = new std::vector<RFLevelConfig>(GetRFLevelConfigsBand3());
  return *table;
}
const std::vector<RFLevelConfig>& Band0Configs() {
  static const auto* const table = new std::vector<RFLevelConfig>(GetRFLevelConfigsBand0());
  return *table;
}

}  // namespace

Calibration::Calibration()
    : cal50_(std::make_unique<Qra50CalData>()),
      cal80_(std::make_unique<Qra80CalData>()),
      levelConfigs_(&BaseConfigs()),
      rfFreqMap_(GetRFFreqMap50()),
      bandEdges_(GetNonInterpIndices50()),
      fft16_(4) {}

void Calibration::SetDeviceType(QraDeviceType type) {
  isQra80_ = type == QRA80;
  rfFreqMap_ = isQra80_ ? GetRFFreqMap80() : GetRFFreqMap50();
  bandEdges_ = isQra80_ ? GetNonInterpIndices80() : GetNonInterpIndices50();
}

int Calibration::SetCalData(const Qra50CalData& image) {
  *cal50_ = image;
  return qraNoError;
}

int Calibration::SetCalData(const Qra80CalData& image) {
  *cal80_ = image;
  return qraNoError;
}

int Calibration::GetCalData(Qra50CalData& image) const {
  image = *cal50_;
  return qraNoError;
}

int Calibration::GetCalData(Qra80CalData& image) const {
  image = *cal80_;
  return qraNoError;
}

float Calibration::Amplitude(int slot, int step, int config) const {
  return isQra80_ ? cal80_->amplitude[slot][step][config] : cal50_->amplitude[slot][step][config];
}

const float* Calibration::SlotTemperatures() const {
  return isQra80_ ? cal80_->temperature : cal50_->temperature;
}

const uint16_t* Calibration::DacTable() const { return isQra80_ ? cal80_->dacTable : cal50_->dacTable; }

void Calibration::SetFrequency(double hz) {
  frequency_ = hz;
  CalculateNewRFIndex();
}

void Calibration::SetTemp(float celsius) {
  temperature_ = celsius;
  CalculateNewTempIndex();
}

int Calibration::SetAdjustMode(bool on, int slot) {
  adjustMode_ = on;
  if (!on) {
    CalculateNewTempIndex();
    return qraNoError;
  }
  SetTempPosition(instrument::caltemp::ForIndex(slot, kTempSlots));
  return slot >= 0 && slot < kTempSlots ? qraNoError : qraSettingAdjusted;
}

void Calibration::SetTempPosition(const instrument::caltemp::Slot& slot) {
  tempIndex_ = slot.index;
  tempFraction_ = static_cast<float>(slot.fraction);
}

void Calibration::CalculateNewRFIndex() {
  const double f = frequency_;
  // The QRA80's lowest steps: the digital band and the 10 to 20 MHz range
  // take the 10 MHz and 20 MHz steps as they are.
  if (isQra80_ && f < 17.5e6) {
    rfIndex_ = 0;
    rfFraction_ = 0.0f;
    return;
  }
  if (isQra80_ && f < 20e6) {
    rfIndex_ = 1;
    rfFraction_ = 0.0f;
    return;
  }
  const int n = static_cast<int>(rfFreqMap_.size());
  const int k = static_cast<int>(std::upper_bound(rfFreqMap_.begin(), rfFreqMap_.end(), f) - rfFreqMap_.begin());
  if (k == 0) {
    rfIndex_ = 0;
    rfFraction_ = 0.0f;
  } else if (k >= n - 1) {
    // The last interval is not interpolated: the top step applies.
    rfIndex_ = n - 2;
    rfFraction_ = 1.0f;
  } else {
    rfIndex_ = k - 1;
    rfFraction_ = static_cast<float>((f - rfFreqMap_[k - 1]) / (rfFreqMap_[k] - rfFreqMap_[k - 1]));
  }
  // Across a band edge the two steps above it are extrapolated back into the
  // interval; the step at the edge belongs to the band below.
  if (rfFraction_ > 0.0f && std::find(bandEdges_.begin(), bandEdges_.end(), rfIndex_) != bandEdges_.end()) {
    rfIndex_ += 1;
    rfFraction_ -= 1.0f;
  }
}

void Calibration::CalculateNewTempIndex() {
  if (adjustMode_) {
    return;
  }
  instrument::caltemp::Slot slot = instrument::caltemp::ForTemperature(SlotTemperatures(), kTempSlots, temperature_);
  // The generator's tables are not mixed between the two warmest slots: from
  // slot 4's temperature up, slot 5 applies as it is.
  if (slot.index == kTempSlots - 2) {
    slot.fraction = 1.0;
  }
  SetTempPosition(slot);
}

RFLevelConfig Calibration::GetRFConfig(double dBm) {
  const int t = std::clamp(tempIndex_, 0, kTempSlots - 1);
  const int s = std::clamp(rfIndex_, 0, Steps() - 1);
  // Levels fall with the row: the last row that still reaches dBm is the
  // weakest sufficient one.
  int c = 0;
  for (int row = QRA50_RF_CONFIGS - 1; row >= 1; --row) {
    if (static_cast<double>(Amplitude(t, s, row)) >= dBm) {
      c = row;
      break;
    }
  }
  if (isQra80_) {
    const int band = GetBand80(frequency_ / 1e6);
    levelConfigs_ = band == 3 ? &Band3Configs() : band == 0 ? &Band0Configs() : &BaseConfigs();
    if (band == 0) {
      c = std::max(c, 2);
    }
  }
  const RFLevelConfig& config = (*levelConfigs_)[c];
  const double a0 = Amplitude(t, s, c);
  const double a1 = Amplitude(t, std::min(s + 1, Steps() - 1), c);
  const double reached = instrument::caltemp::Mix(a0, a1, static_cast<double>(rfFraction_));
  double scale = config.scale;
  if (std::isfinite(reached)) {
    scale = std::clamp(config.scale * std::pow(10.0, (dBm - reached) / 20.0), 0.0, 1.0);
  }
  return {config.gain, config.atten, scale};
}

Cplx32f Calibration::GetIQOffset32fc(int atten) const {
  const int step = std::clamp(rfIndex_ + (rfFraction_ >= 0.5f ? 1 : 0), 0, Steps() - 1);
  const int slot = std::clamp(tempIndex_ + (tempFraction_ >= 0.5f ? 1 : 0), 0, kTempSlots - 1);
  // An erased or damaged entry (no finite number) gives no offset rather
  // than one that would turn every output sample into NaN.
  const auto usable = [](float v) { return std::isfinite(v) ? v : 0.0f; };
  if (!isQra80_) {
    const CalIQOffset& offset = cal50_->iqOffset[slot][step];
    return {usable(offset.re), usable(offset.im)};
  }
  const CalIQOffset& base = cal80_->iqOffset[slot][step];
  const CalIQOffset& byAtten = cal80_->iqOffsetByAtten[step][std::clamp(atten, 0, kAttenSettings - 1)];
  return {usable(base.re + byAtten.re), usable(base.im + byAtten.im)};
}

Cplx16s Calibration::GetIQOffset16sc(int atten) const {
  const Cplx32f offset = GetIQOffset32fc(atten);
  return {TruncateSaturated(offset.re), TruncateSaturated(offset.im)};
}

double Calibration::BasebandLookup(double hz, const float* table) const {
  const double u = (hz - kBasebandLow) / kBasebandStep;
  const double whole = std::trunc(u);
  int k;
  float f;
  if (!(whole >= 0.0)) {  // below point 0 by a whole step or more, or NaN
    k = 0;
    f = 0.0f;
  } else if (whole > kLastPointPair) {
    k = kLastPointPair;
    f = 1.0f;
  } else {
    // Just below point 0 the fraction is negative: extrapolated.
    k = static_cast<int>(whole);
    f = static_cast<float>(u - k);
  }
  const int steps = Steps();
  const int t0 = std::clamp(tempIndex_, 0, kTempSlots - 1);
  const int t1 = std::clamp(tempIndex_ + 1, 0, kTempSlots - 1);
  const int s0 = std::clamp(rfIndex_, 0, steps - 1);
  const int s1 = std::clamp(rfIndex_ + 1, 0, steps - 1);
  const auto point = [&](int slot, int step) {
    const float* row = table + (static_cast<int64_t>(slot) * steps + step) * kBasebandPoints;
    return instrument::caltemp::Mix(row[k], row[k + 1], f);
  };
  const float below = instrument::caltemp::Mix(point(t0, s0), point(t0, s1), rfFraction_);
  const float above = instrument::caltemp::Mix(point(t1, s0), point(t1, s1), rfFraction_);
  return instrument::caltemp::Mix(below, above, tempFraction_);
}

double Calibration::GetAmplFlatness(double hz) const {
  const double held = std::clamp(hz, -kFlatnessLimit, kFlatnessLimit);
  const float* table = isQra80_ ? &cal80_->amplitudeFlatness[0][0][0] : &cal50_->amplitudeFlatness[0][0][0];
  return RatioOrNeutral(BasebandLookup(held, table));
}

double Calibration::GetImbalanceAmp(double hz) const {
  const float* table = isQra80_ ? &cal80_->imbalanceAmplitude[0][0][0] : &cal50_->imbalanceAmplitude[0][0][0];
  return RatioOrNeutral(BasebandLookup(hz, table));
}

double Calibration::GetImbalancePhase(double hz) const {
  const float* table = isQra80_ ? &cal80_->imbalancePhase[0][0][0] : &cal50_->imbalancePhase[0][0][0];
  const double phase = BasebandLookup(hz, table);
  return std::isfinite(phase) ? phase : 0.0;
}

uint16_t Calibration::GetDACCountsPerPPM() const {
  return isQra80_ ? cal80_->dacCountsPerPpm : cal50_->dacCountsPerPpm;
}

uint16_t Calibration::GetDACSetting() const {
  const uint16_t* table = DacTable();
  const uint16_t* free = std::find(table, table + kDacTableEntries, kDacFreeEntry);
  if (free == table) return kEmptyLogDacSetting;
  return free[-1];  // the last entry written; the last of all when the log is full
}

int Calibration::DACWritesAvailable() const {
  const uint16_t* table = DacTable();
  return static_cast<int>(std::count(table, table + kDacTableEntries, kDacFreeEntry));
}

}  // namespace qra
