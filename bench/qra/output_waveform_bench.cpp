// qraOutputWaveform of one second of client samples through the whole chain
// (rings, filter thread, transmit thread, transfer ring) to a simulated
// QRA50 that takes every transfer at once, as a real-time factor: how many
// times faster than the generator would play it the library delivers it.
// The unit takes the transfers as its DMA engine would, without reading
// them, so the figure is the host's alone; the bytes it took are checked
// against the samples sent.

#include <benchmark/benchmark.h>

#include <chrono>
#include <complex>
#include <memory>
#include <string>
#include <vector>

#include "qra/core/qra_api.h"
#include "sim/qra/simulated_generator.h"
#include "sim/usb/bus.h"
#include "instrument/base/clock_test_hooks.h"
#include "platform/data_folder/data_folder_test_hooks.h"

namespace {

void BM_OutputWaveformOneSecond(benchmark::State& state) {
  const double rate = static_cast<double>(state.range(0)) / 10.0;
  instrument::UseFakeClockForTesting(1'700'000'000'000'000'000ull, 1000);  // the open's pauses pass at once
  OverrideProgramDataPathForTesting("/tmp/bench_qra_" + std::to_string(::getpid()) + "/");
  auto unit = std::make_shared<sim::qra::SimulatedGenerator>(sim::qra::Model::QRA50, "20000050");
  unit->SetDiscardStream(true);
  sim::usb::Bus::Plug(unit, unit->Description());
  int handle = -1;
  if (qraOpenDeviceBySerial(&handle, 20000050) != qraNoError || qraSetSampleRate(handle, rate) != qraNoError) {
    state.SkipWithError("the simulated generator did not open");
    return;
  }
  const int n = static_cast<int>(rate);
  // A tone by rotation (setting it up by sin and cos took longer than the
  // output of it).
  std::vector<float> iq(2 * static_cast<size_t>(n));
  const std::complex<double> step = std::polar(1.0, 0.01);
  std::complex<double> phasor = 0.5;
  for (int k = 0; k < n; ++k, phasor *= step) {
    iq[2 * k] = static_cast<float>(phasor.real());
    iq[2 * k + 1] = static_cast<float>(phasor.imag());
  }
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (qraOutputWaveform(handle, iq.data(), n) != qraNoError) state.SkipWithError("output failed");
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  // Every sample leaves as at least one 4-byte word.
  if (unit->DiscardedBytes() < 4 * static_cast<uint64_t>(n) * state.iterations()) {
    state.SkipWithError("the unit took fewer words than the samples sent");
  }
  state.SetItemsProcessed(state.iterations() * n);
  // One second of samples an iteration: iterations per second is the factor.
  state.counters["realtime_factor"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
  state.SetLabel(std::to_string(rate / 1e6) + " MS/s");
  qraCloseDevice(handle);
  sim::usb::Bus::UnplugAll();
  OverrideProgramDataPathForTesting("");
  instrument::UseRealClockForTesting();
}
BENCHMARK(BM_OutputWaveformOneSecond)->Arg(540'000'000)->Arg(125'000)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace
