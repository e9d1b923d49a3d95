// The sweep list's per-sample work on USB data: 16-bit samples converted,
// shifted to 0 Hz and level-corrected into complex floats, per transfer of
// 128 units (1 MiB), as a real-time factor against the unit's 50 MS/s.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "dsp/arithmetic.h"
#include "instrument/engines/iq/iq_sweep_list_tuner.h"
#include "zr/core/model/blocks.h"
#include "zr/core/model/sampling.h"

namespace {

constexpr auto kTransferSamples = static_cast<int>(128 * zr::kUnitBlockSamples);

void BM_IQSweepListStoreShifted(benchmark::State& state) {
  std::vector<Cplx16s> raw(kTransferSamples);
  uint32_t x = 12345;
  for (Cplx16s& s : raw) {
    x = x * 1664525u + 1013904223u;
    s = {static_cast<int16_t>(x >> 16), static_cast<int16_t>(x)};
  }
  std::vector<Cplx32f> out(kTransferSamples);
  instrument::IQSweepListTuner tuner(0);
  tuner.Init(-0.00244);
  for (auto _ : state) {
    tuner.Tune(raw.data(), out.data(), kTransferSamples);
    DSP::MulC_32f_I(0.707f, reinterpret_cast<float*>(out.data()), 2 * kTransferSamples);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kTransferSamples);
  state.counters["realtime_factor"] =
      benchmark::Counter(kTransferSamples / zr::kBaseSampleRate, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_IQSweepListStoreShifted)->Unit(benchmark::kMicrosecond);

}  // namespace
