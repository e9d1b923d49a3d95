// FFT objects beside a raw FFTW plan of the same length
// made with FFTW_MEASURE on aligned arrays (bench/support/raw_fftw.h), so that
// the whole cost of the object layer (plan choice, packing, scaling) reads as
// a ratio within one run. Objects are planned before timing, as engines plan
// them on configure.

#include <benchmark/benchmark.h>

#include "bench/support/raw_fftw.h"
#include "dsp/fft.h"
#include "platform/ne10/fftw_plan_cache_test_hooks.h"

namespace {

void BM_FFT_32fc_Forward(benchmark::State& state) {
  const int order = static_cast<int>(state.range(0));
  DSP::FFT_32fc fft(order, DSP::FFTScaleNone);
  auto in = bench::Filled<Cplx32f>(int64_t{1} << order);
  auto out = bench::Filled<Cplx32f>(int64_t{1} << order);
  for (auto _ : state) {
    fft.FwdFFT(in.mem, out.mem);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * (int64_t{1} << order));
}

void BM_FFT_32f_Forward(benchmark::State& state) {
  const int order = static_cast<int>(state.range(0));
  DSP::FFT_32f fft(order, DSP::FFTScaleForward);
  auto in = bench::Filled<float>(int64_t{1} << order);
  auto out = bench::Filled<Cplx32f>(int64_t{1} << (order - 1));
  for (auto _ : state) {
    fft.FwdFFT(in.mem, out.mem);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * (int64_t{1} << order));
}

// In place, as the sweep spectra run them, at lengths around the switch to
// the four-step transform; after the background measurements, as in a
// running engine.
void BM_FFT_32fc_ForwardInPlaceLong(benchmark::State& state) {
  const int order = static_cast<int>(state.range(0));
  DSP::FFT_32fc fft(order, DSP::FFTScaleNone);
  platform::fftw::WaitForBackgroundMeasurementsForTesting();
  auto data = bench::Filled<Cplx32f>(int64_t{1} << order);
  for (auto _ : state) {
    fft.FwdFFT(data.mem, data.mem);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * (int64_t{1} << order));
}

void LongOrders(benchmark::internal::Benchmark* b) { b->Arg(18)->Arg(19)->Arg(20)->Unit(benchmark::kMillisecond); }

}  // namespace

BENCHMARK(BM_FFT_32fc_ForwardInPlaceLong)->Apply(LongOrders);
BENCHMARK(bench::RawFftwComplexForwardInPlace)->Apply(LongOrders);
BENCHMARK(BM_FFT_32fc_Forward)->DenseRange(10, 18, 2);
BENCHMARK(bench::RawFftwComplexForwardOutOfPlace)->DenseRange(10, 18, 2);
BENCHMARK(BM_FFT_32f_Forward)->DenseRange(10, 18, 2);
BENCHMARK(bench::RawFftwRealForward)->DenseRange(10, 18, 2);
