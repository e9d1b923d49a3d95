// Throughput of the per-sample primitives, each beside memcpy of the bytes it
// reads, so that one run shows how far a kernel is from moving its input.
// Blocks of 4096 samples sit in L1/L2 as in the engines; 65536 show the
// memory-bound end.

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "dsp/dsp.h"

namespace {

// Times each primitive on prepared blocks at two sizes and pairs it with a plain copy of its
// input. RegisterAll wraps each primitive in a lambda of one (in, out, n) shape, which hides the
// differing argument orders and extra parameters. AddKernel turns that lambda and its copy twin
// into benchmark bodies, which allocate and fill their own blocks when they run. Registration is
// driven by a static initializer, so a new kernel needs only another AddKernel call.
constexpr int kBlockSizes[] = {4096, 65536};
// With 15 kernels, a twin for each and two sizes there are 60 runs, so this floor adds up to about
// 3 seconds of timed work.
constexpr double kMinSeconds = 0.05;

// Inputs hold varied in-range values so no kernel takes a shortcut on zeros.
template <typename T>
void FillPattern(DSP::Vector<T>& v) {
  auto* bytes = reinterpret_cast<unsigned char*>(v.mem);
  const size_t count = static_cast<size_t>(v.capacity) * sizeof(T);
  for (size_t i = 0; i < count; ++i) {
    bytes[i] = static_cast<unsigned char>(i * 37 + 11);
  }
}

// Arbitrary byte patterns read as floats could be NaN, infinite or subnormal. These values stay
// between 0.001 and about 0.892, and the added 1e-3 keeps them above zero for the logarithm.
template <>
void FillPattern(DSP::Vector<float>& v) {
  for (int64_t i = 0; i < v.capacity; ++i) {
    v[i] = 0.9f * static_cast<float>((i * 37) % 101) / 101.0f + 1e-3f;
  }
}

// Both parts stay within about ±0.35. Their periods of 101 and 97 share no factor, so a pair of
// values recurs only after 9797 samples.
template <>
void FillPattern(DSP::Vector<Cplx32f>& v) {
  for (int64_t i = 0; i < v.capacity; ++i) {
    v[i] = {0.7f * static_cast<float>((i * 37) % 101) / 101.0f - 0.35f,
            0.7f * static_cast<float>((i * 53) % 97) / 97.0f - 0.35f};
  }
}

template <typename T>
DSP::Vector<T> Filled(int n) {
  DSP::Vector<T> v;
  v.resize(n);
  FillPattern(v);
  return v;
}

void Report(benchmark::State& state, int n, size_t bytesPerItem) {
  state.SetItemsProcessed(state.iterations() * n);
  // Bytes count input plus output: float to int16_t gives 4 + 2 = 6 per sample, its copy twin 4 +
  // 4 = 8. Compare the pair by items per second when these sizes differ.
  state.SetBytesProcessed(state.iterations() * n * static_cast<int64_t>(bytesPerItem));
}

void Sized(benchmark::internal::Benchmark* b) {
  for (const int n : kBlockSizes) {
    b->Arg(n);
  }
  b->MinTime(kMinSeconds);
}

// Registers `name` running run(in, out, n) on blocks of In and Out, and
// "<name>/memcpy" copying the same input bytes.
template <typename In, typename Out, typename Run>
void AddKernel(const std::string& name, Run run) {
  // The benchmark runs after AddKernel has returned, so `run` must be captured by value.
  const auto kernel = [run](benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const DSP::Vector<In> in = Filled<In>(n);
    // The output is filled too, because kernels such as Add_32f_I and MaxEvery_32f also read it.
    // Filling happens before the loop and is not timed.
    DSP::Vector<Out> out = Filled<Out>(n);
    for (auto _ : state) {
      run(in.mem, out.mem, n);
      benchmark::ClobberMemory();
    }
    Report(state, n, sizeof(In) + sizeof(Out));
  };
  const auto reference = [](benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const DSP::Vector<In> in = Filled<In>(n);
    DSP::Vector<In> out = Filled<In>(n);
    for (auto _ : state) {
      std::memcpy(out.mem, in.mem, static_cast<size_t>(n) * sizeof(In));
      benchmark::ClobberMemory();
    }
    Report(state, n, 2 * sizeof(In));
  };
  Sized(benchmark::RegisterBenchmark(name.c_str(), kernel));
  Sized(benchmark::RegisterBenchmark((name + "/memcpy").c_str(), reference));
}

void RegisterAll() {
  AddKernel<Cplx16s, Cplx32f>("Convert_16sc32fc", [](const Cplx16s* in, Cplx32f* out, int n) {
    DSP::Convert_16sc32fc(in, out, n);
  });
  AddKernel<Cplx16s, Cplx32f>("Convert_DCOffset_16sc32fc",
                              [](const Cplx16s* in, Cplx32f* out, int n) {
                                DSP::Convert_DCOffset_16sc32fc(in, out, 12, n);
                              });
  // The real-time spectra's pass: one real window value per sample.
  static const DSP::Vector<float> window = Filled<float>(kBlockSizes[1]);
  // The window is static so that this captureless lambda can use it after RegisterAll returns. It
  // has the length of the larger block, and the smaller one reads its first 4096 values; a larger
  // block size would need a longer window.
  AddKernel<Cplx16s, Cplx32f>("ConvertWindowed_DCOffset_16sc32fc", [](const Cplx16s* in, Cplx32f* out, int n) {
    DSP::ConvertWindowed_DCOffset_16sc32fc(in, window.mem, out, 12, n);
  });
  AddKernel<Cplx32f, Cplx16s>("Convert_32fc16sc", [](const Cplx32f* in, Cplx16s* out, int n) {
    DSP::Convert_32fc16sc(in, out, n);
  });
  AddKernel<float, int16_t>("Convert_32f16s", [](const float* in, int16_t* out, int n) {
    DSP::Convert_32f16s(in, out, n);
  });
  AddKernel<int16_t, float>("Convert_16s32f", [](const int16_t* in, float* out, int n) {
    DSP::Convert_16s32f(in, out, n);
  });
  AddKernel<float, int32_t>("Convert_32f32s_Sfs", [](const float* in, int32_t* out, int n) {
    DSP::Convert_32f32s_Sfs(in, out, n, -17);
  });
  AddKernel<Cplx32f, Cplx32f>("Mul_32fc", [](const Cplx32f* in, Cplx32f* out, int n) {
    DSP::Mul_32fc(in, out, out, n);
  });
  AddKernel<Cplx32f, float>("PowerSpectrum_32fc", [](const Cplx32f* in, float* out, int n) {
    DSP::PowerSpectrum_32fc(in, out, n);
  });
  AddKernel<Cplx32f, float>("Magnitude_32fc", [](const Cplx32f* in, float* out, int n) {
    DSP::Magnitude_32fc(in, out, n);
  });
  AddKernel<float, float>("Ln_32f", [](const float* in, float* out, int n) {
    DSP::Ln_32f(in, out, n);
  });
  AddKernel<float, float>("Add_32f_I", [](const float* in, float* out, int n) {
    DSP::Add_32f_I(in, out, n);
  });
  AddKernel<float, float>("MaxEvery_32f", [](const float* in, float* out, int n) {
    DSP::MaxEvery_32f(in, out, out, n);
  });
  AddKernel<float, float>("Sum_32f", [](const float* in, float* out, int n) {
    DSP::Sum_32f(in, n, out);
  });
  AddKernel<Cplx32f, Cplx32f>("SampleDown_32fc/4", [](const Cplx32f* in, Cplx32f* out, int n) {
    // Both start at zero in each call, so every iteration keeps the same positions: 1024 samples
    // out of 4096.
    int len = 0;
    int phase = 0;
    DSP::SampleDown_32fc(in, n, out, &len, 4, &phase);
  });
}

// Registered before main runs (bench/support/bench_main.cpp).
[[maybe_unused]] const bool kRegistered = [] {
  RegisterAll();
  return true;
}();

}  // namespace
