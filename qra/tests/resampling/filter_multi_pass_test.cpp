// The interpolation cascade of every plan row: a tone comes out at the
// level's scale with its images at least 60 dB down, an impulse peaks exactly
// at the plan's delay, and the stream is the same however it is cut.

#include "qra/core/resampling/filter_multi_pass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "qra/core/resampling/resample_state.h"

namespace qra_test {
namespace {

using Complex = std::complex<double>;

// A client rate in every interpolating row of both tables: the upper end of
// its interval. (The pass-through rows only scale: see the last test.)
struct PlanCase {
  double rate;
  bool lowFreqMode;
};

std::vector<PlanCase> InterpolatingRows() {
  std::vector<PlanCase> cases;
  for (double rate = 22e6; rate > 13e3; rate = rate == 22e6 ? 12.5e6 : rate / 2) {
    cases.push_back({rate, false});
  }
  cases.push_back({25.9e6, true});
  cases.push_back({17e6, true});
  for (int j = 0; j < 10; ++j) {
    cases.push_back({34e6 / (3 << j), true});
    cases.push_back({8.5e6 / (1 << j), true});
  }
  return cases;
}

class CascadeTest : public ::testing::TestWithParam<PlanCase> {
 protected:
  qra::ResampleState Plan() const { return qra::GetResampleState(GetParam().rate, GetParam().lowFreqMode); }
};

std::vector<Cplx32f> MultiPassTone(int n, double cyclesPerSample, double amplitude) {
  std::vector<Cplx32f> x(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) {
    const Complex v = std::polar(amplitude, 2.0 * std::numbers::pi * cyclesPerSample * k);
    x[k] = {static_cast<float>(v.real()), static_cast<float>(v.imag())};
  }
  return x;
}

TEST_P(CascadeTest, ToneAtTheScaleWithImagesBelowMinus60dBc) {
  const qra::ResampleState plan = Plan();
  const int ratio = plan.ResampleRatio();
  ASSERT_GT(ratio, 1);
  qra::FilterMultiPass cascade;
  cascade.SetResampleState(plan);
  // Long enough for the cascade to settle (twice its delay) and then to
  // measure over 2^15 output samples.
  const int n = (2 * plan.delay + 32768) / ratio + 8;
  const double scale = 0.7;
  for (const double cycles : {0.3, -0.17}) {  // of the client rate
    SCOPED_TRACE(testing::Message() << "tone at " << cycles << " of the client rate");
    std::vector<Cplx32f> in = MultiPassTone(n, cycles, 0.5);
    std::vector<Cplx32f> out(static_cast<size_t>(plan.OutputSizeFromInputSize(n)));
    // Another stream before it: SetResampleState restarts the stages.
    cascade.SetResampleState(plan);
    cascade.Work(in.data(), out.data(), n, scale);

    const double perOutput = cycles / ratio;
    const size_t first = 2 * static_cast<size_t>(plan.delay) + static_cast<size_t>(ratio);
    Complex fit = 0.0;
    for (size_t k = first; k < out.size(); ++k) {
      fit += Complex(out[k].re, out[k].im) * std::polar(1.0, -2.0 * std::numbers::pi * perOutput * static_cast<double>(k));
    }
    fit /= static_cast<double>(out.size() - first);
    double residual = 0.0;
    for (size_t k = first; k < out.size(); ++k) {
      residual += std::norm(Complex(out[k].re, out[k].im) -
                            fit * std::polar(1.0, 2.0 * std::numbers::pi * perOutput * static_cast<double>(k)));
    }
    residual /= static_cast<double>(out.size() - first);
    EXPECT_NEAR(20.0 * std::log10(std::abs(fit) / (0.5 * scale)), 0.0, 0.01);
    EXPECT_LT(10.0 * std::log10(residual / std::norm(fit)), -60.0);
  }
}

TEST_P(CascadeTest, ImpulsePeaksAtTheDelayAndBlocksCutAnywhereGiveTheSameStream) {
  const qra::ResampleState plan = Plan();
  const int ratio = plan.ResampleRatio();
  const int n = 2 * plan.delay / ratio + 40;
  std::vector<Cplx32f> impulse(static_cast<size_t>(n), Cplx32f{0, 0});
  impulse[0] = {1, 0};
  std::vector<Cplx32f> whole(static_cast<size_t>(n) * ratio);
  qra::FilterMultiPass cascade;
  cascade.SetResampleState(plan);
  std::vector<Cplx32f> in = impulse;
  cascade.Work(in.data(), whole.data(), n, 1.0);
  // Every stage is symmetric about its own delay, so the cascade's response
  // is symmetric about the plan's: its centre of mass lies there. (Its peak is
  // too flat at high ratios for the largest sample to mark it.)
  double sum = 0.0, moment = 0.0;
  for (size_t k = 0; k < whole.size(); ++k) {
    sum += whole[k].re;
    moment += whole[k].re * static_cast<double>(k);
  }
  EXPECT_NEAR(sum, ratio, 1e-3 * ratio);
  EXPECT_NEAR(moment / sum, plan.delay, 0.01);

  // The same input in blocks of 1, 3 and 7 samples.
  cascade.SetResampleState(plan);
  std::vector<Cplx32f> pieces(whole.size());
  for (int start = 0, i = 0; start < n; ++i) {
    const int size = std::min(n - start, (i % 3 == 0) ? 1 : (i % 3 == 1) ? 3 : 7);
    std::vector<Cplx32f> block(impulse.begin() + start, impulse.begin() + start + size);
    cascade.Work(block.data(), pieces.data() + static_cast<size_t>(start) * ratio, size, 1.0);
    start += size;
  }
  for (size_t k = 0; k < whole.size(); ++k) {
    ASSERT_EQ(pieces[k].re, whole[k].re) << k;
    ASSERT_EQ(pieces[k].im, whole[k].im) << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, CascadeTest, ::testing::ValuesIn(InterpolatingRows()), [](const auto& info) {
  return std::string(info.param.lowFreqMode ? "low_" : "normal_") + std::to_string(static_cast<long long>(info.param.rate));
});

TEST(FilterMultiPassTest, WithoutStagesTheOutputIsTheScaledInput) {
  qra::FilterMultiPass cascade;  // new: no stages, 50e6 in and out
  EXPECT_EQ(cascade.GetResampleState().outputRate, 50e6);
  std::vector<Cplx32f> in = MultiPassTone(100, 0.1, 1.0);
  const std::vector<Cplx32f> original = in;
  std::vector<Cplx32f> out(in.size());
  cascade.Work(in.data(), out.data(), 100, 0.25);
  for (size_t k = 0; k < in.size(); ++k) {
    EXPECT_EQ(out[k].re, original[k].re * 0.25f);
    EXPECT_EQ(out[k].im, original[k].im * 0.25f);
  }
}

}  // namespace
}  // namespace qra_test
