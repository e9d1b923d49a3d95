// The second real-time engine against a simulated unit: a tone at its
// frequency and calibrated level in both traces, the average detector, the
// getters of both precisions, a failed stream read, and destruction while a
// caller waits.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "kq/core/model/sampling.h"
#include "kq/engines/realtime/realtime_engine.h"
#include "kq/tests/engines/realtime/realtime_fixture.h"

namespace kq_test {
namespace {

class RealTimeTest : public RealTimeFixture {
 protected:
  // One output takes about 15556 samples, 32 ms of the stream.
  static constexpr std::uint64_t kOutputMs = 40;

  std::unique_ptr<kq::RealTimeEngine> Build() {
    SetUpRealTime();
    auto engine = std::make_unique<kq::RealTimeEngine>(
        kq::EngineHost{&settings_, fft_.get(), link_.get(), &corrections_, nullptr, &info_});
    min_.assign(static_cast<std::size_t>(info_.sweepLength), 0.0);
    max_.assign(static_cast<std::size_t>(info_.sweepLength), 0.0);
    return engine;
  }

  void Configure(double center, double span, double rbw) {
    ASSERT_EQ(settings_.SetCenterSpan(center, span), kqNoError);
    ASSERT_EQ(settings_.SetSweepCoupling(rbw, rbw, false), kqNoError);
    ASSERT_EQ(settings_.SetGainAtten(1, 1, false), kqNoError);
  }

  std::vector<double> min_;
  std::vector<double> max_;
};

struct RealTimeToneCase {
  const char* name;
  bool kq30;
  double center;
  double toneOffset;  // Hz from the centre
  int detector;       // 0 min and max, 1 average
};

void PrintTo(const RealTimeToneCase& c, std::ostream* os) { *os << c.name; }

class RealTimeToneTest : public RealTimeTest, public ::testing::WithParamInterface<RealTimeToneCase> {};

// Both traces hold the tone at its frequency and calibrated level, the
// minimum never above the maximum; the average detector gives one trace in
// both. The float getters read the next output as the double ones do.
TEST_P(RealTimeToneTest, ToneAtItsFrequencyAndCalibratedLevel) {
  const RealTimeToneCase& c = GetParam();
  constexpr double kAmplitude = 0.1;
  const double tone = c.center + c.toneOffset;
  kq::DeviceInterface& usb = c.kq30 ? OpenKQ30({{tone, kAmplitude}}) : OpenKQ10({{tone, kAmplitude}});
  Configure(c.center, 100e3, 1e3);
  ASSERT_EQ(settings_.SetAcquisition(c.detector, 0), kqNoError);
  paced_ = true;
  std::unique_ptr<kq::RealTimeEngine> engine = Build();
  const ReleaseOnExit release(pacer_);
  const int n = info_.sweepLength;
  ASSERT_EQ(n, static_cast<int>(100e3 / (kq::kSampleRateHz / fft_->fftSize)));
  EXPECT_DOUBLE_EQ(info_.binSize, kq::kSampleRateHz / fft_->fftSize);

  pacer_.Grant(kOutputMs);
  int start = -1;
  int stop = -1;
  ASSERT_EQ(engine->GetPartialSweep(min_.data(), max_.data(), &start, &stop), kqNoError);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(stop, n);
  const auto top = std::max_element(max_.begin(), max_.end());
  const int index = static_cast<int>(top - max_.begin());
  // The nearest point to the tone: every point sits at the frequency
  // reported for it.
  EXPECT_NEAR(info_.startFreq + index * info_.binSize, corrections_.NativeToActualFreq(tone), 0.6 * info_.binSize);
  const double nativeTone = corrections_.ActualToNativeFreq(tone);
  const double nativeCenter = corrections_.ActualToNativeFreq(c.center);
  const double expected = 20.0 * std::log10(kAmplitude) + kWindowFactorDb - usb.AttenStepDb() +
                          corrections_.GetCorrectionAt(nativeTone, 1, 1, 1, nativeTone - nativeCenter, -1);
  EXPECT_NEAR(*top, expected, 1.0);
  EXPECT_NEAR(min_[static_cast<std::size_t>(index)], expected, 1.0);
  EXPECT_LT(max_[index > n / 2 ? 0 : static_cast<std::size_t>(n - 1)], expected - 40.0);
  for (int i = 0; i < n; ++i) {
    if (c.detector == 1) {
      ASSERT_EQ(min_[static_cast<std::size_t>(i)], max_[static_cast<std::size_t>(i)]) << i;
    } else {
      ASSERT_LE(min_[static_cast<std::size_t>(i)], max_[static_cast<std::size_t>(i)]) << i;
    }
  }

  pacer_.Grant(kOutputMs);
  std::vector<float> minF(static_cast<std::size_t>(n));
  std::vector<float> maxF(static_cast<std::size_t>(n));
  ASSERT_EQ(engine->GetSweep(minF.data(), maxF.data()), kqNoError);
  EXPECT_NEAR(maxF[static_cast<std::size_t>(index)], *top, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Cases, RealTimeToneTest,
                         ::testing::Values(RealTimeToneCase{"KQ10", false, 100e6, 20e3, 0},
                                           RealTimeToneCase{"KQ10Average", false, 100e6, -30e3, 1},
                                           // A band whose conversion inverts the spectrum.
                                           RealTimeToneCase{"KQ30Flipped", true, 6.2e9, 25e3, 0}),
                         [](const ::testing::TestParamInfo<RealTimeToneCase>& info) {
                           return std::string(info.param.name);
                         });

// Each output is read once, with its corrections once: reading on through
// more outputs than the ring holds gives the same level every time.
TEST_F(RealTimeTest, EveryOutputCarriesItsCorrectionsOnce) {
  OpenKQ10({{100e6 + 10e3, 0.1}});
  Configure(100e6, 100e3, 1e3);
  paced_ = true;
  std::unique_ptr<kq::RealTimeEngine> engine = Build();
  const ReleaseOnExit release(pacer_);
  int ms = 0;
  EXPECT_EQ(engine->GetSweepTime(&ms), kqNoError);
  EXPECT_EQ(ms, 32);
  pacer_.Grant(kOutputMs);
  ASSERT_EQ(engine->GetSweep(min_.data(), max_.data()), kqNoError);
  const double first = *std::max_element(max_.begin(), max_.end());
  for (int k = 1; k < 40; ++k) {
    pacer_.Grant(kOutputMs);
    ASSERT_EQ(engine->GetSweep(min_.data(), max_.data()), kqNoError);
    ASSERT_NEAR(*std::max_element(max_.begin(), max_.end()), first, 1.0) << k;
  }
}

// A stream read that fails is reported by every output after it.
TEST_F(RealTimeTest, FailedReadGivesUsbErrorFromThenOn) {
  OpenKQ10({{100e6, 0.1}});
  Configure(100e6, 100e3, 1e3);
  std::unique_ptr<kq::RealTimeEngine> engine = Build();
  ASSERT_EQ(engine->GetSweep(min_.data(), max_.data()), kqNoError);
  Unit().LimitDataBytes(0);
  int calls = 0;
  while (engine->GetSweep(min_.data(), max_.data()) == kqNoError) ASSERT_LT(++calls, 100);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(engine->GetSweep(min_.data(), max_.data()), kqUSBCommErr);
}

// Destroying the engine releases a caller that waits for an output, and
// waits for it to leave.
TEST_F(RealTimeTest, DestructionReleasesAWaitingCaller) {
  OpenKQ10({{100e6, 0.1}});
  Configure(100e6, 10e3, 100.0);
  // The stream's first backlog (32768 samples) holds the first output but
  // not the second, and no more comes: the second call waits until the
  // engine goes.
  paced_ = true;
  std::unique_ptr<kq::RealTimeEngine> engine = Build();
  const int hop = fft_->fftSize / 8;
  const int ffts = static_cast<int>(15555.555555555557 / hop);
  ASSERT_LE(fft_->fftSize + (ffts - 1) * hop, 32768);
  ASSERT_GT(fft_->fftSize + (2 * ffts - 1) * hop, 32768);
  kq::RealTimeEngine* raw = engine.get();
  ASSERT_EQ(raw->GetSweep(min_.data(), max_.data()), kqNoError);
  kqStatus status = kqUnknownErr;
  std::atomic<bool> done{false};
  std::thread caller([&] {
    status = raw->GetSweep(min_.data(), max_.data());
    done = true;
  });
  // The call must have begun before the engine goes.
  while (raw->CallersInside() == 0 && !done) std::this_thread::yield();
  EXPECT_FALSE(done);
  pacer_.Release();
  engine.reset();
  caller.join();
  EXPECT_TRUE(status == kqNoError || status == kqUSBCommErr) << status;
}

}  // namespace
}  // namespace kq_test
