/*
 * Designs the audio engine's filters with IPP and runs them over its blocks in place. Both
 * low-passes share one double-precision design, narrowed to float for the filter state; the
 * high-pass is designed in double too, but keeps its state in a buffer of its own. IPP holds each
 * filter's history in that state, so consecutive blocks join without a seam.
 */
#include "kq/engines/audio/audio_filters.h"

#include <new>
#include <vector>

namespace kq {
namespace {

constexpr int kHighpassOrder = 1;
constexpr double kHighpassRippleDb = 0.2;

std::vector<Ipp64f> LowpassTaps(double rFreq, int taps) {
  // The audio export stores the cut-offs as given, unclamped; one outside
  // the design's range leaves zero taps, that is silence, never garbage.
  std::vector<Ipp64f> design(static_cast<size_t>(taps), 0.0);
  ippsFIRGenLowpass_64f(rFreq, design.data(), taps, ippWinBlackman, ippTrue);
  return design;
}

}  // namespace

ComplexLowpass::ComplexLowpass(double rFreq, int taps) {
  const std::vector<Ipp64f> design = LowpassTaps(rFreq, taps);
  std::vector<Ipp32fc> complexTaps(design.size());
  for (size_t i = 0; i < design.size(); ++i) complexTaps[i] = {static_cast<float>(design[i]), 0.0f};
  if (ippsFIRInitAlloc_32fc(&state_, complexTaps.data(), taps, nullptr) != ippStsNoErr) throw std::bad_alloc();
}

ComplexLowpass::~ComplexLowpass() { ippsFIRFree_32fc(state_); }

// The const covers only the pointer: each call still advances the history held in the state.
void ComplexLowpass::Filter_I(Ipp32fc* samples, int n) const { ippsFIR_32fc(samples, samples, n, state_); }

RealLowpass::RealLowpass(double rFreq, int taps) {
  const std::vector<Ipp64f> design = LowpassTaps(rFreq, taps);
  const std::vector<Ipp32f> floatTaps(design.begin(), design.end());
  if (ippsFIRInitAlloc_32f(&state_, floatTaps.data(), taps, nullptr) != ippStsNoErr) throw std::bad_alloc();
}

RealLowpass::~RealLowpass() { ippsFIRFree_32f(state_); }

void RealLowpass::Filter_I(Ipp32f* samples, int n) const { ippsFIR_32f(samples, samples, n, state_); }

namespace {

int IIRStateBytes() {
  int bytes = 0;
  ippsIIRGetStateSize_32f(kHighpassOrder, &bytes);
  return bytes;
}

}  // namespace

// state_ points into stateBuffer_, so the buffer is sized first and nothing is freed separately.
FirstOrderHighpass::FirstOrderHighpass(double rFreq) : stateBuffer_(IIRStateBytes()) {
  // A design refused leaves b = 0 over a0 = 1: silence.
  Ipp64f design[2 * kHighpassOrder + 2] = {0.0, 0.0, 1.0, 0.0};
  // For order 1 the array holds b0, b1, a0, a1.
  ippsIIRGenHighpass_64f(rFreq, kHighpassRippleDb, kHighpassOrder, design, ippChebyshev1);
  Ipp32f taps[2 * kHighpassOrder + 2];
  for (int i = 0; i < 2 * kHighpassOrder + 2; ++i) taps[i] = static_cast<Ipp32f>(design[i]);
  if (ippsIIRInit_32f(&state_, taps, kHighpassOrder, nullptr, stateBuffer_.get()) != ippStsNoErr) {
    throw std::bad_alloc();
  }
}

void FirstOrderHighpass::Filter_I(Ipp32f* samples, int n) const { ippsIIR_32f_I(samples, n, state_); }

}  // namespace kq
