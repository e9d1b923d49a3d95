// The streaming engines' per-block processing as real-time factors against
// the unit's 486111.1 S/s: the I/Q decimator on one block of 16384 samples at
// decimation exponents 0, 3, 4 and 7 (4 and 7 with the second stage), and
// the audio chain (IF filter, demodulator, audio low-pass and high-pass,
// thinning by 16) on one block of 65536 samples for AM, FM and a sideband.

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "kq/core/model/sampling.h"
#include "kq/core/settings/settings.h"
#include "kq/engines/audio/audio_filters.h"
#include "kq/engines/iq/decimator.h"
#include "kq/engines/shared/stream_receiver.h"
#include "platform_on_dsp/ipp/ipp_signal.h"
#include "instrument/engines/audio/audio_demod.h"

namespace {

// Measures how many times faster than real time the decimator and the audio chain handle one
// block. Both benchmarks build their filters and a test tone before the timed loop, then copy the
// tone afresh over a working block in each iteration, since the stages work in place. After the
// loop they pass the block's input length to SetRealTime, which derives the throughput and
// real-time counters from it.
void SetRealTime(benchmark::State& state, double inputSamplesPerIteration) {
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * inputSamplesPerIteration));
  // The invariant-rate flag multiplies the value by the iterations and divides by the elapsed
  // time. A block of 16384 samples lasts about 33.7 ms, so an iteration of 1 ms would read as
  // 33.7.
  state.counters["realtime_factor"] = benchmark::Counter(inputSamplesPerIteration / kq::kSampleRateHz,
                                                         benchmark::Counter::kIsIterationInvariantRate);
}

// T must have double parts, as the braces forbid narrowing to float; BM_AudioChain therefore
// builds its Ipp32fc tone itself, with casts.
template <typename T>
std::vector<T> Tone(int n, double cyclesPerSample) {
  std::vector<T> tone(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const double phase = 2 * std::numbers::pi * cyclesPerSample * i;
    tone[static_cast<size_t>(i)] = {0.3 * std::cos(phase), 0.3 * std::sin(phase)};
  }
  return tone;
}

void BM_Decimator(benchmark::State& state) {
  const int d = static_cast<int>(state.range(0));
  kq::Decimator decimator(d, kq::Settings::GetMaxIQBandwidth(d) / kq::kSampleRateHz);
  const std::vector<double> flat(kq::Decimator::kCorrectionBins, 0.0);
  decimator.ApplyCorrections(flat.data());
  const std::vector<Ipp64fc> tone = Tone<Ipp64fc>(kq::Decimator::kBlockSamples, 0.001);
  std::vector<Ipp64fc> block(tone.size());
  for (auto _ : state) {
    // The sizes match, so the assignment reuses the block's storage without allocating. The copy
    // itself is part of the measured time.
    block = tone;
    benchmark::DoNotOptimize(decimator.Process(block.data()));
  }
  SetRealTime(state, kq::Decimator::kBlockSamples);
}
BENCHMARK(BM_Decimator)->Arg(0)->Arg(3)->Arg(4)->Arg(7)->Unit(benchmark::kMicrosecond);

void BM_AudioChain(benchmark::State& state) {
  constexpr int kBlock = 65536;
  const int type = static_cast<int>(state.range(0));
  // Cutoffs are given as fractions of the sample rate: 10000 / 486111.1 is about 0.0206.
  kq::ComplexLowpass ifFilter(10000.0 / kq::kSampleRateHz, 1024);
  kq::RealLowpass lowpass(8000.0 / kq::kSampleRateHz, 256);
  kq::FirstOrderHighpass highpass(100.0 / kq::kSampleRateHz);
  instrument::AudioDemodulator demodulator(kBlock, 0.3275 / 75.0, instrument::AudioDemodulator::SidebandLevel::kEnvelopeMean);
  std::vector<Ipp32fc> tone(kBlock);
  for (int i = 0; i < kBlock; ++i) {
    // 0.003 cycles per sample is about 1458 Hz, which lies below both low-pass cutoffs and above
    // the high-pass one.
    const double phase = 2 * std::numbers::pi * 0.003 * i;
    tone[static_cast<size_t>(i)] = {static_cast<float>(0.3 * std::cos(phase)),
                                    static_cast<float>(0.3 * std::sin(phase))};
  }
  std::vector<Ipp32fc> block(kBlock);
  std::vector<float> audio(kBlock);
  std::vector<float> output(kBlock / 16);
  for (auto _ : state) {
    block = tone;
    ifFilter.Filter_I(block.data(), kBlock);
    // Exactly one branch runs for the registered arguments 0, 1 and 2. Another value would leave
    // `audio` without new demodulated samples.
    if (type == 0) demodulator.DemodAM(block.data(), audio.data());
    if (type == 1) demodulator.DemodFM(block.data(), audio.data(), 20000.0);
    if (type == 2) demodulator.DemodSSB(block.data(), audio.data(), true);
    lowpass.Filter_I(audio.data(), kBlock);
    highpass.Filter_I(audio.data(), kBlock);
    // Restarting the phase keeps the same positions in each iteration: 65536 / 16 = 4096 samples,
    // exactly the size of `output`.
    int phase = 0;
    int count = 0;
    ippsSampleDown_32f(audio.data(), kBlock, output.data(), &count, 16, &phase);
    benchmark::DoNotOptimize(output.data());
  }
  // The factor counts samples entering the chain, not the 4096 left after thinning.
  SetRealTime(state, kBlock);
}
BENCHMARK(BM_AudioChain)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace
