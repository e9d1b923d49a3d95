// The interpolation cascade of every resampling plan row, in the blocks the
// device gives it (one millisecond of client samples), as a real-time factor
// against the row's output rate: how many times faster than the generator
// consumes them the filter thread makes its samples on one core.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "dsp/types.h"
#include "qra/core/resampling/filter_multi_pass.h"
#include "qra/core/resampling/resample_state.h"

namespace {

struct Row {
  double rate;  // the highest client rate of the row: its highest output rate
  bool lowFreqMode;
};

std::vector<Row> AllRows() {
  std::vector<Row> rows = {{54e6, false}};
  for (double rate = 22e6; rate > 13e3; rate = rate == 22e6 ? 12.5e6 : rate / 2) rows.push_back({rate, false});
  rows.push_back({54e6, true});
  rows.push_back({25.9e6, true});
  rows.push_back({17e6, true});
  for (int j = 0; j < 10; ++j) {
    rows.push_back({34e6 / (3 << j), true});
    rows.push_back({8.5e6 / (1 << j), true});
  }
  return rows;
}

const std::vector<Row> kRows = AllRows();

void BM_FilterMultiPass(benchmark::State& state) {
  const Row row = kRows.at(static_cast<size_t>(state.range(0)));
  const qra::ResampleState plan = qra::GetResampleState(row.rate, row.lowFreqMode);
  const int ratio = plan.ResampleRatio();
  qra::FilterMultiPass cascade;
  cascade.SetResampleState(plan);
  const int n = std::max(1, static_cast<int>(plan.outputRate / 1000 / ratio));
  std::vector<Cplx32f> in(static_cast<size_t>(n));
  uint32_t x = 12345;
  for (Cplx32f& s : in) {
    x = x * 1664525u + 1013904223u;
    s = {static_cast<float>(x >> 8) * 0x1p-24f - 0.5f, static_cast<float>(x & 0xFFFF) * 0x1p-16f - 0.5f};
  }
  std::vector<Cplx32f> out(static_cast<size_t>(n) * ratio);
  // Scale × ratio = 1: Work's in-place scaling leaves the input as it is.
  const double scale = 1.0 / ratio;
  for (auto _ : state) {
    cascade.Work(in.data(), out.data(), n, scale);
    benchmark::DoNotOptimize(out.data());
  }
  const double outputSamples = static_cast<double>(n) * ratio;
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * outputSamples));
  state.counters["realtime_factor"] =
      benchmark::Counter(outputSamples / plan.outputRate, benchmark::Counter::kIsIterationInvariantRate);
  char label[96];
  std::snprintf(label, sizeof label, "%s %.6g MS/s x%d -> %.6g MS/s", row.lowFreqMode ? "low-frequency" : "normal",
                row.rate / 1e6, ratio, plan.outputRate / 1e6);
  state.SetLabel(label);
}
BENCHMARK(BM_FilterMultiPass)->DenseRange(0, 34)->MinTime(0.2)->Unit(benchmark::kMicrosecond);

}  // namespace
