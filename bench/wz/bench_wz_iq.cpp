// The I/Q stream's host filtering as real-time factors against the unit's
// 80 MS/s: FastFIR_32f on one call's 393,216 real samples at decimation
// exponents 0, 3, 4 and 7 (4 and 7 with the complex second stage), and the
// software stage of the largest decimation (8192: 64 at 312.5 kS/s through
// 8191 taps) on one chunk's 4096 samples.

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "bench/wz/adc_realtime_counter.h"
#include "wz/engines/iq/fast_fir_32f.h"
#include "instrument/engines/iq/iq_decimation.h"

namespace {

void BM_FastFIR_32f(benchmark::State& state) {
  const int d = static_cast<int>(state.range(0));
  const double bandwidth = 0.5 / (2 << d);  // half the output rate, normalised to 80 MHz
  wz::FastFIR_32f filter(d, 0.25 + 1e-3, bandwidth, false);
  std::vector<float> in(wz::FastFIR_32f::kInputPerCall);
  for (size_t n = 0; n < in.size(); ++n) {
    in[n] = static_cast<float>(0.3 * std::cos(2 * std::numbers::pi * 0.2501 * static_cast<double>(n)));
  }
  std::vector<Cplx32f> out(static_cast<size_t>(filter.OutputPerCall()));
  for (auto _ : state) {
    filter.Filter(in.data(), out.data());
    benchmark::DoNotOptimize(out.data());
  }
  SetRealTime(state, wz::FastFIR_32f::kInputPerCall);
}
BENCHMARK(BM_FastFIR_32f)->Arg(0)->Arg(3)->Arg(4)->Arg(7)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_SecondStage8192(benchmark::State& state) {
  constexpr int kFactor = 64;
  constexpr int kChunk = 4096;  // one chunk at 312.5 kS/s: 1,048,576 ADC samples
  instrument::IQDecimationChain chain;
  chain.AddStage(kFactor, 128 * kFactor - 1, 4000.0 / 312500 * 0.5);
  std::vector<Cplx32f> tone(kChunk);
  for (int n = 0; n < kChunk; ++n) {
    const double phase = 2 * std::numbers::pi * 0.001 * n;
    tone[static_cast<size_t>(n)] = {static_cast<float>(std::cos(phase)), static_cast<float>(std::sin(phase))};
  }
  std::vector<Cplx32f> work(kChunk);
  for (auto _ : state) {
    work = tone;
    benchmark::DoNotOptimize(chain.Process(work.data(), kChunk));
  }
  SetRealTime(state, kChunk * 256.0);
}
BENCHMARK(BM_SecondStage8192)->Unit(benchmark::kMicrosecond);

}  // namespace
