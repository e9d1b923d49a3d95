/*
 * Turns a span, a point count and a step into the numbers a tracking-generator sweep runs on. The
 * span alone picks the free-running or on-demand settings, and the FFT and video processor are
 * built from those. For free-running sweeps, the start's place on a 200 kHz grid decides the LO
 * direction, index range and points per index. Nothing is kept between calls.
 */
#include "kq/engines/tg_sweep/tg_sweep_plan.h"

#include <array>
#include <cmath>
#include <cstdlib>

#include "instrument/tg/tg_step_choice.h"

namespace kq {
namespace {

constexpr std::array<double, 20> kSteps = {10,     20,     50,     100,     200,     500,     1000,
                                           2000,   5000,   10000,  20000,   50000,   100000,  200000,
                                           500000, 1e6,    2e6,    5e6,     10e6,    20e6};
constexpr double kGridHz = 200e3;
constexpr double kHalfGridHz = 100e3;
// Above this step the generator starts mid-way in a 100 kHz cell.
constexpr double kCellStartStep = 800e3;
// The 'G' points-per-step value that tells the unit a point spans several
// grid steps (q then counts 100 kHz units per point).
constexpr int kWideStepCode = 217;
constexpr double kFreeRunningRbw = 20e3;
constexpr double kOnDemandRbw = 100.0;
constexpr int kFreeRunningVideoBlock = 512;

}  // namespace

TgSpectrumPlan PlanTgSpectrum(double span) {
  TgSpectrumPlan plan;
  // A span of exactly 101 kHz still goes on demand.
  plan.freeRunning = span > kTgSlowSpanLimit;
  plan.rbw = plan.freeRunning ? kFreeRunningRbw : kOnDemandRbw;
  plan.videoRatio = plan.freeRunning ? 2.0 : 1.0;
  plan.skip256 = plan.freeRunning;
  return plan;
}

// An on-demand block covers the FFT and a further 256 samples, in whole
// 512-sample units.
int TgSpectrumPlan::VideoBlock(int fftSize) const {
  // An FFT of 1024 gives 1791 / 512 = 3 units, so 1536 samples.
  return freeRunning ? kFreeRunningVideoBlock : (fftSize + 767) / 512 * 512;
}

double ChooseTgStep(double span, int points) { return instrument::tg::ChooseNearestStep(kSteps, span, points); }

TgFastPlan PlanTgFastSweep(double startFreq, double stopFreq, double step, int points,
                           double timebaseCorrection) {
  TgFastPlan plan;
  // With a 1 MHz step, a 1.23 MHz start becomes 1.25 MHz; the timebase factor applies only to the
  // smaller steps.
  plan.f0 = step > kCellStartStep ? std::floor(startFreq / kHalfGridHz) * kHalfGridHz + 50e3
                                  : startFreq * timebaseCorrection;
  const double u = plan.f0 / kHalfGridHz;
  const double v = std::floor(u);
  const bool odd = std::fmod(v, 2.0) != 0.0;
  // An odd 100 kHz cell is the upper half of a 200 kHz one, and there the indices run upwards: 1.3
  // MHz to 10 MHz gives 7 to 50.
  if (odd) {
    plan.first = static_cast<int>(std::floor(plan.f0 / kGridHz + 0.5));
    plan.second = static_cast<int>(std::ceil(stopFreq / kGridHz - 0.5));
    if (plan.second < plan.first) plan.second = plan.first + 1;
  } else {
    // Downwards: from the higher index to the lower.
    plan.second = static_cast<int>(std::floor(plan.f0 / kGridHz));
    plan.first = static_cast<int>(std::ceil(stopFreq / kGridHz - 1.0));
    if (plan.first <= plan.second) plan.first = plan.second + 1;
  }
  plan.p = static_cast<int>(std::trunc(kGridHz / step));
  plan.q = static_cast<int>(std::trunc((u - v) * kHalfGridHz / step));
  // Only the odd branch can get here, as the even one keeps first above second. One LO index then
  // serves the whole sweep.
  if (plan.first == plan.second) {
    plan.p = 1;
    plan.q = points - 1;
  } else if (plan.p == 0) {
    // Steps above 200 kHz truncate p to 0. The indices are worked out again, replacing any
    // downward order; a 500 kHz step gives q = 5.
    plan.p = kWideStepCode;
    plan.q = static_cast<int>(std::floor(step / kHalfGridHz + 0.5));
    plan.first = static_cast<int>(std::floor(plan.f0 / kGridHz + 0.5));
    plan.second = static_cast<int>(std::ceil(stopFreq / kGridHz - 0.5)) + (odd ? 1 : 0);
  } else {
    // From 1.3 to 10 MHz in 20 kHz steps with 436 points: 10 * 44 - 0 + 1 - 436 = 5.
    plan.surplus = plan.p * (std::abs(plan.second - plan.first) + 1) - plan.q + 1 - points;
  }
  return plan;
}

SweepTransforms MakeTgTransforms(const TgSpectrumPlan& plan, int procUnits) {
  SweepTransforms made;
  made.fft = std::make_unique<FFT>(plan.rbw, 1, kSampleRateHz, procUnits, false, false);
  // The FFT must exist first, since its size sets the video block.
  made.video = std::make_unique<VideoProc>(made.fft.get(), 1, plan.videoRatio, plan.VideoBlock(made.fft->fftSize),
                                           plan.skip256);
  return made;
}

}  // namespace kq
