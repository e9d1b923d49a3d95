// Corrections50C: gain and attenuation choice, the correction values and the
// arrays built from them.

#include <algorithm>
#include <cmath>

#include "wz/core/calibration/corrections_50c.h"

namespace wz {
namespace {

// Chooses the gain and attenuation for an acquisition and turns the tables into correction values.
// Configure must run first: it sets the temperature pair, then the gain and attenuation, and the
// lookups read all of these as shared state. GetSingleCorrection adds the RF, slope and IF parts
// for one offset, and the array builders call it per bin or combine the parts themselves.
// BuildWZTGCorrectionArray replaces the chosen gain and attenuation with its own arguments.
constexpr double kValuesMHz = 1e6;
constexpr double kSlopeScale = 15 * kValuesMHz;
// A level counts when more than this many dB over the reference level.
constexpr float kAutoHeadroom = 7.0f;
// A setting with one part fixed by the user has to clear a larger margin than a fully automatic
// one.
constexpr float kManualHeadroom = 10.0f;
constexpr int kBandZeroPoints = 2048;

struct GainAtten {
  int gain;
  int atten;
};
// The automatic choices, most sensitive first.
constexpr GainAtten g_auto_table[] = {{3, 0}, {2, 0}, {3, 1}, {2, 1}, {3, 2}, {2, 2}, {3, 3},
                                      {1, 0}, {0, 0}, {1, 1}, {0, 1}, {1, 2}, {0, 2}, {1, 3}};

// WZ50D: (upper reference level bound in dBm, gain, attenuation step).
struct LevelChoice {
  double upTo;
  int gain;
  int atten;
};
// Bounds must ascend, because Configure takes the first row whose bound is not below the reference
// level.
constexpr LevelChoice kLevels50D[] = {{-30, 3, 0}, {-25, 2, 0}, {-20, 3, 1}, {-15, 2, 1}, {-10, 3, 2},
                                      {-5, 2, 2},  {0, 3, 3},   {5, 0, 2}};

}  // namespace

const Corrections50C::RfTable& Corrections50C::Rf(int32_t band) const {
  // A band outside the model falls back to the nearest one, so the result is always a real table.
  return rf_[static_cast<size_t>(std::clamp(band, 0, static_cast<int32_t>(rf_.size()) - 1))];
}

bool Corrections50C::Configure(double temperature, const Settings& settings, const SweepInfo&) {
  referenceLevel_ = settings.referenceLevel;
  // Row 11 is never used: at or above t10 the pair is (9, 1.0).
  SelectTemperaturePair(temperature, temps_.data(), kTemperatures - 2, kTemperatures - 3);
  gain_ = settings.gain;
  if (settings.attenuation >= 0.0) {
    // Converts dB to a step by truncation: 20 dB is step 2, and 15 dB is step 1. A negative
    // setting means automatic and is carried as -1.
    atten_ = static_cast<int32_t>(settings.attenuation / 10.0);
    if (gain_ >= 0) return true;
  } else {
    atten_ = -1;
  }
  if (IsWZ50D()) {
    const double r = referenceLevel_;
    // Gain 1 with step 3 applies above the last bound of 5 dBm. A level of -22 dBm passes the rows
    // for -30 and -25 and stops at -20, giving gain 3 and step 1. Both values come from the table
    // even if only one was automatic.
    gain_ = 1;
    atten_ = 3;
    for (const LevelChoice& level : kLevels50D) {
      if (r <= level.upTo) {
        gain_ = level.gain;
        atten_ = level.atten;
        break;
      }
    }
    return true;
  }
  SolveGainAtten50C(temperature, referenceLevel_);
  // The solver leaves -1 where nothing qualified. With both automatic this ends at gain 1, step 3,
  // the last entry of g_auto_table.
  if (atten_ < 0) atten_ = 3;
  if (gain_ < 0) gain_ = 1;
  return true;
}

// Margin of one table point over the reference level, in dB. It reads only the lower row of the
// temperature pair, the same row minLocations_ is indexed by, and needs attenuation and gain
// within 0 to 3.
float Corrections50C::V(int band, int point, int atten, int gain, double ref) const {
  return Rf(band).Array(atten, gain, tempIndex_)[point] - static_cast<float>(ref);
}

// Fills in only what is still negative: both values, the attenuation for a given gain, or the gain
// for a given attenuation.
void Corrections50C::SolveGainAtten50C(double temperature, double ref) {
  const size_t t = static_cast<size_t>(tempIndex_);
  const int band3 = minLocations_[0][t];
  const int point3 = minLocations_[1][t];
  const int band0 = minLocations_[2][t];
  const int point0 = minLocations_[3][t];
  const auto at = [&](int gain, int atten) {
    // Gains 2 and 3 are judged where gain 3 is smallest, gains 0 and 1 where gain 0 is smallest.
    return gain >= 2 ? V(band3, point3, atten, gain, ref) : V(band0, point0, atten, gain, ref);
  };
  if (gain_ < 0 && atten_ < 0) {
    // Around room temperature the low levels follow a fixed ladder.
    if (temperature > 31.0 && temperature < 49.0 && ref < -19.0) {
      constexpr GainAtten kLadder[] = {{3, 0}, {2, 0}, {3, 1}, {2, 1}, {3, 2}, {2, 2}};
      constexpr double kBounds[] = {-49, -44, -39, -34, -29, -24};
      GainAtten choice{3, 3};
      for (size_t i = 0; i < std::size(kBounds); ++i) {
        // A reference level of -36 is not below -49, -44 or -39 but is below -34, so it takes gain
        // 2, step 1. Levels from -24 up to -19 keep gain 3, step 3.
        if (ref < kBounds[i]) {
          choice = kLadder[i];
          break;
        }
      }
      gain_ = choice.gain;
      atten_ = choice.atten;
      return;
    }
    for (const GainAtten& pair : g_auto_table) {
      // The first pair that clears the margin wins, so the table order decides. A value of -12
      // against a reference of -20 leaves 8 dB and qualifies.
      if (at(pair.gain, pair.atten) > kAutoHeadroom) {
        gain_ = pair.gain;
        atten_ = pair.atten;
        return;
      }
    }
    return;
  }
  if (gain_ >= 0) {
    for (int atten = 3; atten >= 1; --atten) {
      if (at(gain_, atten) > kManualHeadroom) {
        atten_ = atten;
        return;
      }
    }
    return;
  }
  // Tries the most sensitive gain first. If gain 1 fails too, gain_ stays negative and Configure
  // sets it to 1.
  if (V(band3, point3, atten_, 3, ref) > kManualHeadroom) {
    gain_ = 3;
  } else if (V(band3, point3, atten_, 2, ref) > kManualHeadroom) {
    gain_ = 2;
  } else if (V(band0, point0, atten_, 1, ref) > kManualHeadroom) {
    gain_ = 1;
  }
}

int32_t Corrections50C::GetGain(int32_t) const { return gain_; }

int32_t Corrections50C::GetAtten(int32_t) const {
  // Gains 0 and 2 report 5 dB more, except at step 3: step 2 with gain 2 gives 25, step 3 with
  // gain 2 gives 30.
  const bool halfStep = atten_ != 3 && (gain_ == 0 || gain_ == 2);
  return static_cast<uint8_t>(atten_ * 10 + (halfStep ? 5 : 0));
}

// Blends two temperature rows. Band 0 is also interpolated over log frequency, while other bands
// use a single table point.
double Corrections50C::GetRFCorrection(int32_t band, double f) const {
  const RfTable& r = Rf(band);
  const int a = std::clamp(atten_, 0, 3);
  const int g = std::clamp(gain_, 0, 3);
  const float* cold = r.Array(a, g, tempIndex_);
  const float* warm = r.Array(a, g, tempIndex_ + 1);
  const double tf = tempFraction_;
  if (r.bandIndex != 0) {
    // Truncates to the point at or below f: 59 MHz in a band starting at 20 MHz uses the 40 MHz
    // point. The inner clamp keeps the cast in range, the outer one holds frequencies beyond the
    // band at its end points.
    const int i = std::clamp(static_cast<int>(std::clamp((f - r.start) / r.step, -1.0, 1e6)), 0, r.points - 1);
    return (1.0 - tf) * cold[i] + tf * warm[i];
  }
  // These defaults select the first point alone, which is the result for any frequency below the
  // table.
  int lower = 0;
  int upper = 1;
  double w = 0.0;
  // At or below 0 Hz the logarithm has no value: the frequency lies below the
  // table, as anything under its start does.
  if (f > 0.0) {
    const double x = std::log10(f / r.start) / r.step;
    if (x >= 0.0) {
      lower = static_cast<int>(x);
      upper = lower + 1;
      w = x - lower;
      // Keeps upper inside the array; the weight of 1.0 then selects the last point alone.
      if (upper >= r.points) {
        lower = r.points - 2;
        upper = r.points - 1;
        w = 1.0;
      }
    }
  }
  return (1.0 - tf) * (w * cold[upper] + (1.0 - w) * cold[lower]) + tf * (w * warm[upper] + (1.0 - w) * warm[lower]);
}

double Corrections50C::GetIFCorrection(int32_t band, double offset) const {
  const double x = offset / kIfGridStep;
  const double whole = std::floor(x);
  // Offset 0 maps to point 191. At 100 kHz, x is 1.28, so points 192 and 193 are mixed with weight
  // 0.28. The upper limit of 382 leaves room for i + 1.
  const int i = static_cast<int>(std::clamp(whole + kIfZeroPoint, 0.0, static_cast<double>(kIfPoints - 2)));
  const double w = x - whole;
  const auto& table = if_[static_cast<size_t>(Rf(band).bandIndex)];
  const auto interp = [&](int t) {
    const auto& row = table[static_cast<size_t>(t)];
    return (1.0 - w) * row[static_cast<size_t>(i)] + w * row[static_cast<size_t>(i + 1)];
  };
  const double tf = tempFraction_;
  // The table value is subtracted: a stored 0.5 dB gives a correction of -0.5 dB.
  return -((1.0 - tf) * interp(tempIndex_) + tf * interp(tempIndex_ + 1));
}

double Corrections50C::GetSlopeCorrection(double f, double offset) const {
  int k = GridIndex(f);
  const bool lowGain = gain_ == 0 || gain_ == 1;
  // At the 20 MHz point the low gains use the polynomial of point 0.
  if (lowGain && k == 1) k = 0;
  const float u = static_cast<float>(offset / kSlopeScale);
  const float* c = slopes_.data() +
                   (static_cast<size_t>(tempIndex_) * kGridPoints + static_cast<size_t>(k)) * kSlopeCoefficients;
  const float p = c[0] + u * (c[1] + u * (c[2] + u * (c[3] + u * (c[4] + u * c[5]))));
  double result = -p;
  // The low gains' slope fades in over the first 140 MHz.
  if (lowGain && k >= 2 && k <= 6) result *= 1.0 - 0.1 * (7 - k);
  return result;
}

double Corrections50C::GetSingleCorrection(int32_t band, double center, double offset) const {
  // Band 0 is looked up at the actual frequency and takes no slope or IF part. Elsewhere the RF
  // part belongs to the patch centre, and the offset enters through the other two.
  if (Rf(band).bandIndex == 0) return GetRFCorrection(0, center + offset);
  return GetRFCorrection(band, center) + GetSlopeCorrection(center, offset) + GetIFCorrection(band, offset);
}

void Corrections50C::BuildCorrectionArray(const Settings* settings, const SweepInfo* sweep, bool) {
  const size_t perPatch = static_cast<size_t>(std::max(sweep->fftSize / 4, 0));
  // Elements the patches do not reach keep this neutral value, 0 dB or a factor of 1.
  correctionArray_.assign(sweep->patches.Size() * perPatch, settings->logScale ? 0.0 : 1.0);
  if (settings->uncorrected) return;
  size_t at = 0;
  for (const Patch& p : sweep->patches) {
    // The cast keeps the arithmetic signed, since the first bin usually lies below the centre.
    double offset = sweep->binSize * (p.startBin - static_cast<int32_t>(p.binCount / 2));
    for (uint32_t bin = 0; bin < p.binCount && at < correctionArray_.size(); ++bin, ++at) {
      correctionArray_[at] = GetSingleCorrection(p.band, p.center, offset);
      offset += sweep->binSize;
    }
  }
  // Converts only the elements written; the rest already hold a linear 1.
  if (!settings->logScale) ToLinear(correctionArray_.data(), at);
}

void Corrections50C::BuildWZTGCorrectionArray(const Settings* settings, const SweepInfo* sweep, int binsPerStep,
                                              int gain, int atten) {
  gain_ = gain;
  atten_ = atten;
  correctionArray_.assign(static_cast<size_t>(std::max(sweep->sweepLength, 0)), settings->logScale ? 0.0 : 1.0);
  if (settings->uncorrected) return;
  size_t at = 0;
  bool first = true;
  for (const Patch& p : sweep->patches) {
    for (int k = first ? sweep->firstStepSkipCount : 0; k < binsPerStep && at < correctionArray_.size(); ++k, ++at) {
      // Takes the middle of each bin across the 20 MHz: 4 bins give -7.5, -2.5, 2.5 and 7.5 MHz.
      const double offset = (k + 0.5) * 20 * kValuesMHz / binsPerStep - 10 * kValuesMHz;
      correctionArray_[at] = GetSingleCorrection(p.band, p.center, offset);
    }
    first = false;
  }
  if (!settings->logScale) ToLinear(correctionArray_.data(), at);
}

// Fills fftSize / 2 values, which stay in dB. Band 0 covers 0 to 40 MHz directly; other bands
// start 20 MHz below the first patch's centre. Without patches the array stays zero.
void Corrections50C::BuildIFCorrectionArray(const Settings*, const SweepInfo* sweep, std::vector<double>& out) {
  const int n = std::max(sweep->fftSize / 2, 0);
  out.assign(static_cast<size_t>(n), 0.0);
  if (sweep->sweepBand == 0) {
    // Element 0 lies at 0 Hz, below band 0's table.
    for (int i = 0; i < n; ++i) out[static_cast<size_t>(i)] = GetRFCorrection(0, 40 * kValuesMHz / n * i);
    return;
  }
  if (sweep->patches.Empty()) return;
  const Patch& p = sweep->patches[0];
  // Depends only on the patch centre, so it is computed once outside the loop.
  const double rf = GetRFCorrection(p.band, p.center);
  for (int i = 0; i < n; ++i) {
    const double o = -20 * kValuesMHz + i * sweep->binSize;
    out[static_cast<size_t>(i)] = rf + GetSlopeCorrection(p.center, o) + GetIFCorrection(p.band, o);
  }
}

void Corrections50C::BuildBandZeroCorrectionArray(std::vector<double>& out, double f) const {
  out.assign(kBandZeroPoints, GetRFCorrection(0, f));
}

}  // namespace wz
