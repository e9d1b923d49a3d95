#include "kq/arm/engines/shared/vt_ipps.h"

#include <algorithm>
#include <cmath>

#include "dsp/arithmetic.h"
#include "dsp/complex.h"
#include "dsp/copy.h"
#include "dsp/statistics.h"
#include "dsp/types.h"

// Where the signal-processing library computes exactly what a primitive
// promises (same operation, same precision, same NaN rule), the primitive
// runs on its vectorised kernel; the rest are plain loops.

namespace kqarm {
namespace {

constexpr float kIppsPi = 3.1415927f;
constexpr float kIppsTwoPi = 6.2831855f;
constexpr float kFourPi = 12.566371f;

// std::complex<float> and the library's complex type share one layout.
const Cplx32f* AsDsp(const Complex32* p) { return reinterpret_cast<const Cplx32f*>(p); }
Cplx32f* AsDsp(Complex32* p) { return reinterpret_cast<Cplx32f*>(p); }

// Products are formed a chunk at a time in a local buffer, so that a
// destination equal to a source still has its operands at hand when an
// element needs the careful product.
constexpr int kProductChunk = 128;

}  // namespace

float sincN(float x) {
  if (x == 0.0f) {
    return 1.0f;
  }
  const float angle = kIppsPi * x;
  return static_cast<float>(std::sin(static_cast<double>(angle))) / angle;
}

void VTippsConj_32fc(const Complex32* src, Complex32* dst, int len) {
  DSP::Conj_32fc(AsDsp(src), AsDsp(dst), len);
}

// The textbook product (ac - bd, ad + bc) is what C99 asks for whenever it
// is not NaN in both parts; that happens only when an operand is infinite or
// NaN (an infinity times a zero), and there C99 recovers the infinity the
// textbook form loses. std::complex's product does that recovery, at the cost
// of a branch that keeps the loop from vectorising, so it runs only there.
void VTippsMul_32fc(const Complex32* src1, const Complex32* src2, Complex32* dst, int len) {
  Cplx32f chunk[kProductChunk];  // each element written before it is read
  for (int start = 0; start < len; start += kProductChunk) {
    const int count = std::min(kProductChunk, len - start);
    DSP::Mul_32fc(AsDsp(src1 + start), AsDsp(src2 + start), chunk, count);
    for (int i = 0; i < count; ++i) {
      if (std::isnan(chunk[i].re) && std::isnan(chunk[i].im)) {
        const Complex32 careful = src1[start + i] * src2[start + i];
        chunk[i] = {careful.real(), careful.imag()};
      }
    }
    DSP::Copy_32fc(chunk, AsDsp(dst + start), count);
  }
}

// The window's cosines take float arguments (the constants as floats), as the
// taps of the reference design did; the sum is kept in double so that long
// filters normalise accurately.
void VTippsFIRGenLowpass_32f(float rFreq, float* taps, int len) {
  if (len < 1) {
    return;
  }
  const float half = static_cast<float>(len) / 2.0f;
  const float length = static_cast<float>(len);
  double sum = 0.0;
  for (int i = 0; i < len; ++i) {
    const float t = static_cast<float>(i) - half + 0.5f;
    const float window = static_cast<float>(0.42 + 0.5 * std::cos(static_cast<double>(kIppsTwoPi * t / length)) +
                                            0.08 * std::cos(static_cast<double>(kFourPi * t / length)));
    const float tap = sincN(2.0f * rFreq * t) * window;
    taps[i] = tap;
    sum += tap;
  }
  for (int i = 0; i < len; ++i) {
    taps[i] = static_cast<float>(taps[i] / sum);
  }
}

void VTippsPowerSpectr_32fc(const Complex32* src, float* dst, int len) {
  DSP::PowerSpectrum_32fc(AsDsp(src), dst, len);
}

void VTippsLn_32f(const float* src, float* dst, int len) {
  for (int i = 0; i < len; ++i) {
    dst[i] = static_cast<float>(std::log(static_cast<double>(src[i])));
  }
}

void VTippsExp_32f(const float* src, float* dst, int len) {
  for (int i = 0; i < len; ++i) {
    dst[i] = static_cast<float>(std::exp(static_cast<double>(src[i])));
  }
}

void VTippsMulC_32f(const float* src, float val, float* dst, int len) { DSP::MulC_32f(src, val, dst, len); }

void VTippsMagnitude_32fc(const Complex32* src, float* dst, int len) {
  DSP::Magnitude_32fc(AsDsp(src), dst, len);
}

void VTippsAdd_32f(const float* src1, const float* src2, float* dst, int len) {
  DSP::Add_32f(src1, src2, dst, len);
}

void VTippsSub_32f(const float* src1, const float* src2, float* dst, int len) {
  for (int i = 0; i < len; ++i) {
    dst[i] = src2[i] - src1[i];
  }
}

// The library's selection is "src2 when the comparison holds, else src1", so
// a NaN on either side (every comparison false) gives src1, as promised.
void VTippsMinEvery_32f(const float* src1, const float* src2, float* dst, int len) {
  DSP::MinEvery_32f(src1, src2, dst, len);
}

void VTippsMaxEvery_32f(const float* src1, const float* src2, float* dst, int len) {
  DSP::MaxEvery_32f(src1, src2, dst, len);
}

void VTippsZero_32f(float* dst, int len) { DSP::Zero_32f(dst, len); }

void VTippsSqr_32f(const float* src, float* dst, int len) { DSP::Sqr_32f(src, dst, len); }

void VTippsSet_32f(float val, float* dst, int len) { DSP::Set_32f(val, dst, len); }

// Moves rather than copies: a copy onto itself must leave the data alone.
void VTippsCopy_32f(const float* src, float* dst, int len) { DSP::Move_32f(src, dst, len); }

void VTippsAddC_32f(const float* src, float val, float* dst, int len) { DSP::AddC_32f(src, val, dst, len); }

void VTippsCopy_32fc(const Complex32* src, Complex32* dst, int len) {
  DSP::Move_32fc(AsDsp(src), AsDsp(dst), len);
}

}  // namespace kqarm
