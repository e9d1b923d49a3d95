// Output through the exports, read back from the words the simulated unit
// received: sample counts, the tone's frequency and level, triggers, abort,
// repeated output and the continuous wave.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "qra/core/resampling/resample_state.h"
#include "qra/tests/api/generator_fixture.h"

namespace qra_test {
namespace {

using OutputTest = GeneratorTest;

// Waits (bounded, real time) until `condition` holds.
template <typename Condition>
bool WaitUntil(Condition condition) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// n samples of a tone whose `period` samples hold whole cycles, copied from
// one period: a long block costs a copy instead of a sine per sample.
std::vector<float> PeriodicTone(int n, int period, double cycles, double a) {
  const std::vector<float> one = Tone(period, cycles, a);
  std::vector<float> iq;
  iq.reserve(2 * static_cast<size_t>(n));
  while (iq.size() < 2 * static_cast<size_t>(n)) {
    iq.insert(iq.end(), one.begin(), one.begin() + static_cast<std::ptrdiff_t>(
                                                       std::min(one.size(), 2 * static_cast<size_t>(n) - iq.size())));
  }
  return iq;
}

// Waits until the unit has received `n` samples.
bool WaitForSamples(const SimulatedGenerator& unit, uint64_t n) {
  return WaitUntil([&] { return unit.SampleCount() >= n; });
}

TEST_F(OutputTest, EverySubmittedSampleLeavesAsRatioOutputWordsAlsoAcrossARetune) {
  auto unit = Plug(Model::QRA50, kSerial50);
  const int h = Open(kSerial50);
  // Only counts and the stream's well-formedness are checked: the unit need
  // not keep the twenty million words the slowest rate makes.
  unit->SetCaptureSamples(false);
  for (double rate : {50e6, 1e6, 12.5e3}) {
    ASSERT_EQ(qraSetSampleRate(h, rate), qraNoError);
    const int ratio = qra::GetResampleState(rate, false).ResampleRatio();
    unit->ClearCaptured();
    std::vector<float> first = Tone(3001, 0.01, 0.5);
    std::vector<float> second = Tone(1999, 0.02, 0.5);
    ASSERT_EQ(qraSubmitIQ(h, first.data(), 3001), qraNoError);
    ASSERT_EQ(qraSetFrequency(h, 2.4e9), qraNoError);
    ASSERT_EQ(qraOutputWaveform(h, second.data(), 1999), qraNoError);
    EXPECT_EQ(unit->SampleCount(), uint64_t{5000} * ratio) << rate;
    EXPECT_FALSE(unit->StreamError());
  }
}

TEST_F(OutputTest, ToneAppearsAtItsOffsetWithTheLevelOfThePlantedTableAndNoImage) {
  auto unit = Plug(Model::QRA50, kSerial50);
  const int h = Open(kSerial50);
  ASSERT_EQ(qraSetSampleRate(h, 50e6), qraNoError);
  ASSERT_EQ(qraSetLevel(h, -5.5), qraNoError);
  double scale = 0;
  ASSERT_EQ(qraGetIQScale(h, &scale), qraNoError);
  // Configuration 15 reaches -5 dBm at scale 0.5: 0.5 dB less needs 0.5 × 10^(-0.5/20).
  EXPECT_NEAR(scale, 0.5 * std::pow(10.0, -0.5 / 20.0), 1e-6);

  unit->ClearCaptured();
  const double cycles = 1e6 / 50e6;  // +1 MHz
  std::vector<float> tone = Tone(20000, cycles, 0.8);
  ASSERT_EQ(qraOutputWaveform(h, tone.data(), 20000), qraNoError);
  const std::vector<CapturedSample> s = unit->Samples();
  ASSERT_EQ(s.size(), 20000u);
  const size_t first = 2000, n = 10000;  // clear of the filter's start and tail
  const double wanted = ComponentAt(s, first, n, cycles);
  const double image = ComponentAt(s, first, n, -cycles);
  EXPECT_NEAR(wanted, 0.8 * scale * 32768.0, 0.01 * 0.8 * scale * 32768.0);
  EXPECT_LT(20.0 * std::log10(image / wanted), -60.0);
}

TEST_F(OutputTest, TriggerBitRisesWithTheFirstSampleAfterItAndLastsTheTriggerLength) {
  auto unit = Plug(Model::QRA50, kSerial50);
  const int h = Open(kSerial50);
  ASSERT_EQ(qraSetSampleRate(h, 1e6), qraNoError);
  const int ratio = qra::GetResampleState(1e6, false).ResampleRatio();
  const double outputRate = 1e6 * ratio;
  ASSERT_EQ(qraSetTriggerLength(h, 20e-6), qraNoError);
  unit->ClearCaptured();
  std::vector<float> a = Tone(700, 0.01, 0.5), b = Tone(900, 0.01, 0.5);
  ASSERT_EQ(qraSubmitIQ(h, a.data(), 700), qraNoError);
  ASSERT_EQ(qraSubmitTrigger(h), qraNoError);
  ASSERT_EQ(qraOutputWaveform(h, b.data(), 900), qraNoError);
  const std::vector<CapturedSample> s = unit->Samples();
  ASSERT_EQ(s.size(), size_t{1600} * ratio);
  const auto rise = std::find_if(s.begin(), s.end(), [](const auto& x) { return x.trigger; });
  ASSERT_NE(rise, s.end());
  EXPECT_EQ(rise - s.begin(), 700 * ratio);
  const auto fall = std::find_if(rise, s.end(), [](const auto& x) { return !x.trigger; });
  EXPECT_EQ(fall - rise, std::lround(outputRate * 20e-6));
  EXPECT_TRUE(std::none_of(fall, s.end(), [](const auto& x) { return x.trigger; }));
}

TEST_F(OutputTest, AbortDropsQueuedSamplesAndReleasesTheRings) {
  auto unit = Plug(Model::QRA50, kSerial50);
  const int h = Open(kSerial50);
  const int ratio = qra::GetResampleState(50e6, false).ResampleRatio();
  // Only counts and the stream's well-formedness are checked: the unit need
  // not keep the ten million samples it is sent.
  unit->SetCaptureSamples(false);
  // The unit takes nothing until the test lets it: the samples stay queued in
  // the rings (8 million of their 10.5 million slots) while the abort comes.
  unit->HoldOutput();
  struct Reopen {
    SimulatedGenerator& unit;
    ~Reopen() { unit.ReleaseOutput(); }
  } reopen{*unit};
  std::vector<float> block = PeriodicTone(2'000'000, 100, 0.01, 0.5);
  for (int k = 0; k < 4; ++k) ASSERT_EQ(qraSubmitIQ(h, block.data(), 2'000'000), qraNoError);
  ASSERT_TRUE(WaitUntil([&] { return unit->TransferHeld(); }));

  std::atomic<bool> aborted{false};
  int abortStatus = qraNoError;
  std::thread abortCall([&] {
    abortStatus = qraAbort(h);
    aborted = true;
  });
  // One transfer at a time until the transmit thread has seen the abort: the
  // abort waits for it, and whatever it had not sent by then is dropped.
  int admitted = 0;
  while (!aborted.load()) {
    if (!WaitUntil([&] { return aborted.load() || unit->TransferHeld(); }) || admitted > 40) {
      ADD_FAILURE() << "the abort never reached the transmit thread";
      unit->ReleaseOutput();
      break;
    }
    if (aborted.load()) break;
    unit->LetOneTransferThrough();  // a transfer waits: it passes now
    ++admitted;
  }
  abortCall.join();
  EXPECT_EQ(abortStatus, qraNoError);
  EXPECT_LE(unit->SampleCount(), uint64_t(admitted) * 8192 * 32) << "at most what was admitted";
  EXPECT_LT(unit->SampleCount(), uint64_t{8'000'000} * ratio) << "queued samples were dropped";

  unit->ReleaseOutput();
  unit->ClearCaptured();
  // The rings are whole again: a submission as large as a ring goes through.
  std::vector<float> big = PeriodicTone(0xA00000 - 100, 100, 0.01, 0.5);
  ASSERT_EQ(qraOutputWaveform(h, big.data(), 0xA00000 - 100), qraNoError);
  EXPECT_EQ(unit->SampleCount(), uint64_t{0xA00000 - 100});
  EXPECT_FALSE(unit->StreamError());
}

TEST_F(OutputTest, RepeatedWaveformStreamsPhaseContinuousAndRefusesFlushWhileRunning) {
  auto unit = Plug(Model::QRA50, kSerial50);
  const int h = Open(kSerial50);
  ASSERT_EQ(qraSetLevel(h, -5.0), qraNoError);
  // The unit takes the stream as fast as the host sends it; it keeps the
  // samples the check reads and counts the rest.
  unit->SetCaptureLimit(600'000);
  // 100 samples holding exactly 3 cycles: a seamless loop.
  std::vector<float> loop = Tone(100, 0.03, 0.5);
  ASSERT_EQ(qraRepeatWaveform(h, loop.data(), 100), qraNoError);
  QraBool active = qraFalse;
  EXPECT_EQ(qraIsWaveformActive(h, &active), qraNoError);
  EXPECT_EQ(active, qraTrue);
  EXPECT_EQ(qraFlush(h), qraWaveformActiveErr);
  EXPECT_EQ(qraFlushAndWait(h), qraWaveformActiveErr);
  ASSERT_TRUE(WaitForSamples(*unit, 600'000));
  ASSERT_EQ(qraAbort(h), qraNoError);
  EXPECT_EQ(qraIsWaveformActive(h, &active), qraNoError);
  EXPECT_EQ(active, qraFalse);

  const std::vector<CapturedSample> s = unit->Samples();
  // Past the filter's start, every sample continues the tone: the phase step
  // between neighbours stays 0.03 cycles across the passes' joins.
  size_t checked = 0;
  for (size_t k = 1000; k + 1 < std::min<size_t>(s.size(), 500'000); ++k) {
    const std::complex<double> a(s[k].i, s[k].q), b(s[k + 1].i, s[k + 1].q);
    const double step = std::arg(b * std::conj(a)) / (2.0 * M_PI);
    ASSERT_NEAR(step, 0.03, 0.002) << "sample " << k;
    ++checked;
  }
  EXPECT_GT(checked, 400'000u);
}

TEST_F(OutputTest, Qra80ContinuousWaveAt10MHzRestartsAfterARetune) {
  auto unit = Plug(Model::QRA80, kSerial80);
  const int h = Open(kSerial80);
  unit->SetCaptureSamples(false);  // the wave streams as fast as the host sends
  ASSERT_EQ(qraSetFrequency(h, 10e6), qraNoError) << "the QRA80 reaches down to 100 kHz";
  ASSERT_EQ(qraOutputCW(h), qraNoError);
  ASSERT_TRUE(WaitForSamples(*unit, 200'000));
  ASSERT_EQ(qraSetFrequency(h, 20e6), qraNoError);
  QraBool active = qraFalse;
  EXPECT_EQ(qraIsWaveformActive(h, &active), qraNoError);
  EXPECT_EQ(active, qraTrue) << "the wave resumes at the new frequency";
  unit->ClearCaptured();
  ASSERT_TRUE(WaitForSamples(*unit, 200'000));
  EXPECT_EQ(qraFlush(h), qraWaveformActiveErr);
  ASSERT_EQ(qraAbort(h), qraNoError);
  EXPECT_FALSE(unit->StreamError());
  double hz = 0;
  EXPECT_EQ(qraGetFrequency(h, &hz), qraNoError);
  EXPECT_EQ(hz, 20e6);
}

}  // namespace
}  // namespace qra_test
