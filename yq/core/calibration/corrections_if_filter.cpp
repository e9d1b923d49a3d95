#include "yq/core/calibration/corrections_if_filter.h"

#include "platform/assert/always_assert.h"

namespace yq {

bool DesignFirIFFT(const float* powerRatio, const float* phase, const float* ampDb, int points, Cplx32f* taps) {
  // The DC bin reads the slope of the first two points.
  ALWAYS_ASSERT("yq_if_filter", points >= 2);
  IFFilter::Design(powerRatio, phase, ampDb, points, instrument::IFBinAmplitude::kDivide, taps);
  // The prototype has energy in every bin, so a negative square root or a
  // division by zero in any bin reaches the taps as values that are not finite.
  if (IFFilter::AllFinite(taps)) return true;
  IFFilter::PassThrough(taps);
  return false;
}

std::vector<Cplx32f> GenerateFirIFFT(const float* powerRatio, const float* phase, const float* ampDb,
                                     int points) {
  std::vector<Cplx32f> taps(IFFilter::kTaps);
  DesignFirIFFT(powerRatio, phase, ampDb, points, taps.data());
  return taps;
}

void ScaleFirFilterCoefficients(Cplx32f* taps) { IFFilter::ScaleToCentre(taps); }

Cplx32f CalculateFirFilterGain(const Cplx32f* taps) { return IFFilter::Sum(taps); }

}  // namespace yq
