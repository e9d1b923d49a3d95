// The zr and yq libraries' complex FFT (DividedFwdFFT_32fc) beside a raw FFTW plan of
// the same length made with FFTW_MEASURE on aligned arrays: in place, as the
// zr engines run it, and out of place.

#include <benchmark/benchmark.h>

#include "bench/support/raw_fftw.h"
#include "dsp/fft.h"

namespace {

void ZrForward(benchmark::State& state, bool inPlace) {
  const int order = static_cast<int>(state.range(0));
  DSP::DividedFwdFFT_32fc fft(order);
  auto in = bench::Filled<Cplx32f>(int64_t{1} << order);
  auto out = bench::Filled<Cplx32f>(int64_t{1} << order);
  Cplx32f* dst = inPlace ? in.mem : out.mem;
  for (auto _ : state) {
    fft.FwdFFT(in.mem, dst);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * (int64_t{1} << order));
}

void BM_ZrFFT_32fc_ForwardInPlace(benchmark::State& state) { ZrForward(state, true); }
void BM_ZrFFT_32fc_ForwardOutOfPlace(benchmark::State& state) { ZrForward(state, false); }

}  // namespace

BENCHMARK(BM_ZrFFT_32fc_ForwardInPlace)->DenseRange(10, 18, 2);
BENCHMARK(bench::RawFftwComplexForwardInPlace)->DenseRange(10, 18, 2);
BENCHMARK(BM_ZrFFT_32fc_ForwardOutOfPlace)->DenseRange(10, 18, 2);
BENCHMARK(bench::RawFftwComplexForwardOutOfPlace)->DenseRange(10, 18, 2);
