#include "dsp/join_halves.h"

#include <gtest/gtest.h>

#include <complex>
#include <vector>

namespace {

using C = std::complex<double>;

C ToDouble(Cplx32f x) { return {x.re, x.im}; }

// Both joins against the formula in double, over lengths that cover the
// vector body and every tail. The mirrored join reads its sources downwards
// from their last entry: a wrong direction, offset or sign is of the order
// of the values themselves.
TEST(JoinHalvesTest, EqualsTheFormulaInDoubleUpwardsAndMirrored) {
  constexpr int kSize = 40;
  std::vector<Cplx32f> e(kSize), o(kSize), w(kSize);
  for (int k = 0; k < kSize; ++k) {
    e[static_cast<size_t>(k)] = {0.5f + 0.01f * k, -0.3f + 0.02f * k};
    o[static_cast<size_t>(k)] = {-0.7f + 0.03f * k, 0.2f - 0.015f * k};
    w[static_cast<size_t>(k)] = {static_cast<float>(std::cos(0.1 * k)), static_cast<float>(-std::sin(0.1 * k))};
  }
  for (int len = 1; len <= kSize; ++len) {
    std::vector<Cplx32f> up(static_cast<size_t>(len)), mirrored(static_cast<size_t>(len));
    DSP::JoinHalves_32fc(e.data(), o.data(), w.data(), up.data(), len);
    const size_t top = static_cast<size_t>(len - 1);
    DSP::JoinHalvesMirrored_32fc(e.data() + top, o.data() + top, w.data() + top, mirrored.data(), len);
    for (int i = 0; i < len; ++i) {
      const size_t k = static_cast<size_t>(i);
      const C expectedUp = ToDouble(e[k]) + ToDouble(w[k]) * ToDouble(o[k]);
      const size_t m = top - k;
      const C expectedMirrored = std::conj(ToDouble(e[m]) - ToDouble(w[m]) * ToDouble(o[m]));
      EXPECT_LT(std::abs(ToDouble(up[k]) - expectedUp), 1e-6) << "len " << len << " bin " << i;
      EXPECT_LT(std::abs(ToDouble(mirrored[k]) - expectedMirrored), 1e-6) << "len " << len << " bin " << i;
    }
  }
}

}  // namespace
