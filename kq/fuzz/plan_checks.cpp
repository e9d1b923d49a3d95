#include "kq/fuzz/plan_checks.h"

#include <algorithm>
#include <cmath>

#include "instrument/base/plan_limits.h"
#include "kq/core/calibration/corrections.h"
#include "kq/core/calibration/device_corr.h"
#include "kq/core/model/sampling.h"
#include "kq/engines/sweep_plan.h"
#include "kq/core/settings/settings.h"
#include "kq/core/transport/adf_tuner.h"
#include "kq/engines/broadband_sweep/broadband_sweep_plan.h"
#include "kq/engines/fast_sweep/fast_sweep_plan.h"
#include "kq/engines/midrange_sweep/midrange_sweep_plan.h"
#include "kq/engines/realtime/realtime_image_plan.h"
#include "kq/engines/shared/rbw_fft.h"
#include "kq/engines/shared/realtime_fft.h"
#include "kq/engines/slow_sweep/slow_sweep_plan.h"
#include "platform/assert/always_assert.h"

namespace kq_fuzz {
namespace {

constexpr const char* kSource = "kq_plans";
// What the device's set-up admits (kq_device_configure.cpp).
constexpr double kLowestUsableTimebaseRatio = 0.5;
constexpr double kHighestUsableTimebaseRatio = 2.0;
constexpr double kRealTimeMinRbw = 100.0;
constexpr double kRealTimeMaxRbw = 10e3;
constexpr double kRealTimeMinSpan = 1e3;
constexpr double kRealTimeMaxSpan = 250e3;
// The RBWs a plan builds in milliseconds (and an input of zeros asks for the
// widest): narrower ones build and measure transforms of up to a million
// points, seconds an input, and only their sizes differ.
constexpr double kWidestRBW = 6e6;
constexpr double kNarrowestFuzzedRBW = 1e3;
// Bins of a trace whose corrections are checked: the ends and a few between.
constexpr int kCheckedBins = 5;

// A finite value: within the range (as a client would ask) or, when `wild`,
// any finite pattern (as a careless client might).
double Value(platform_fuzz::SettingsTail& in, bool wild, double low, double high, bool logScale) {
  if (wild) {
    const double v = in.AnyDouble();
    return std::isfinite(v) ? v : 0.0;
  }
  return logScale ? in.LogBetween(low, high) : in.Between(low, high);
}

// The settings as a client's exports leave them; the setters refuse what
// they refuse and the last accepted value stays.
kq::Settings MakeSettings(kqDeviceType type, platform_fuzz::SettingsTail& in, bool wild) {
  kq::Settings s;
  s.SetDeviceType(type);
  static_cast<void>(s.SetAcquisition(in.Byte() % 3, in.Byte() % 5));
  const double center = Value(in, wild, 0.0, s.maxFreq, false);
  static_cast<void>(s.SetCenterSpan(center, Value(in, wild, 1.0, s.maxFreq, true)));
  static_cast<void>(s.SetLevel(Value(in, wild, -100.0, 30.0, false)));
  static_cast<void>(s.SetGainAtten(static_cast<int8_t>(in.Byte()) % 5, static_cast<int8_t>(in.Byte()) % 4,
                                   in.Flag()));
  const double rbw = in.LogBetween(kWidestRBW, kNarrowestFuzzedRBW);
  static_cast<void>(s.SetSweepCoupling(rbw, Value(in, wild, 0.1, rbw, true), in.Flag()));
  static_cast<void>(s.SetRBWShape(1 + in.Byte() % 2));
  static_cast<void>(s.SetVideoProcUnits(in.Byte() % 4));
  static_cast<void>(s.SetRealTime(Value(in, wild, 10.0, 200.0, false), 4 + in.Byte() % 27));
  static_cast<void>(s.SetRealTimeOverlap(Value(in, wild, 0.125, 10.0, true)));
  return s;
}

void CheckCorrection(double db) { ALWAYS_ASSERT(kSource, std::isfinite(db)); }

// The bins of a trace of `length` points whose corrections are checked.
template <typename Check>
void ForCheckedBins(int length, Check check) {
  if (length <= 0) return;
  for (int k = 0; k < kCheckedBins; ++k) check(static_cast<int>(static_cast<long long>(length - 1) * k / (kCheckedBins - 1)));
}

void CheckFast(kq::Corrections& corrections, const kq::Settings& s, int fftSize) {
  const kq::FastSweepPlan grid =
      kq::PlanFastSweep(corrections.ActualToNativeFreq(s.startFreq), corrections.ActualToNativeFreq(s.stopFreq),
                              corrections.ActualToNativeFreq(s.span), s.reject);
  ALWAYS_ASSERT(kSource, !grid.segments.empty() && grid.StoreBuffers() > 0);
  for (const kq::FastSweepPlan::Segment& segment : grid.segments) ALWAYS_ASSERT(kSource, segment.steps >= 0);
  const kq::FastBinPlan bins = kq::PlanFastBins(fftSize, s, corrections, grid.startIndex);
  ALWAYS_ASSERT(kSource, bins.binSize > 0.0 && std::isfinite(bins.startFreq));
  ALWAYS_ASSERT(kSource, bins.sweepLength >= 0 && bins.sweepLength <= instrument::kMaxPlanPoints);
  ForCheckedBins(bins.sweepLength, [&](int i) {
    double primary = 0.0;
    double image = 0.0;
    bins.CorrectionsAt(corrections, std::max(s.attenIndex, 0), std::max(s.gainIndex, 0), i, &primary, &image);
    CheckCorrection(primary);
    CheckCorrection(image);
  });
}

void CheckMidrange(kq::Corrections& corrections, const kq::Settings& s, int fftSize) {
  kq::MidrangeSweepPlan plan;
  // The engine asserts that the plan fits: the device's choice of engine and
  // the plan bound must have made sure of it.
  ALWAYS_ASSERT(kSource, kq::PlanMidrangeSweep(fftSize, kq::kSampleRateHz, corrections.ActualToNativeFreq(s.startFreq),
                                              corrections.ActualToNativeFreq(s.stopFreq), s.reject, &plan));
  ALWAYS_ASSERT(kSource, plan.loops >= 1 && plan.loops <= kq::MidrangeSweepPlan::kMaxLoops && plan.binWidth > 0.0);
  const double binSize = corrections.NativeToActualFreq(plan.binWidth);
  const double points = std::floor(s.span / binSize + 0.5);
  ALWAYS_ASSERT(kSource, points >= 0.0 && points <= static_cast<double>(instrument::kMaxPlanPoints));
}

void CheckSlow(kq::Corrections& corrections, const kq::Settings& s, int fftSize, bool kq30) {
  kq::ADF_Tuner synth;
  synth.SetKQ30(kq30);
  const kq::SlowSweepPlan plan = kq::PlanSlowSweep(s, corrections, synth, fftSize);
  ALWAYS_ASSERT(kSource, plan.sweepLength >= 0 && plan.sweepLength <= fftSize);
  ALWAYS_ASSERT(kSource, plan.binOffset >= 0 && plan.binOffset + plan.sweepLength <= fftSize);
  ForCheckedBins(plan.sweepLength, [&](int i) {
    for (const kq::SlowSweepPlan::Pass* pass : {&plan.primary, &plan.secondary}) {
      CheckCorrection(plan.CorrectionAt(corrections, *pass, i, std::max(s.attenIndex, 0), std::max(s.gainIndex, 0)));
    }
  });
}

void CheckBroadband(const kq::Settings& s, kqDeviceType type) {
  const kq::BroadbandSweepPlan plan = kq::PlanBroadbandSweep(s.startFreq, s.stopFreq, type);
  ALWAYS_ASSERT(kSource, plan.segments >= 1 && plan.segments <= kq::BroadbandSweepPlan::kMaxSegments);
  ALWAYS_ASSERT(kSource, plan.SweepLength() >= 1 && plan.SweepLength() <= instrument::kMaxPlanPoints);
}

// As the device's sweep set-up: the engine the settings choose, its RBW, the
// plan bound, the video plan, then the engine's own plan.
void CheckSweep(kq::Corrections& corrections, kq::Settings s, kqDeviceType type) {
  const kq::SweepChoice choice = kq::ChooseSweepEngine(s, type);
  if (choice.kind == kq::EngineKind::kBroadband) {
    CheckBroadband(s, type);
    return;
  }
  s.rbw = choice.rbw;
  const bool fast = choice.kind == kq::EngineKind::kFast;
  const kq::FFT fft(s.rbw, s.rbwShape, kq::kSampleRateHz, s.procUnits, false, fast);
  const kq::VideoPlan video = kq::PlanVideo(choice.kind, s.rbw, s.vbw, fft.fftSize);
  if (!kq::SweepPlanFits(s, choice.kind, fft.fftSize, video.blockLength)) return;
  // A VBW above the engine's RBW averages no frames (ratio 0): the video
  // processor then takes each frame alone.
  ALWAYS_ASSERT(kSource, video.ratio >= 0 && video.blockLength >= 512 && video.blockLength % 512 == 0);
  switch (choice.kind) {
    case kq::EngineKind::kFast:
      CheckFast(corrections, s, fft.fftSize);
      break;
    case kq::EngineKind::kMidrange:
      CheckMidrange(corrections, s, fft.fftSize);
      break;
    default:
      CheckSlow(corrections, s, fft.fftSize, type >= 3);
      break;
  }
}

// As the device's real-time set-up.
void CheckRealTime(kq::Settings s) {
  s.rbw = std::clamp(s.rbw, kRealTimeMinRbw, kRealTimeMaxRbw);
  if (s.span < kRealTimeMinSpan || s.span > kRealTimeMaxSpan) return;
  const kq::RealTimeFFT fft(s.rbw, kq::kSampleRateHz, false);
  const kq::RealTimeImagePlan plan = kq::PlanRealTimeImage(fft.fftSize, s.rtOverlap, s.rtFrameRate, s.span);
  ALWAYS_ASSERT(kSource, plan.hop >= 1 && plan.fftsPerFrame >= 1 && plan.binsPerColumn >= 1);
  ALWAYS_ASSERT(kSource, plan.width >= 1 && plan.width <= kq::RealTimeImagePlan::kMaxWidth);
  ALWAYS_ASSERT(kSource, plan.sweepLength >= 1 && plan.binOffset >= 0 && plan.binOffset + plan.sweepLength <= fft.fftSize);
}

}  // namespace

void CheckPlans(kq::Corrections& corrections, kqDeviceType type, platform_fuzz::SettingsTail& in) {
  const bool wild = in.Flag();
  // The timebase setter takes any value; the device sets nothing up on a
  // ratio outside what its plans can use.
  kq::DeviceCorr& model = *corrections.Model();
  if (in.Flag()) model.timebaseRatio = Value(in, wild, kLowestUsableTimebaseRatio, kHighestUsableTimebaseRatio, false);
  const double ratio = model.TimeBaseRatio();
  if (!(ratio >= kLowestUsableTimebaseRatio && ratio <= kHighestUsableTimebaseRatio)) return;
  corrections.Config(in.Between(-40.0, 95.0), in.Flag());
  const kq::Settings settings = MakeSettings(type, in, wild);
  CheckSweep(corrections, settings, type);
  CheckRealTime(settings);
}

}  // namespace kq_fuzz
