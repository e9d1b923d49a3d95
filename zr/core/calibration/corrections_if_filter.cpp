#include "zr/core/calibration/corrections_if_filter.h"

#include <algorithm>
#include <cmath>

#include "zr/core/calibration/cal_data.h"
#include "zr/core/calibration/corrections.h"
#include "instrument/calibration/if_correction_fir.h"

namespace zr {

namespace {

using Filter = instrument::IFCorrectionFir<Corrections::kIFTaps>;
constexpr int kTaps = Filter::kTaps;
constexpr int kCentre = Filter::kCentre;
// The hardware filter holds the outer taps in 16 bits against 18 for the
// three centre taps; keeping them under a quarter of the centre keeps them in
// range, the gain making up the difference.
constexpr float kOuterTapLimit = 0.25f;

int ValidPoints(int step, bool shortTable) {
  constexpr int kShortTablePoints = 15;
  return step > 4 && shortTable ? kShortTablePoints : IFPointsUsed(step);
}

}  // namespace

std::vector<Cplx32f> generateFirIFFT(const float* mag, const float* phase, const float* gainDb, int n) {
  std::vector<Cplx32f> taps(kTaps);
  Filter::Design(mag, phase, gainDb, std::clamp(n, 1, kIFPoints), instrument::IFBinAmplitude::kApply, taps.data());
  return taps;
}

void scaleFirFilterCoefficients(Cplx32f* taps) { Filter::ScaleToCentre(taps); }

Cplx32f calculateFirFilterGain(const Cplx32f* taps) { return Filter::Sum(taps); }

void Corrections::GetIFCorrections(int step, Cplx32f* taps, bool shortTable, double& gainDb) const {
  step = ClampStep(step);
  float mag[kIFPoints];
  float phase[kIFPoints];
  float gain[kIFPoints];
  for (int k = 0; k < kIFPoints; ++k) {
    if (isZR90_) {
      mag[k] = Interpolate([&](int t) { return zr90_->ifMagnitude[t][step][k]; });
      phase[k] = Interpolate([&](int t) { return zr90_->ifPhase[t][step][k]; });
      gain[k] = Interpolate([&](int t) { return zr90_->ifGain[t][step][k]; });
    } else {
      mag[k] = Interpolate([&](int t) { return zr80_->ifMagnitude[t][step][k]; });
      phase[k] = Interpolate([&](int t) { return zr80_->ifPhase[t][step][k]; });
      gain[k] = Interpolate([&](int t) { return zr80_->ifGain[t][step][k]; });
    }
  }

  std::vector<Cplx32f> designed = generateFirIFFT(mag, phase, gain, ValidPoints(step, shortTable));
  scaleFirFilterCoefficients(designed.data());
  const Cplx32f sum = calculateFirFilterGain(designed.data());
  gainDb = -20.0 * std::log10(std::sqrt(sum.re * sum.re + sum.im * sum.im));
  std::copy(designed.begin(), designed.end(), taps);

  float peak = 0.0f;
  for (int i = 0; i < kTaps; ++i) {
    if (i >= kCentre - 1 && i <= kCentre + 1) continue;
    peak = std::max({peak, std::fabs(taps[i].re), std::fabs(taps[i].im)});
  }
  if (peak > kOuterTapLimit) {
    const float scale = kOuterTapLimit / peak;
    gainDb += 20.0 * std::log10(1.0 / scale);
    for (int i = 0; i < kTaps; ++i) taps[i] = {taps[i].re * scale, taps[i].im * scale};
  }

  // A blank or damaged step (NaN points, a zero magnitude or centre tap) would
  // send NaN or infinite taps to the hardware; it gets the pass-through filter.
  if (!Filter::AllFinite(taps) || !std::isfinite(gainDb)) {
    Filter::PassThrough(taps);
    gainDb = 0.0;
  }
}

}  // namespace zr
