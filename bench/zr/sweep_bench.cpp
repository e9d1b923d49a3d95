// Host processing of normal sweeps as a real-time factor against the
// instrument's acquisition time of the same sweep (its samples at 50 MS/s plus
// 25 us of retuning per LO step): a default full-span sweep, a 4096-point
// sweep with 10 averages (RBW 30 kHz, VBW 3 kHz) over the same span, and
// 100 MHz spans at the narrow RBWs whose transforms are longer than the
// caches (600 Hz: 2^18 points, 300 Hz: 2^19).
// - SweepStepsOneCore: one core turning every step of the sweep from 16-bit
//   samples into corrected spectra, as one work thread does;
// - SweepRawFftw: the same sweep's transforms alone, through a raw FFTW plan
//   measured on aligned arrays, as the reference for the steps;
// - SweepEngine: the whole engine (transfer thread, ring, two work threads,
//   stitching) against a transport that answers every transfer at once, in
//   wall-clock time and (cpu_realtime_factor) in the CPU time of every thread
//   of the process, which a loaded machine leaves as it is.
// The engine keeps up when the factor is above 1; the target is 4.
// - SweepFirstConfigure: the wall-clock time of a new process's first
//   configure call, with and without an earlier process's FFT measurements.

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/process_cpu.h"
#include "bench/support/raw_fftw.h"
#include "dsp/arithmetic.h"
#include "dsp/types.h"
#include "dsp/vector.h"
#include "platform/ne10/fftw_plan_cache_test_hooks.h"
#include "platform/ne10/fftw_wisdom_store.h"
#include "zr/core/calibration/corrections.h"
#include "zr/core/model/blocks.h"
#include "zr/core/model/sampling.h"
#include "zr/core/transport/device_interface.h"
#include "zr/core/frontend/lorf.h"
#include "zr/core/settings/settings.h"
#include "platform/data_folder/data_folder_test_hooks.h"
#include "instrument/engines/sweep/sweep_fft.h"
#include "zr/core/calibration/fft_wisdom_file.h"
#include "zr/engines/sweep/sweep_engine.h"
#include "zr/engines/sweep/sweep_plan_normal.h"
#include "zr/engines/sweep/sweep_processor.h"

using namespace zr;

namespace {

constexpr double kStepOverheadSeconds = 25e-6;

constexpr double kNarrowSpan = 100e6;

struct Plan {
  ZrSweepSettings settings{};
  NormalSweepPlan plan;
  ZrStatus status = zrNoError;
};

// The plan against neutral corrections: what the host computes does not
// depend on the calibration values. A span of 0 keeps the default span.
Plan MakePlan(double span, double rbw, double vbw) {
  Plan p;
  SetDefaults(p.settings);
  if (span > 0.0) p.settings.span = span;
  p.settings.rbw = rbw;
  p.settings.vbw = vbw;
  Corrections corrections;
  FrontEnd frontEnd(corrections, false);
  uint32_t gpioWord = 0;
  SweepPlanDevice device;
  device.gpioWord = &gpioWord;
  device.corrections = &corrections;
  device.frontEnd = &frontEnd;
  p.status = PlanNormalSweep(device, p.settings, p.plan);
  return p;
}

// The sweep of argument 0: 0 the default sweep, 1 the 4096-point sweep with
// 10 averages, any other value the RBW of a narrow sweep over kNarrowSpan.
Plan MakePlan(int64_t sweep) {
  ZrSweepSettings defaults{};
  SetDefaults(defaults);
  if (sweep == 0) return MakePlan(0.0, defaults.rbw, defaults.vbw);
  if (sweep == 1) return MakePlan(0.0, 30e3, 3e3);
  return MakePlan(kNarrowSpan, static_cast<double>(sweep), static_cast<double>(sweep));
}

// Skips the benchmark, which the short run in the tests reports as a
// failure, when the libraries refuse the sweep.
bool Planned(benchmark::State& state, const Plan& p) {
  if (p.status == zrNoError) return true;
  state.SkipWithError("sweep refused by the plan");
  return false;
}

void SweepArgs(benchmark::internal::Benchmark* b) { b->ArgName("sweep")->Arg(0)->Arg(1)->Arg(600)->Arg(300); }

double AcquisitionSeconds(const SweepSetup& setup) {
  const double samples = static_cast<double>(setup.passes) * setup.unitsPerPass * kUnitBlockSamples;
  return setup.stepCount * (samples / kBaseSampleRate + kStepOverheadSeconds);
}

std::vector<Cplx16s> Noise(int64_t n) {
  std::vector<Cplx16s> raw(static_cast<size_t>(n));
  uint32_t x = 12345;
  for (Cplx16s& s : raw) {
    x = x * 1664525u + 1013904223u;
    s = {static_cast<int16_t>(static_cast<int32_t>(x >> 16) / 64), static_cast<int16_t>(static_cast<int16_t>(x) / 64)};
  }
  return raw;
}

void ReportRealTime(benchmark::State& state, const SweepSetup& setup) {
  state.counters["realtime_factor"] =
      benchmark::Counter(AcquisitionSeconds(setup), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["steps"] = setup.stepCount;
  state.counters["fft_size"] = setup.fftSize;
}

void BM_SweepStepsOneCore(benchmark::State& state) {
  const Plan p = MakePlan(state.range(0));
  if (!Planned(state, p)) return;
  const SweepSetup& setup = p.plan.setup;
  const int64_t stepSamples = int64_t{setup.passes} * setup.unitsPerPass * kUnitBlockSamples;
  const std::vector<Cplx16s> raw = Noise(stepSamples);
  DSP::Vector<float> trace, max;
  trace.resize(int64_t{setup.stepCount} * setup.fftSize);
  max.resize(setup.fftSize);
  // The unit's counts straight in, as the engine's ring feeds its work threads.
  SweepProcessor<Cplx16s> processor(p.settings, setup);
  // Steady state: a long transform's measured plan has taken over.
  platform::fftw::WaitForBackgroundMeasurementsForTesting();
  for (auto _ : state) {
    for (int step = 0; step < setup.stepCount; ++step) {
      float* min = trace.mem + int64_t{step} * setup.fftSize;
      processor.ProcessInput(raw.data(), min, max.mem);
      DSP::AddC_32f_I(setup.patches[static_cast<size_t>(step)].levelOffset, min, setup.fftSize);
    }
    benchmark::DoNotOptimize(trace.mem);
  }
  ReportRealTime(state, setup);
}
BENCHMARK(BM_SweepStepsOneCore)->Apply(SweepArgs)->Unit(benchmark::kMillisecond);

void BM_SweepRawFftw(benchmark::State& state) {
  const Plan p = MakePlan(state.range(0));
  if (!Planned(state, p)) return;
  const SweepSetup& setup = p.plan.setup;
  const int64_t transforms = int64_t{setup.stepCount} * setup.passes * setup.averages;
  bench::RunRawPlanRepeated(state, setup.fftSize, transforms,
                            instrument::SweepFFT<Cplx16s>::RunsInPlace(setup.fftSize));
  ReportRealTime(state, setup);
}
BENCHMARK(BM_SweepRawFftw)->Apply(SweepArgs)->Unit(benchmark::kMillisecond);

// Answers every transfer at once from a prepared buffer: data blocks of noise
// and aux blocks alike (their content is not looked at here).
class InstantTransport final : public DeviceInterface {
 public:
  InstantTransport() : DeviceInterface(2048), buffer_(1 << 20) {
    const std::vector<Cplx16s> noise = Noise(static_cast<int64_t>(buffer_.size() / sizeof(Cplx16s)));
    std::memcpy(buffer_.data(), noise.data(), buffer_.size());
  }
  ZrDeviceType GetDeviceType() const override { return zrDeviceTypeZR80A; }
  int Disconnect() override { return 0; }
  bool PresetDevice() override { return false; }
  void BeginCommandXfer(int, const uint8_t*) override {}
  instrument::XferResult FinishCommandXfer(int) override { return {false, 2048, 2048, nullptr}; }
  void BeginDataXfer(int slot, int len, int) override { requested_[static_cast<size_t>(slot)] = len; }
  using DeviceInterface::BeginDataXfer;
  instrument::XferResult FinishDataXfer(int slot) override {
    const int len = requested_[static_cast<size_t>(slot)];
    return {false, len, len, buffer_.data()};
  }

 private:
  std::vector<uint8_t> buffer_;
  std::array<int, kSlotCount> requested_{};
};

class BenchDevice final : public SweepEngineHost {
 public:
  void UpdateAuxData(const AuxData&, bool, bool) override {}
  bool HasSyncIssues() const override { return false; }
  AuxStatusReader& StatusReader() override { return status_; }
  AuxGPSReader& GPSReader() override { return gps_; }

 private:
  AuxStatusReader status_;
  AuxGPSReader gps_;
};

void BM_SweepEngine(benchmark::State& state) {
  const Plan p = MakePlan(state.range(0));
  if (!Planned(state, p)) return;
  InstantTransport transport;
  BenchDevice device;
  std::unique_ptr<SweepEngine> engine;
  if (SweepEngine::Create(device, transport, p.settings, p.plan, engine) !=
      zrNoError) {
    state.SkipWithError("engine not created");
    return;
  }
  platform::fftw::WaitForBackgroundMeasurementsForTesting();
  std::vector<float> min(p.settings.sweepSize), max(p.settings.sweepSize);
  // One sweep before timing: the first touches every page of the ring and the
  // traces (tens of MB), a cost a running instrument pays once.
  engine->StartSweep(0);
  engine->FinishSweep(0, min.data(), max.data(), nullptr);
  const double cpuStart = bench::ProcessCpuSeconds();
  for (auto _ : state) {
    engine->StartSweep(0);
    engine->FinishSweep(0, min.data(), max.data(), nullptr);
  }
  bench::ReportCpuRealTime(state, cpuStart, AcquisitionSeconds(p.plan.setup));
  benchmark::DoNotOptimize(max.data());
  ReportRealTime(state, p.plan.setup);
}
BENCHMARK(BM_SweepEngine)->Apply(SweepArgs)->Unit(benchmark::kMillisecond)->UseRealTime();

// A data folder of the benchmark's own, so that no measurement reaches the
// user's, and the FFT measurements kept in it as an opened unit keeps them.
class WisdomFolder {
 public:
  WisdomFolder() {
    char pattern[] = "/tmp/bench_zr_wisdomXXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    path_ = pattern;
    OverrideProgramDataPathForTesting(path_ + "/");
    zr::KeepFftWisdomInDataFolder();
  }
  ~WisdomFolder() {
    platform::fftw::UseWisdomStore(nullptr);
    OverrideProgramDataPathForTesting("");
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  WisdomFolder(const WisdomFolder&) = delete;
  WisdomFolder& operator=(const WisdomFolder&) = delete;

  void Clear() const { std::filesystem::remove(path_ + "/fftwf_wisdom.txt"); }

 private:
  std::string path_;
};

// The first configure call of a sweep in a new process: building the engine,
// which plans its FFTs. Cold, no measurement is kept yet and FFTW measures the
// length; warm, an earlier process left its measurements in the data folder.
// Every iteration starts as a new process does, with nothing planned. The
// default span at RBW 30 kHz (FFT 4096), 100 MHz spans at 600 Hz (2^18) and
// 300 Hz (2^19). A user notices a pause of more than about half a second.
void BM_SweepFirstConfigure(benchmark::State& state) {
  const bool warm = state.range(0) != 0;
  const int64_t rbw = state.range(1);
  const Plan p = rbw == 30000 ? MakePlan(0.0, 30e3, 30e3) : MakePlan(rbw);
  if (!Planned(state, p)) return;
  InstantTransport transport;
  BenchDevice device;
  const WisdomFolder folder;
  const auto build = [&](std::unique_ptr<SweepEngine>& engine) {
    return SweepEngine::Create(device, transport, p.settings, p.plan, engine);
  };
  for (auto _ : state) {
    platform::fftw::ForgetPlansForTesting();
    if (warm) {
      std::unique_ptr<SweepEngine> earlier;  // the earlier process
      if (build(earlier) != zrNoError) {
        state.SkipWithError("engine not created");
        return;
      }
      earlier.reset();
      platform::fftw::ForgetPlansForTesting();
    } else {
      folder.Clear();
    }
    std::unique_ptr<SweepEngine> engine;
    const auto start = std::chrono::steady_clock::now();
    const ZrStatus status = build(engine);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (status != zrNoError) {
      state.SkipWithError("engine not created");
      return;
    }
  }
  state.counters["fft_size"] = p.plan.setup.fftSize;
}
BENCHMARK(BM_SweepFirstConfigure)
    ->ArgNames({"warm", "rbw"})
    ->ArgsProduct({{0, 1}, {30000, 600, 300}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
