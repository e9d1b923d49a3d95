/*
 * Turns a WZ50A image into RF, IF, temperature and trigger tables and computes dB corrections from
 * them by interpolating over frequency and temperature. Initialize fills the tables, and Configure
 * then fixes the temperature pair and each band's gain and attenuation. The array builders read
 * that shared state through GetSingleCorrection, so they need a Configure for the current
 * acquisition first. The tracking-generator builder overwrites the gain and attenuation choice but
 * still uses the temperature pair. Results stay in dB until the last step of a build, which
 * converts them when the settings are linear.
 */
#include "wz/core/calibration/corrections_50a.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "wz/core/calibration/cal_image.h"
#include "wz/core/settings/lo_tables.h"

namespace wz {
namespace {

constexpr int kAttenSteps50A = 4;
constexpr int kGains50A = 4;
constexpr int kArrays50A = kAttenSteps50A * kGains50A * Corrections50A::kTemperatures;

constexpr size_t kRfOffset = 256;
// The sections adjoin: the six RF tables have 700 points together, and 700 * 128 arrays * 4 bytes
// + 256 = 358656. The IF tables take 4 * 8 * 301 * 4 = 38528 bytes more, which ends at 397184.
// Changing a point count or a table dimension moves everything behind it.
constexpr size_t kIfOffset = 358656;
constexpr size_t kTemperatureOffset = 397184;
constexpr size_t kTriggerOffset = 397216;
constexpr size_t kRatioOffset = 397344;
constexpr int kCalMarkerBytes = 8;

constexpr double kMHz50A = 1e6;
// IF table grid: 200 kHz points from 30 MHz above the IF offset down.
constexpr double kIfGridTop = 30 * kMHz50A;
constexpr double kIfGridStep50A = 200e3;
constexpr int kFirstRowsPatched = 6;  // temperatures whose 40 MHz point the factory mis-measured

// Trigger delays outside this range (samples) are erased or implausible.
constexpr float kTriggerLow = 70.0f;
constexpr float kTriggerHigh = 120.0f;
constexpr float kDefaultTriggers[6][Corrections50A::kHardwareBands] = {
    {86.45356f, 88.443756f, 85.91485f, 88.43053f},  {86.49742f, 88.488945f, 85.99505f, 88.49103f},
    {86.55035f, 88.57142f, 85.97078f, 88.54514f},   {86.59241f, 88.63002f, 86.037056f, 88.60131f},
    {86.65929f, 88.721756f, 86.090996f, 88.703384f}, {86.68936f, 88.72322f, 86.16886f, 88.738785f},
};

constexpr double kIfCenters[Corrections50A::kIfTables] = {1.0e9, 2.5e9, 4.0e9, 5.6e9};

// A level "above" the reference when more than this many dB over it.
constexpr float kHeadroom = 10.0f;

}  // namespace

const float* Corrections50A::RfTable::Array(int atten, int gain, int temperature) const {
  // Temperature varies fastest, then gain, then attenuation: (1, 2, 3) is array (1 * 4 + 2) * 8 +
  // 3 = 51. The arguments aren't checked, so callers clamp them first.
  const size_t index = static_cast<size_t>((atten * kGains50A + gain) * kTemperatures + temperature);
  return values.data() + index * static_cast<size_t>(points);
}

float* Corrections50A::RfTable::Array(int atten, int gain, int temperature) {
  return const_cast<float*>(std::as_const(*this).Array(atten, gain, temperature));
}

Corrections50A::Corrections50A()
    : rf_{{{41, 10e3, 1 * kMHz50A, 0.05, {}},
           {20, 1 * kMHz50A, 20 * kMHz50A, 1 * kMHz50A, {}},
           {197, 20 * kMHz50A, 1980 * kMHz50A, 10 * kMHz50A, {}},
           {116, 1990 * kMHz50A, 3140 * kMHz50A, 10 * kMHz50A, {}},
           {166, 3150 * kMHz50A, 4800 * kMHz50A, 10 * kMHz50A, {}},
           {160, 4810 * kMHz50A, 6400 * kMHz50A, 10 * kMHz50A, {}}}} {
  static_assert(std::size(kIfCenters) == kIfTables);
  for (RfTable& table : rf_) table.values.assign(static_cast<size_t>(kArrays50A * table.points), 0.0f);
  // -1 means not chosen yet. GetSingleCorrection clamps it to 0, so a lookup before Configure
  // still stays inside the tables.
  gain_.fill(-1);
  atten_.fill(-1);
  ZeroCorrections();
}

// A band outside 0 to 4 is taken as the nearest one (-1 as 0, 7 as 4), which keeps the per-band
// arrays in range.
size_t Corrections50A::Clamp(int32_t band) { return static_cast<size_t>(std::clamp(band, 0, kBands - 1)); }

void Corrections50A::ZeroCorrections() {
  oscRatio_ = 1.0;
  for (RfTable& table : rf_) std::fill(table.values.begin(), table.values.end(), 0.0f);
  // Gives 15, 25, ... 85. The values must differ, because SelectTemperaturePair divides by the gap
  // between neighbours.
  for (int t = 0; t < kTemperatures; ++t) temps_[static_cast<size_t>(t)] = 15.0f + 10.0f * static_cast<float>(t);
}

bool Corrections50A::Initialize(const uint8_t* image, size_t size) {
  ZeroCorrections();
  discardedDamage_ = false;
  if (image == nullptr || size < kImageSize50A) return false;
  // Tested before anything is loaded, so an uncalibrated unit keeps the neutral values just set by
  // ZeroCorrections.
  if (IsFlashBlank(image + kRfOffset, kCalMarkerBytes)) return false;
  size_t at = kRfOffset;
  for (RfTable& table : rf_) {
    LoadFloats(image + at, table.values.data(), table.values.size());
    // The image stores the tables back to back in the order of rf_, so reordering the
    // constructor's list would load the wrong data.
    at += table.values.size() * sizeof(float);
  }
  at = kIfOffset;
  for (auto& ifTable : if_) {
    for (auto& row : ifTable) {
      LoadFloats(image + at, row.data(), row.size());
      at += row.size() * sizeof(float);
    }
  }
  LoadFloats(image + kTemperatureOffset, temps_.data(), temps_.size());
  ParseTriggerTable(image + kTriggerOffset);
  // A bad ratio alone is replaced and noted as damage, but Initialize can still succeed with the
  // tables.
  TakeImageOscRatio(LoadDouble(image + kRatioOffset));
  if (!TablesReadPlausible()) {
    // Damaged tables would give every sweep NaN: they count as absent.
    ZeroCorrections();
    // ZeroCorrections doesn't touch the IF tables, so the damaged rows have to be cleared here.
    for (auto& ifTable : if_) {
      for (auto& row : ifTable) row.fill(0.0f);
    }
    discardedDamage_ = true;
    return false;
  }

  RfTable& table2 = rf_[2];
  for (int a = 0; a < kAttenSteps50A; ++a) {
    for (int g = 0; g < kGains50A; ++g) {
      for (int t = 0; t < kFirstRowsPatched; ++t) {
        float* values = table2.Array(a, g, t);
        // Point 2 of this table is 20 + 2 * 10 = 40 MHz. It becomes the mean of its 30 and 50 MHz
        // neighbours: -3 and -5 dB give -4 dB.
        values[2] = (values[1] + values[3]) * 0.5f;
      }
    }
  }
  return true;
}

bool Corrections50A::TablesReadPlausible() const {
  std::vector<std::span<const float>> tables;
  // The spans point into the members and copy nothing; they are used only during this call.
  for (const RfTable& table : rf_) tables.emplace_back(table.values);
  for (const auto& ifTable : if_) {
    for (const auto& row : ifTable) tables.emplace_back(row);
  }
  return TablesPlausible(tables, temps_);
}

void Corrections50A::ParseTriggerTable(const uint8_t* at) {
  float stored[kTemperatures][kHardwareBands];
  LoadFloats(at, &stored[0][0], kTemperatures * kHardwareBands);
  bool taken = false;
  for (int t = 0; t < kTemperatures; ++t) {
    for (int h = 0; h < kHardwareBands; ++h) {
      const float v = stored[t][h];
      // An erased float is a NaN and fails both comparisons, so it needs no test of its own.
      if (v > kTriggerLow && v < kTriggerHigh) {
        trigger_[static_cast<size_t>(t)][static_cast<size_t>(h)] = v;
        taken = true;
      }
    }
  }
  if (taken) return;
  for (size_t t = 0; t < std::size(kDefaultTriggers); ++t) {
    std::copy(std::begin(kDefaultTriggers[t]), std::end(kDefaultTriggers[t]), trigger_[t].begin());
  }
}

bool Corrections50A::Configure(double temperature, const Settings& settings, const SweepInfo&) {
  // At or above t6 the pair is (6, 1.0): t7's values alone.
  SelectTemperaturePair(temperature, temps_.data(), kTemperatures - 2, kTemperatures - 2);
  referenceLevel_ = settings.referenceLevel;
  const double attenuation = std::clamp(settings.attenuation, -1.0, 30.0);
  // Each step is 10 dB, rounded down: 25 dB gives step 2. Any negative setting becomes -1,
  // automatic.
  atten_.fill(attenuation >= 0.0 ? static_cast<int32_t>(std::floor(attenuation / 10.0)) : -1);
  gain_.fill(-1);
  // Automatic attenuation also makes the gain automatic, whatever settings.gain says. The bands
  // must be visited in ascending order, because bands 2 and 4 look at the choices already made for
  // 1 and 3.
  if (attenuation < 0.0 || settings.gain == -1) {
    const auto bands = LoTable50A();
    for (int32_t b = 0; b < kBands; ++b) {
      const LoBand& band = bands[static_cast<size_t>(b)];
      double start = std::max(settings.start, band.start);
      // A span that starts above this band is searched from the band's own start instead, so the
      // band still gets a valid choice.
      if (start > band.stop) start = band.start;
      GetBandGain(b, start, settings.stop);
    }
  } else {
    gain_.fill(std::clamp(settings.gain, 0, 3));
  }
  return true;
}

const Corrections50A::RfTable& Corrections50A::TableFor(int32_t band, double f) const {
  // Bands 0 and 1 share three tables split by frequency: 5 MHz reads rf_[1] and 500 MHz rf_[2]. A
  // limit belongs to the upper table, so exactly 1 MHz reads rf_[1]. The higher bands have one
  // table each, whatever the frequency.
  if (band <= 1) {
    if (f < rf_[0].stop) return rf_[0];
    if (f < rf_[1].stop) return rf_[1];
    return rf_[2];
  }
  if (band == 2) return rf_[3];
  if (band == 3) return rf_[4];
  return rf_[5];
}

void Corrections50A::GetBandGain(int32_t band, double start, double stop) {
  const size_t b = Clamp(band);
  const RfTable& r = TableFor(band, start);
  const int t = tempIndex_;
  const float ref = static_cast<float>(referenceLevel_);
  const auto value = [&](int a, int g, int i) { return r.Array(a, g, t)[i] - ref; };
  // Bands 0, 1 and 3 need 10 dB more headroom before gain 2 is taken.
  const float gain2Margin = (band == 0 || band == 1 || band == 3) ? 10.0f : 0.0f;
  const auto above = [](float v) { return v > kHeadroom; };
  const auto above2 = [&](float v) { return v - gain2Margin > kHeadroom; };

  double lo = std::max(start, r.start);
  // A span that misses the table at either end falls back to the table's own limit, so that the
  // search has points to look at.
  if (lo > r.stop) lo = r.start;
  double hi = std::min(stop, r.stop);
  if (hi < r.start) hi = r.stop;
  int i = std::clamp(static_cast<int>((static_cast<float>(lo) - r.start) / r.step), 0, r.points - 1);

  // The weakest point is looked for at gain 0 and, when attenuation is automatic, at step 0. Its
  // index m then serves for every gain and attenuation tried below. If no point is visited, m
  // stays 0.
  const int searchAtten = atten_[b] >= 0 ? atten_[b] : 0;
  const float* minArray = r.Array(searchAtten, 0, t);
  float smallest = 2000.0f;
  int m = 0;
  for (float f = static_cast<float>(lo); i < r.points && f < hi; ++i, f += static_cast<float>(r.step)) {
    if (minArray[i] < smallest) {
      smallest = minArray[i];
      m = i;
    }
  }

  if (atten_[b] >= 0) {
    const int a = atten_[b];
    // Takes the highest gain that leaves enough headroom at m. With a reference of -20, a gain 3
    // value of -12 is only 8 dB over and fails; a gain 2 value of -5 is 15 dB over, which is
    // enough in band 2 but not in band 3, where 20 dB is needed.
    gain_[b] = above(value(a, 3, m)) ? 3 : above2(value(a, 2, m)) ? 2 : above(value(a, 1, m)) ? 1 : 0;
    return;
  }

  int atten = 0;
  int gain = 0;
  const auto choose = [&](int a, int g) {
    atten = a;
    gain = g;
  };
  bool decided = true;
  // The order is the preference: gain 3 without attenuation, then gain 2 at 0, 10 and 20 dB, and
  // gain 1 only after those.
  if (above(value(0, 3, m))) {
    choose(0, 3);
  } else if (above2(value(0, 2, m))) {
    choose(0, 2);
  } else if (above2(value(1, 2, m))) {
    choose(1, 2);
  } else if (above2(value(2, 2, m))) {
    choose(2, 2);
  } else {
    const float x = value(0, 1, m);
    if (above(x) && ref <= -9.0f) {
      choose(0, 1);
    } else if (above(x) && x >= 16.0f) {
      choose(3, 2);
    } else {
      decided = false;
      if (above(x)) choose(3, 2);  // tentative
    }
  }
  if (!decided) {
    // Here the choice so far is the tentative (3, 2), or (0, 0) when x lacked headroom. It stands
    // only if the tries at (2, 1), (3, 1) and (3, 0) fail too. A reference above 1 rules out (1,
    // 1) even when that has headroom.
    if (ref > 1.0f || !above(value(1, 1, m))) {
      if (above(value(2, 1, m))) {
        choose(2, 1);
      } else if (above(value(3, 1, m))) {
        choose(3, 1);
      } else if (above(value(3, 0, m))) {
        choose(3, 0);
      }
    } else {
      choose(1, 1);
    }
  }
  // The front end shares parts between neighbouring bands.
  if (band == 2) {
    // Reached only with automatic attenuation, as a fixed one has returned above. If band 1 took
    // gain 1 at step 0, for example, band 2 is forced to step 2 and gain 1, whatever its own
    // search found.
    if (gain_[1] == 2 && atten_[1] == 2 && atten == 2 && gain == 2) atten = 3;
    if (gain_[1] == 1 && atten_[1] == 0) choose(2, 1);
  } else if (band == 4 && gain_[3] == 1) {
    if (atten_[3] == 0) atten = 1;
    if (atten_[3] == 2) atten = 3;
  }
  gain_[b] = gain;
  atten_[b] = atten;
}

int32_t Corrections50A::GetGain(int32_t band) const { return static_cast<uint8_t>(gain_[Clamp(band)]); }

int32_t Corrections50A::GetAtten(int32_t band) const {
  // A step becomes 10 dB by way of 5 and 2: step 3 gives 15, then 30.
  return static_cast<uint8_t>(((atten_[Clamp(band)] * 5) & 0x7F) * 2);
}

double Corrections50A::SelfCalAt(double offset) const {
  const double x = (offset - kSelfCalFirstOffset) / kSelfCalSpacing;
  // Offset 0 is x = 11.25e6 / 39062.5 = 288. Only the index is clamped, not the weight, so an
  // offset outside the grid continues the line through the two end constants.
  const int xi = std::clamp(static_cast<int>(x), 0, kSelfCalConstants - 2);
  const double wx = x - xi;
  return wx * selfCal_[static_cast<size_t>(xi + 1)] + (1.0 - wx) * selfCal_[static_cast<size_t>(xi)];
}

double Corrections50A::GetIFCorrection(int32_t band, double offset, double ifOffset) const {
  const int b = static_cast<int>(Clamp(band));
  const auto& table = if_[static_cast<size_t>(b <= 1 ? 0 : b - 1)];
  // The grid runs downwards: offset 0 gives y = 150, its middle, and +10 MHz gives y = 100. Bands
  // 0 and 1 share the first table.
  const double y = (kIfGridTop - offset + ifOffset) / kIfGridStep50A;
  const int yi = std::clamp(static_cast<int>(y), 0, kIfPoints - 2);
  const double wy = y - yi;
  const auto row = [&](int t) {
    const auto& r = table[static_cast<size_t>(t)];
    return wy * r[static_cast<size_t>(yi + 1)] + (1.0 - wy) * r[static_cast<size_t>(yi)];
  };
  const double tf = tempFraction_;
  // The IF response and the self-calibration are subtracted, while GetSingleCorrection adds the RF
  // value to this result.
  return -((1.0 - tf) * row(tempIndex_) + tf * row(tempIndex_ + 1)) - SelfCalAt(offset);
}

double Corrections50A::GetSingleCorrection(int32_t band, double center, double offset,
                                           double ifOffset) const {
  const double f = center + offset;
  const RfTable& r = TableFor(band, f);
  const size_t b = Clamp(band);
  const int g = std::clamp(gain_[b], 0, 3);
  const int a = std::clamp(atten_[b], 0, 3);
  int lower = 0;
  int upper = 1;
  double w = 0.0;
  if (&r == &rf_[0]) {
    const double fp = f < 0.0 ? f + 10 * kMHz50A : f;
    // At or below 0 Hz the logarithm has no value: below the table.
    const double x = fp > 0.0 ? 20.0 * std::log10(fp / r.start) : -1.0;
    const int i = static_cast<int>(x);
    if (x >= 0.0) {
      lower = i;
      upper = i + 1;
      if (upper >= r.points) {
        lower = r.points - 2;
        upper = r.points - 1;
      }
      w = x - i;
    }
  } else {
    const int i = f < r.start ? 0 : static_cast<int>((f - r.start) / r.step);
    lower = i;
    upper = i + 1;
    if (upper >= r.points) {
      lower = r.points - 2;
      upper = r.points - 1;
    }
    // The weight is measured back from the upper point: 25 MHz in the table starting at 20 MHz
    // lies between points 0 and 1, and w = 1 - (30 - 25) / 10 = 0.5.
    w = 1.0 - (r.start + upper * r.step - f) / r.step;
  }
  const float* cold = r.Array(a, g, tempIndex_);
  const float* warm = r.Array(a, g, tempIndex_ + 1);
  const double tf = tempFraction_;
  return GetIFCorrection(band, offset, ifOffset) + (1.0 - tf) * (w * cold[upper] + (1.0 - w) * cold[lower]) +
         tf * (w * warm[upper] + (1.0 - w) * warm[lower]);
}

void Corrections50A::BuildCorrectionArray(const Settings* settings, const SweepInfo* sweep, bool zeroSpan) {
  if (zeroSpan) {
    correctionArray_.assign(static_cast<size_t>(std::max(sweep->sweepLength, 0)),
                            settings->uncorrected
                                ? 0.0
                                : GetSingleCorrection(sweep->sweepBand, settings->center, 0.0, 0.0));
  } else {
    const int narrow = std::max(sweep->narrowFactor, 1);
    const int perPatch = sweep->fftSize / (4 * narrow);
    correctionArray_.assign(static_cast<size_t>(std::max(sweep->stepCount, 0) * std::max(perPatch, 0)), 0.0);
    size_t patchIndex = 0;
    for (const Patch& p : sweep->patches) {
      // Bin fftSize / 8 is the patch centre. Without narrowing, an fftSize of 1024 gives 256 bins
      // per patch, and bin 128 has offset 0.
      double offset = sweep->binSize * (p.startBin - sweep->fftSize / (8 * narrow));
      if (narrow > 1) offset += (sweep->narrowBinOrigins[0] - 20000) * 1000.0;
      for (uint32_t bin = 0; bin < p.binCount; ++bin, offset += sweep->binSize) {
        // Each patch starts at its own multiple of perPatch, so a patch with fewer bins leaves 0
        // dB behind it and doesn't shift the next one.
        const size_t at = patchIndex * static_cast<size_t>(perPatch) + bin;
        if (at >= correctionArray_.size()) break;
        double value;
        if (settings->uncorrected) {
          // Uncorrected sweeps leave out the factory tables but still get the self-calibration.
          value = -SelfCalAt(offset);
        } else {
          value = GetSingleCorrection(p.band, p.center, offset, p.ifOffset);
          // Below 130 MHz the response tilts across the IF.
          if (p.center > 19.9 * kMHz50A && p.center < 130.1 * kMHz50A) {
            // At a 50 MHz centre and +10 MHz offset this adds (100 / 150) * (10 / 20) = 0.33 dB.
            value += ((150 * kMHz50A - p.center) / (150 * kMHz50A)) * offset / (20 * kMHz50A);
          }
        }
        correctionArray_[at] = value;
      }
      ++patchIndex;
    }
  }
  // Has to stay last, since the sums above are in dB; untouched zeros become a ratio of 1.
  if (!settings->logScale) ToLinear(correctionArray_.data(), correctionArray_.size());
}

void Corrections50A::BuildWZTGCorrectionArray(const Settings* settings, const SweepInfo* sweep, int binsPerStep,
                                              int gain, int atten) {
  gain_.fill(gain);
  atten_.fill(atten);
  // The neutral value is already in the final unit, because the conversion at the end covers only
  // the `at` values written by the loop.
  correctionArray_.assign(static_cast<size_t>(std::max(sweep->sweepLength, 0)), settings->logScale ? 0.0 : 1.0);
  if (settings->uncorrected) return;
  constexpr double kEdge = 9.9 * kMHz50A;  // the IF tables end short of the 10 MHz band edges
  size_t at = 0;
  bool first = true;
  for (const Patch& p : sweep->patches) {
    for (int k = first ? sweep->firstStepSkipCount : 0; k < binsPerStep && at < correctionArray_.size(); ++k, ++at) {
      // Takes the middle of each step: with 4 bins the offsets are -7.5, -2.5, 2.5 and 7.5 MHz.
      // With 200 bins the first would be -9.95 MHz and is held at -9.9.
      const double offset = std::clamp((k + 0.5) * 20 * kMHz50A / binsPerStep - 10 * kMHz50A, -kEdge, kEdge);
      correctionArray_[at] = GetSingleCorrection(p.band, p.center, offset, p.ifOffset);
    }
    first = false;
  }
  if (!settings->logScale) ToLinear(correctionArray_.data(), at);
}

void Corrections50A::BuildIFCorrectionArray(const Settings* settings, const SweepInfo* sweep,
                                            std::vector<double>& out) {
  out.assign(static_cast<size_t>(std::max(sweep->fftSize / 2, 0)), 0.0);
  // Uses correctionArray_ as working storage, so an array built earlier for a sweep is lost.
  BuildCorrectionArray(settings, sweep, false);
  // With fftSize 1024 and binOffset 0, one patch of 256 values lands in bins 128 to 383, the
  // middle of the 512 outputs.
  const long first = sweep->binOffset + sweep->fftSize / 8;
  for (size_t i = 0; i < correctionArray_.size(); ++i) {
    const long at = first + static_cast<long>(i);
    if (at >= 0 && at < static_cast<long>(out.size())) out[static_cast<size_t>(at)] = correctionArray_[i];
  }
}

int32_t Corrections50A::GetTriggerDelay(double f) const {
  const size_t h = static_cast<size_t>(GetHardwareBand50A(f));
  const double tf = tempFraction_;
  // Adding 0.5 makes the cast round to nearest: halfway between 86.4 and 87.0 is 86.7, which gives
  // 87.
  return static_cast<int32_t>((1.0 - tf) * trigger_[static_cast<size_t>(tempIndex_)][h] +
                              tf * trigger_[static_cast<size_t>(tempIndex_ + 1)][h] + 0.5);
}

void Corrections50A::ClearSelfCalConstants() { selfCal_.fill(0.0); }

void Corrections50A::SetSelfCalConstants(const double* constants) {
  // The caller's array must hold all 576 values; with null the present constants stay in use.
  if (constants != nullptr) std::copy_n(constants, selfCal_.size(), selfCal_.begin());
}

}  // namespace wz
