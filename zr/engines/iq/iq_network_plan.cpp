#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "dsp/fir_design.h"
#include "zr/core/frontend/lorf.h"
#include "zr/core/model/frequency_range.h"
#include "zr/engines/iq/iq_network_engine.h"
#include "zr/engines/iq/iq_plan.h"
#include "zr/engines/iq/iq_plan_common.h"
#include "zr/core/settings/iq_plan_rates.h"

namespace zr {

namespace {

constexpr double kUsableShare = 0.825;
// Transfers are 256 units of 8192 bytes at the full rate.
constexpr int kNetUnitsAtHw1 = 256;
// The high path (full rate above 250 MHz) puts its LO on a 7.8125 MHz grid
// 15.625 MHz above the band.
constexpr double kHighPathMinRate = 105e6;
constexpr double kHighPathMinCenter = 250e6;
constexpr double kHighPathLOMargin = 15625000.0;
// 56-bit phase increment of the 250 MHz NCO per Hz, negated: 2^56 / 250e6.
constexpr double kTuningWordPerHz = -288230376151711744.0 / 1e9;  // -2^58 / 1e9
constexpr int64_t kTuningWordModulus = int64_t{1} << 56;

// The unit's four decimation filter banks: taps, and the cutoff (cycles per
// input sample) each keeps unless the decimation needs another.
constexpr std::array<int, 4> kBankTaps = {189, 79, 159, 159};
constexpr std::array<double, 4> kDefaultCutoffs = {0.08, 0.2, 0.2, 0.2};
// Sum of each default bank's taps with a unit centre tap.
constexpr std::array<double, 4> kDefaultTapSums = {5.604619, 2.254912, 2.361205, 2.361205};

// The cutoffs the start list loads, from the bandwidth with a 2 % margin.
std::array<double, 4> BankCutoffs(const IQSettings& s, double baseRate) {
  std::array<double, 4> c = kDefaultCutoffs;
  const double x = s.bandwidth * 1.02;
  const bool softwareFilter = s.softwareFilter == zrTrue;
  switch (s.decimation) {
    case 1: c[0] = std::clamp(x / 1e9 * 0.5, 0.02, 0.083325); break;
    case 2: c[1] = std::clamp(x / baseRate * 0.5, 0.02, 0.2); break;
    case 4:
      if (!softwareFilter) c[2] = std::clamp(x / (baseRate * 0.5) * 0.5, 0.02, 0.2);
      break;
    case 8:
      if (!softwareFilter) c[3] = std::clamp(x / (baseRate * 0.25) * 0.5, 0.02, 0.225);
      break;
    default: break;
  }
  return c;
}

// A symmetric low-pass of `taps` taps, scaled to a unit centre tap, whose
// taps sum to `sum`: the cutoff is found by bisection (the sum falls as the
// cutoff rises).
std::vector<double> UnitCentreLowpass(int taps, double sum) {
  std::vector<double> h(static_cast<size_t>(taps));
  double lo = 0.001, hi = 0.49;
  for (int i = 0; i < 60; ++i) {
    const double mid = 0.5 * (lo + hi);
    DSP::GetLowpassFIRTaps_64f(h.data(), taps, static_cast<float>(mid), DSP::WinBlackman, true);
    (1.0 / h[static_cast<size_t>(taps / 2)] > sum ? lo : hi) = mid;
  }
  const double centre = h[static_cast<size_t>(taps / 2)];
  for (double& t : h) t /= centre;
  return h;
}

}  // namespace

// Never destroyed: a configure on another thread may still read them while
// the process exits.
const std::vector<double>& DefaultIQFilterTaps(int bank) {
  static const auto* const tables = [] {
    auto* t = new std::array<std::vector<double>, 4>;
    for (size_t k = 0; k < t->size(); ++k) (*t)[k] = UnitCentreLowpass(kBankTaps[k], kDefaultTapSums[k]);
    return t;
  }();
  return (*tables)[static_cast<size_t>(std::clamp(bank, 1, 4) - 1)];
}

IQNetTuning GetIQNetTuning(double center, double sampleRate) {
  IQNetTuning t;
  double offset = 0.0;
  if (sampleRate >= kHighPathMinRate && center >= kHighPathMinCenter) {
    const LOIndexTuning lo = GetLOIndexTuning(center + sampleRate / 2 + kHighPathLOMargin);
    t.loHz = lo.loHz;
    t.step = lo.correctionStep;
    t.loIndex = lo.loIndex;
    offset = kIFHz;
  } else {
    t.step = GetClosestLOStep(center + sampleRate / 2);
    t.loHz = GetLOStepInfo(t.step).loMHz * 1e6;
    t.loIndex = 5 * t.step;
    offset = t.step > 3 ? kIFHz : 0.0;
  }
  t.tuningWord = static_cast<int64_t>(std::trunc((center - (t.loHz - offset)) * kTuningWordPerHz));
  if (t.tuningWord < 0) t.tuningWord += kTuningWordModulus;
  return t;
}

ZrStatus BuildIQNetworkEngineFromPlan(const SweepPlanDevice& device, const GPIOSwitchState& gpioSwitching,
                                      IQEngineHost& host, IQSettings& settings,
                                      std::unique_ptr<IQEngineInterface>& engine) {
  const double baseRate = GetSampleRateNet(settings.sampleRateMode);
  const double rate = baseRate / settings.decimation;
  const Split split = OpenPlan(settings, baseRate, kUsableShare * rate);

  const IQNetTuning net = GetIQNetTuning(settings.center, rate);
  int step = net.step;
  LORFSetup record = zr::TuningRecord(device, net.loHz - kLOStepHz, net.loHz, step, net.loIndex);
  std::array<Cplx32f, kIFTapCount> ifTaps{};
  const double ifGain = IFCorrections(device, step, ifTaps);
  double preselectorDb = 0.0;
  const ZrStatus result = ApplyPreselector(device, settings, true, step, record, preselectorDb);

  IQStreamTuning tuning;
  tuning.hwDecimation = split.hw;
  tuning.tunedFrequency = settings.center;  // the 56-bit NCO tunes exactly
  tuning.levelOffsetDb = LevelOffset(device, step, record, ifGain, preselectorDb);

  CommandList restore;
  for (int bank = 1; bank <= 4; ++bank) restore.WriteIQFilter(bank, DefaultIQFilterTaps(bank));

  CommandList start;
  start.AddDisableRealTime();
  const std::array<double, 4> cutoffs = BankCutoffs(settings, baseRate);
  for (int bank = 1; bank <= 4; ++bank) {
    std::vector<double> taps(static_cast<size_t>(kBankTaps[static_cast<size_t>(bank - 1)]));
    DSP::GetLowpassFIRTaps_64f(taps.data(), static_cast<int>(taps.size()),
                               static_cast<float>(cutoffs[static_cast<size_t>(bank - 1)]), DSP::WinBlackman, true);
    start.WriteIQFilter(bank, taps);
  }
  zr::AddFrontEnd(device, gpioSwitching, settings, record, ifTaps, start);
  start.AddInitiateStreamingIQHiRes(static_cast<uint8_t>(split.hw), static_cast<uint64_t>(net.tuningWord) * 256,
                                    IsLTERateFamily(settings.sampleRateMode));

  CommandList fetch;
  fetch.AddStartLoopCommand(static_cast<uint16_t>(kNetUnitsAtHw1 / split.hw));
  fetch.AddFetchStreamingIQ(kNetUnitsAtHw1 / split.hw - 1);
  fetch.AddFetchAux();

  const ZrStatus built = InstallEngine(device, host.Transport(), engine, [&] {
    return std::make_unique<IQNetworkEngine>(host, settings, tuning, start, fetch, restore);
  });
  return built != zrNoError ? built : result;
}

}  // namespace zr
