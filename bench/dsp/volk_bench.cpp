// Each vector primitive beside the VOLK kernel of the same job and beside
// memcpy of its input bytes. The three run alternately, round by round, in one
// benchmark, so that a change of load on a shared machine slows all of them
// alike; the counters are medians over the rounds of
//   volk_over_ours    VOLK's time / ours (above 1: ours is faster)
//   memcpy_over_ours  memcpy's time / ours (1: ours runs at copy speed)
// The reported time is ours. VOLK runs through its own dispatcher, which picks
// its best implementation for this processor and the buffers' alignment.

#include <benchmark/benchmark.h>
#include <volk/volk.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <vector>

#include "bench/support/rounds.h"
#include "bench/support/volk_without_avx512.h"
#include "dsp/decibels.h"
#include "dsp/dsp.h"
#include "dsp/tuner.h"

namespace {

// Calls per timed round: long enough for the clock, short enough that many
// rounds fit the benchmark's time.
constexpr int kCallsPerRound = 32;

// Runs ours, VOLK's and a copy of bytesIn bytes alternately and reports the
// ratios; items are the samples one call of ours processes.
template <typename Ours, typename Volk>
void Interleave(benchmark::State& state, int64_t items, size_t bytesIn, Ours ours, Volk volk) {
  std::vector<unsigned char> from(bytesIn, 1);
  std::vector<unsigned char> to(bytesIn);
  auto copy = [&] { std::memcpy(to.data(), from.data(), bytesIn); };
  std::vector<double> volkRatio;
  std::vector<double> copyRatio;
  for (auto _ : state) {
    const double oursSeconds = bench::RoundSeconds(ours, kCallsPerRound);
    volkRatio.push_back(bench::RoundSeconds(volk, kCallsPerRound) / oursSeconds);
    copyRatio.push_back(bench::RoundSeconds(copy, kCallsPerRound) / oursSeconds);
    state.SetIterationTime(oursSeconds / kCallsPerRound);
  }
  state.counters["volk_over_ours"] = bench::Median(volkRatio);
  state.counters["memcpy_over_ours"] = bench::Median(copyRatio);
  state.SetItemsProcessed(state.iterations() * items);
}

// Values spread over many octaves, as spectra and levels are.
DSP::Vector<float> Levels(int n) {
  DSP::Vector<float> v;
  v.resize(n);
  for (int i = 0; i < n; ++i) {
    v[i] = std::ldexp(1.0f + static_cast<float>((i * 37) % 101) / 101.0f, (i * 13) % 60 - 40);
  }
  return v;
}

DSP::Vector<Cplx32f> Samples(int n) {
  DSP::Vector<Cplx32f> v;
  v.resize(n);
  for (int i = 0; i < n; ++i) {
    v[i] = {0.7f * static_cast<float>((i * 37) % 101) / 101.0f - 0.35f,
            0.7f * static_cast<float>((i * 53) % 97) / 97.0f - 0.35f};
  }
  return v;
}

auto* AsVolk(Cplx32f* p) { return reinterpret_cast<lv_32fc_t*>(p); }

// VOLK has no natural logarithm; its base-2 one is the same work less a scale.
void BM_Ln_32f(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const auto in = Levels(n);
  DSP::Vector<float> out;
  out.resize(n);
  Interleave(
      state, n, n * sizeof(float), [&] { DSP::Ln_32f(in.mem, out.mem, n); },
      [&] { volk_32f_log2_32f(out.mem, in.mem, static_cast<unsigned>(n)); });
}

// VOLK's fastest path to the same doubles: squared magnitudes, their base-2
// logarithm, a scale to decibels and a widening conversion. (Its one-call
// power spectrum in decibels takes a C library logarithm per element and
// runs several times slower.)
void BM_PowerSpectrumToDecibels_32fc64f(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const auto in = Samples(n);
  DSP::Vector<double> out;
  out.resize(n);
  DSP::Vector<float> decibels;
  decibels.resize(n);
  Interleave(
      state, n, n * sizeof(Cplx32f), [&] { DSP::PowerSpectrumToDecibels_32fc64f(in.mem, out.mem, n); },
      [&] {
        const auto count = static_cast<unsigned>(n);
        volk_32fc_magnitude_squared_32f(decibels.mem, AsVolk(in.mem), count);
        volk_32f_log2_32f(decibels.mem, decibels.mem, count);
        volk_32f_s32f_multiply_32f(decibels.mem, decibels.mem, 3.01029996f, count);
        volk_32f_convert_64f(out.mem, decibels.mem, count);
      });
}

void BM_IQFreqTuner_32fc(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const auto in = Samples(n);
  DSP::Vector<Cplx32f> out;
  out.resize(n);
  constexpr double kShift = 0.1234567;
  DSP::IQFreqTuner_32fc tuner(kShift, n, true);
  const lv_32fc_t step = std::polar(1.0f, static_cast<float>(2.0 * M_PI * kShift));
  lv_32fc_t phase = 1.0f;
  Interleave(
      state, n, n * sizeof(Cplx32f), [&] { tuner.Tune(in.mem, out.mem); },
      [&] { volk_32fc_s32fc_x2_rotator_32fc(AsVolk(out.mem), AsVolk(in.mem), step, &phase, static_cast<unsigned>(n)); });
}

void BM_Magnitude_32fc(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const auto in = Samples(n);
  DSP::Vector<float> out;
  out.resize(n);
  Interleave(
      state, n, n * sizeof(Cplx32f), [&] { DSP::Magnitude_32fc(in.mem, out.mem, n); },
      [&] { volk_32fc_magnitude_32f(out.mem, AsVolk(in.mem), static_cast<unsigned>(n)); });
}

void BM_Add_32f_I(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const auto in = Levels(n);
  auto acc = Levels(n);
  Interleave(
      state, n, n * sizeof(float), [&] { DSP::Add_32f_I(in.mem, acc.mem, n); },
      [&] { volk_32f_x2_add_32f(acc.mem, acc.mem, in.mem, static_cast<unsigned>(n)); });
}

void BM_MaxEvery_32f(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const auto in = Levels(n);
  auto acc = Levels(n);
  Interleave(
      state, n, n * sizeof(float), [&] { DSP::MaxEvery_32f(in.mem, acc.mem, acc.mem, n); },
      [&] { volk_32f_x2_max_32f(acc.mem, acc.mem, in.mem, static_cast<unsigned>(n)); });
}

const bool kVolkHeld = [] {
  bench::HoldVolkBelowAvx512({BENCH_VOLK_KERNEL(volk_32f_log2_32f), BENCH_VOLK_KERNEL(volk_32fc_magnitude_squared_32f),
                              BENCH_VOLK_KERNEL(volk_32f_s32f_multiply_32f), BENCH_VOLK_KERNEL(volk_32f_convert_64f),
                              BENCH_VOLK_KERNEL(volk_32fc_s32fc_x2_rotator_32fc),
                              BENCH_VOLK_KERNEL(volk_32fc_magnitude_32f), BENCH_VOLK_KERNEL(volk_32f_x2_add_32f),
                              BENCH_VOLK_KERNEL(volk_32f_x2_max_32f)});
  return true;
}();

// A block in the first level of cache, one in the second, one beyond it.
void Sizes(benchmark::internal::Benchmark* b) { b->Arg(1024)->Arg(16384)->Arg(262144)->UseManualTime(); }

}  // namespace

BENCHMARK(BM_Ln_32f)->Apply(Sizes);
BENCHMARK(BM_PowerSpectrumToDecibels_32fc64f)->Apply(Sizes);
BENCHMARK(BM_IQFreqTuner_32fc)->Apply(Sizes);
BENCHMARK(BM_Magnitude_32fc)->Apply(Sizes);
BENCHMARK(BM_Add_32f_I)->Apply(Sizes);
BENCHMARK(BM_MaxEvery_32f)->Apply(Sizes);
