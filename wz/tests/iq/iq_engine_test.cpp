// The filtered I/Q engine fed with synthetic transfers, as the device's data
// path hands them on: levels and frequencies at every decimation, stop-band
// rejection, trigger and burst alignment, time stamps, purge and the 16-bit
// output's full scale.

#include "wz/engines/iq/iq_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <numbers>
#include <span>
#include <thread>
#include <vector>

#include "tone_measure.h"
#include "wz/core/model/sampling.h"

namespace wz_test {
using namespace wz;
namespace {

constexpr int kIqTransfer = IQEngineInterface::kTransferSamples;
constexpr int kIqChunk = ChunkTable::kChunkSamples;
constexpr int64_t kTransferNanos = 3737600;  // 299,008 x 12.5 ns
constexpr uint32_t kStartSec = 1000;

// The ADC's samples as a function of their stream position.
using Source = std::function<double(int64_t n)>;

Source Tone(double amplitude, double hz, int64_t onset = 0) {
  return [=](int64_t n) {
    return n < onset ? 0.0 : amplitude * std::cos(2 * std::numbers::pi * (0.25 + hz / kSampleRate) * double(n));
  };
}

class EngineIQTest : public ::testing::Test {
 protected:
  // Decimation 2^e with the widest bandwidth unless one is given.
  void Start(int e, double bandwidth = 1e12, int dataType = 0, double referenceLevel = 0.0) {
    settings_.ConfigIQ(1 << e, bandwidth);
    settings_.iqDataType = dataType;
    settings_.referenceLevel = referenceLevel;
    engine_ = std::make_unique<IQEngine>(&settings_, &sweep_, std::vector<double>(2048, 1.0), store_,
                                         EngineHost{[this] {
                                           fetching_.store(true);
                                           return 0;
                                         }});
  }

  // Stores `count` transfers from the source, with the triggers given as
  // stream positions.
  void Feed(const Source& source, int count, const std::vector<int64_t>& triggerPositions = {}) {
    std::vector<int16_t> samples(kIqTransfer);
    for (int t = 0; t < count; ++t, ++transfer_) {
      const int64_t first = transfer_ * kIqTransfer;
      for (int i = 0; i < kIqTransfer; ++i) {
        samples[static_cast<size_t>(i)] = static_cast<int16_t>(std::lround(32767 * source(first + i)));
      }
      int32_t triggers[17] = {};
      int k = 0;
      for (int64_t p : triggerPositions) {
        if (p >= first && p < first + kIqTransfer) triggers[k++] = static_cast<int32_t>(p - first);
      }
      const int64_t time = int64_t{kStartSec} * 1000000000 + transfer_ * kTransferNanos;
      engine_->Store(samples.data(), triggers, static_cast<uint32_t>(time / 1000000000),
                     static_cast<uint32_t>(time % 1000000000), kSampleRate);
    }
  }

  // Transfers that make `chunks` whole output chunks, with the filter's
  // block rhythm (it takes a block once more than one is waiting).
  static int TransfersFor(int chunks) {
    const int64_t blocks = (int64_t{chunks} * kIqChunk + FastFIR_32f::kInputPerCall - 1) / FastFIR_32f::kInputPerCall;
    return static_cast<int>((blocks * FastFIR_32f::kInputPerCall) / kIqTransfer + 1);
  }

  wzIQPacket Packet(void* data, int count, int32_t* triggers = nullptr, int triggerCount = 0, int purge = 0) {
    wzIQPacket p{};
    p.iqData = data;
    p.iqCount = count;
    p.triggers = triggers;
    p.triggerCount = triggerCount;
    p.purge = purge;
    return p;
  }

  std::vector<Cplx32f> Read(int count, wzIQPacket* out = nullptr) {
    std::vector<Cplx32f> s(static_cast<size_t>(count));
    wzIQPacket p = Packet(s.data(), count);
    EXPECT_EQ(engine_->GetIQ(&p, -1), 0);
    if (out != nullptr) *out = p;
    return s;
  }

  static int64_t Nanos(const wzIQPacket& p) { return int64_t{p.sec} * 1000000000 + p.nano; }

  Settings50C settings_;
  SweepInfo sweep_;
  instrument::IQSampleStore store_;
  std::atomic<bool> fetching_{false};
  std::unique_ptr<IQEngine> engine_;
  int64_t transfer_ = 0;
};

// A tone at centre + rate / 16 comes out at rate / 16 with half the real
// amplitude, at every decimation, the software stage's included.
class EngineIQDecimation : public EngineIQTest, public ::testing::WithParamInterface<int> {};

TEST_P(EngineIQDecimation, ToneAtOffsetKeepsFrequencyAndLevel) {
  const int e = GetParam();
  Start(e);
  const double rate = 40e6 / (1 << e);
  const double amplitude = 0.5;
  Feed(Tone(amplitude, rate / 16), TransfersFor(4));
  const int block = engine_->RingBlock();
  const std::vector<Cplx32f> out = Read(4 * block);
  // The last two chunks: well past the filters' start.
  const ToneFit fit = FitTone(std::span(out).subspan(static_cast<size_t>(2 * block)));
  EXPECT_NEAR(fit.cyclesPerSample, 1.0 / 16, 1e-4) << "e = " << e;
  EXPECT_NEAR(20 * std::log10(fit.amplitude / (amplitude / 2)), 0.0, 0.3) << "e = " << e;
}

INSTANTIATE_TEST_SUITE_P(EveryDecimation, EngineIQDecimation, ::testing::Range(0, 14));

struct StopBandCase {
  int e;
  double bandwidth;  // Hz
  double offset;     // Hz from the centre, outside the band
};

class EngineIQStopBand : public EngineIQTest, public ::testing::WithParamInterface<StopBandCase> {};

TEST_P(EngineIQStopBand, ToneOutsideTheBandIsSuppressedBy60dB) {
  const StopBandCase& c = GetParam();
  Start(c.e, c.bandwidth);
  const double amplitude = 0.5;
  Feed(Tone(amplitude, c.offset), TransfersFor(4));
  const int block = engine_->RingBlock();
  const std::vector<Cplx32f> out = Read(4 * block);
  const double rms = Rms(std::span(out).subspan(static_cast<size_t>(2 * block)));
  EXPECT_LT(20 * std::log10(rms / (amplitude / 2)), -60.0);
}

// The first would alias into the band after the unit-rate stage's fold, the
// second after the software stage's decimation if it did not filter.
INSTANTIATE_TEST_SUITE_P(Cases, EngineIQStopBand,
                         ::testing::Values(StopBandCase{3, 2e6, 6e6}, StopBandCase{10, 20e3, 60e3}));

class EngineIQTrigger : public EngineIQTest, public ::testing::WithParamInterface<int> {};

TEST_P(EngineIQTrigger, TriggerLandsOnTheBurstOnset) {
  const int e = GetParam();
  Start(e);
  const int64_t onset = 1500123;
  const double amplitude = 0.5;
  Feed(Tone(amplitude, 40e6 / (1 << e) / 16, onset), TransfersFor(4), {onset});
  const int block = engine_->RingBlock();
  std::vector<Cplx32f> out(static_cast<size_t>(4 * block));
  int32_t triggers[4] = {};
  wzIQPacket p = Packet(out.data(), 4 * block, triggers, 4);
  ASSERT_EQ(engine_->GetIQ(&p, -7), 0);
  EXPECT_EQ(triggers[1], -7);  // slots without a trigger hold the sentinel
  const auto rising = std::find_if(out.begin(), out.end(), [&](const Cplx32f& x) {
    return std::hypot(x.re, x.im) > amplitude / 4;  // half the burst's level
  });
  ASSERT_NE(rising, out.end());
  EXPECT_NEAR(triggers[0], rising - out.begin(), 2);
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutSoftwareStage, EngineIQTrigger, ::testing::Values(3, 9));

TEST_F(EngineIQTest, PacketTimesAdvanceByCountOverRate) {
  const int e = 5;
  Start(e);
  Feed(Tone(0.1, 1e5), TransfersFor(3));
  const int count = engine_->RingBlock() / 3;
  wzIQPacket first{};
  wzIQPacket second{};
  Read(count, &first);
  Read(count, &second);
  // The first output shows the first input a filter delay later.
  EXPECT_NEAR(Nanos(first), int64_t{kStartSec} * 1000000000 - engine_->FilterDelay() * 12.5, 1);
  EXPECT_NEAR(Nanos(second) - Nanos(first), count * 1e9 / (40e6 / (1 << e)), 1);
  EXPECT_EQ(first.sampleLoss, 0);
}

TEST_F(EngineIQTest, PurgeDiscardsWhatWasBuffered) {
  Start(6);
  const Source tone = Tone(0.1, 1e5);
  Feed(tone, TransfersFor(4));
  const int block = engine_->RingBlock();
  wzIQPacket probe{};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  do {
    Read(0, &probe);
  } while (probe.dataRemaining < 4 * block && std::chrono::steady_clock::now() < deadline);
  ASSERT_EQ(probe.dataRemaining, 4 * block);

  // More input once the purging fetch is waiting.
  fetching_.store(false);
  std::thread feeder([&] {
    while (!fetching_.load()) std::this_thread::yield();
    Feed(tone, 4);
  });
  std::vector<Cplx32f> out(static_cast<size_t>(block));
  wzIQPacket p = Packet(out.data(), block, nullptr, 0, 1);
  ASSERT_EQ(engine_->GetIQ(&p, 0), 0);
  feeder.join();
  // The fifth chunk, the first produced after the purge.
  const double chunkStart = int64_t{kStartSec} * 1e9 + (4.0 * kIqChunk - engine_->FilterDelay()) * 12.5;
  EXPECT_NEAR(static_cast<double>(Nanos(p)), chunkStart, 1);
  EXPECT_EQ(p.dataRemaining, 0);
}

TEST_F(EngineIQTest, SixteenBitFullScaleIsTenDecibelsAboveReference) {
  const double amplitude = 0.5;  // -> 0.25 as a complex tone
  Start(3, 1e12, 1, -10.0);       // full scale at 0 dB: 0.25 is 8192
  Feed(Tone(amplitude, 1e5), TransfersFor(3));
  const int block = engine_->RingBlock();
  std::vector<Cplx16s> out(static_cast<size_t>(3 * block));
  wzIQPacket p = Packet(out.data(), 3 * block);
  ASSERT_EQ(engine_->GetIQ(&p, 0), 0);
  double magnitude = 0.0;
  for (size_t i = static_cast<size_t>(block); i < out.size(); ++i) magnitude += std::hypot(out[i].re, out[i].im);
  magnitude /= static_cast<double>(out.size() - static_cast<size_t>(block));
  EXPECT_NEAR(20 * std::log10(magnitude / 8192), 0.0, 0.3);
}

TEST_F(EngineIQTest, SixteenBitOutputSaturatesAboveFullScale) {
  Start(3, 1e12, 1, -30.0);  // 0.25 is 2.5 times full scale
  Feed(Tone(0.5, 1e5), TransfersFor(3));
  const int block = engine_->RingBlock();
  std::vector<Cplx16s> out(static_cast<size_t>(3 * block));
  wzIQPacket p = Packet(out.data(), 3 * block);
  ASSERT_EQ(engine_->GetIQ(&p, 0), 0);
  // At 2.5 times full scale one part is always beyond it; kept to 16 bits
  // without saturation it would wrap to any value.
  for (size_t i = static_cast<size_t>(block); i < out.size(); ++i) {
    ASSERT_GE(std::max(std::abs(int{out[i].re}), std::abs(int{out[i].im})), 32767) << i;
  }
}

}  // namespace
}  // namespace wz_test

namespace wz_test {
using namespace wz;
namespace {

// Input the filter thread cannot keep up with is dropped from 80 % of the
// store until it is down to 20 %; the packet that delivers the first sample
// after the gap reports the loss, at the final rate's position, also through
// the software stage.
TEST_F(EngineIQTest, InputOverrunMarksTheGapWhereTheStreamResumes) {
  const int e = 9;
  Start(e);
  const Source tone = Tone(0.1, 1e4);
  engine_->HoldFilterForTesting(true);
  const int kept = IQEngine::kDropAbove / kIqTransfer + 1;  // the transfers stored before dropping starts
  Feed(tone, kept + 3);
  engine_->HoldFilterForTesting(false);

  const int block = engine_->RingBlock();
  // Everything before the gap filtered, then the stream resumes.
  const int before = static_cast<int>((int64_t{kept} * kIqTransfer / FastFIR_32f::kInputPerCall) *
                                      FastFIR_32f::kInputPerCall / kIqChunk) * block;
  wzIQPacket probe{};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  do {
    Read(0, &probe);
  } while (probe.dataRemaining < before && std::chrono::steady_clock::now() < deadline);
  ASSERT_GE(probe.dataRemaining, before);
  Feed(tone, 4);

  const int gap = static_cast<int>(int64_t{kept} * kIqTransfer >> (e + 1));
  wzIQPacket p{};
  Read(gap - 2, &p);
  EXPECT_EQ(p.sampleLoss, 0);
  Read(4, &p);
  EXPECT_EQ(p.sampleLoss, 1);
}

}  // namespace
}  // namespace wz_test
