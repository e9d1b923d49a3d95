// The real-time image engine against a simulated unit, built as the device's
// real-time set-up builds it: a tone in its column and at its calibrated
// level, the frame hand-over and the density window, the sweep getters'
// arrays, a failed stream read, and destruction while a caller waits.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <numeric>
#include <thread>
#include <vector>

#include "kq/core/model/sampling.h"
#include "kq/engines/realtime/realtime_image_engine.h"
#include "kq/engines/shared/rbw_fft.h"
#include "kq/tests/engines/realtime/realtime_fixture.h"

namespace kq_test {
namespace {

constexpr int kHeight = kq::RealTimeImagePlan::kHeight;

class RealTimeImageEngineTest : public RealTimeFixture {
 protected:
  // A quick frame (QuickFrames) takes 17920 samples, 37 ms of the stream.
  static constexpr std::uint64_t kQuickFrameMs = 40;
  std::unique_ptr<kq::RealTimeImageEngine> Build() {
    SetUpRealTime();
    auto engine = std::make_unique<kq::RealTimeImageEngine>(
        kq::EngineHost{&settings_, fft_.get(), link_.get(), &corrections_, nullptr, &info_});
    trace_.assign(static_cast<std::size_t>(info_.sweepLength), 0.0f);
    frame_.assign(static_cast<std::size_t>(info_.rtFrameWidth * info_.rtFrameHeight), -1.0f);
    return engine;
  }

  // Quick frames: a 10 kHz RBW (N = 256) and a hop of 10 windows give 7
  // FFTs a frame.
  void QuickFrames(double center, double span) {
    ASSERT_EQ(settings_.SetCenterSpan(center, span), kqNoError);
    ASSERT_EQ(settings_.SetSweepCoupling(10e3, 10e3, false), kqNoError);
    ASSERT_EQ(settings_.SetRealTimeOverlap(10.0), kqNoError);
    ASSERT_EQ(settings_.SetGainAtten(1, 1, false), kqNoError);
  }

  // The hits of one column, summed over the rows (a fraction of the frame's
  // FFTs: 1 per frame in the window).
  double ColumnSum(int column) const {
    double sum = 0.0;
    for (int r = 0; r < kHeight; ++r) sum += frame_[static_cast<std::size_t>(r * info_.rtFrameWidth + column)];
    return sum;
  }
  int BusiestRow(int column) const {
    int best = 0;
    for (int r = 1; r < kHeight; ++r) {
      if (frame_[static_cast<std::size_t>(r * info_.rtFrameWidth + column)] >
          frame_[static_cast<std::size_t>(best * info_.rtFrameWidth + column)]) {
        best = r;
      }
    }
    return best;
  }

  std::vector<float> trace_;
  std::vector<float> frame_;
};

struct ImageToneCase {
  const char* name;
  bool kq30;
  double center;
  double toneOffset;  // Hz from the centre
  int scale;          // 0 log, 1 linear
  bool automatic;     // attenuation and gain chosen from the reference level
};

void PrintTo(const ImageToneCase& c, std::ostream* os) { *os << c.name; }

class RealTimeImageToneTest : public RealTimeImageEngineTest, public ::testing::WithParamInterface<ImageToneCase> {};

// The tone's trace point sits at its frequency and calibrated level, and its
// image column counts every FFT of the frame at the row of that level.
TEST_P(RealTimeImageToneTest, ToneInItsColumnAtItsCalibratedLevel) {
  const ImageToneCase& c = GetParam();
  constexpr double kAmplitude = 0.1;
  const double tone = c.center + c.toneOffset;
  kq::DeviceInterface& usb = c.kq30 ? OpenKQ30({{tone, kAmplitude}}) : OpenKQ10({{tone, kAmplitude}});
  ASSERT_EQ(settings_.SetLevel(-10.0), kqNoError);
  QuickFrames(c.center, 200e3);
  if (c.automatic) {
    ASSERT_EQ(settings_.SetGainAtten(-1, -1, false), kqNoError);
  }
  ASSERT_EQ(settings_.SetAcquisition(0, c.scale), kqNoError);
  ASSERT_EQ(settings_.SetRealTime(100.0, 30), kqNoError);
  paced_ = true;
  std::unique_ptr<kq::RealTimeImageEngine> engine = Build();
  const ReleaseOnExit release(pacer_);
  pacer_.Grant(kQuickFrameMs);
  ASSERT_EQ(info_.rtFrameHeight, kHeight);
  ASSERT_GT(info_.rtFrameWidth, 0);

  ASSERT_EQ(engine->GetSweep(trace_.data(), frame_.data()), kqNoError);
  const auto top = std::max_element(trace_.begin(), trace_.end());
  const int index = static_cast<int>(top - trace_.begin());
  // The nearest point to the tone: every point sits at the frequency
  // reported for it.
  EXPECT_NEAR(info_.startFreq + index * info_.binSize, corrections_.NativeToActualFreq(tone), 0.6 * info_.binSize);
  // The engine's choice, when automatic, is its own to make; the level
  // follows it.
  const int atten = settings_.attenInUse;
  const int gain = settings_.gainInUse;
  if (!c.automatic) {
    EXPECT_EQ(atten, 1);
    EXPECT_EQ(gain, 1);
  }
  // The correction of the tone's frequency where it sits in the IF.
  const double nativeTone = corrections_.ActualToNativeFreq(tone);
  const double nativeCenter = corrections_.ActualToNativeFreq(c.center);
  const double expected = 20.0 * std::log10(kAmplitude) + kWindowFactorDb - atten * usb.AttenStepDb() +
                          corrections_.GetCorrectionAt(nativeTone, atten, gain, 1, nativeTone - nativeCenter, -1);
  EXPECT_NEAR(*top, expected, 1.0);
  EXPECT_LT(trace_[index > info_.sweepLength / 2 ? 0 : info_.sweepLength - 1], expected - 40.0);

  // Every FFT hit the tone's column once, at the level of its trace point.
  const int column = index / (info_.sweepLength / info_.rtFrameWidth);
  EXPECT_NEAR(ColumnSum(column), 1.0, 1e-4);
  double row = 0.0;
  if (c.scale == 0) {
    row = (expected - (-10.0 - 100.0)) * 2.56;
  } else {
    row = std::pow(10.0, (expected + 46.9897) / 20.0) * 255.0 / std::pow(10.0, (-10.0 + 46.9897) / 20.0);
  }
  EXPECT_NEAR(BusiestRow(column), row, 3.0);
}

INSTANTIATE_TEST_SUITE_P(Cases, RealTimeImageToneTest,
                         ::testing::Values(ImageToneCase{"KQ10", false, 100e6, 30e3, 0, false},
                                           ImageToneCase{"KQ10Linear", false, 100e6, -45e3, 1, false},
                                           ImageToneCase{"KQ10Automatic", false, 300e6, 10e3, 0, true},
                                           ImageToneCase{"KQ30", true, 2.4e9, -60e3, 0, false},
                                           // A band whose conversion inverts the spectrum.
                                           ImageToneCase{"KQ30Flipped", true, 6.2e9, 25e3, 0, false}),
                         [](const ::testing::TestParamInfo<ImageToneCase>& info) {
                           return std::string(info.param.name);
                         });

// Each call hands over the next frame, once complete; a frame counts the
// hits of itself and the 18 before it, so a column's hits grow by one
// frame's worth for 19 frames and then stay.
TEST_F(RealTimeImageEngineTest, FramesFollowInOrderOverASlidingWindowOf19) {
  OpenKQ10({{100e6, 0.1}});
  QuickFrames(100e6, 200e3);
  paced_ = true;
  std::unique_ptr<kq::RealTimeImageEngine> engine = Build();
  const ReleaseOnExit release(pacer_);
  for (int k = 0; k < 24; ++k) {
    SCOPED_TRACE(k);
    pacer_.Grant(kQuickFrameMs);
    ASSERT_EQ(engine->GetSweep(trace_.data(), frame_.data()), kqNoError);
    const double frames = std::min(k + 1, 19);
    EXPECT_NEAR(ColumnSum(0), frames, 1e-3);
    EXPECT_NEAR(ColumnSum(info_.rtFrameWidth - 1), frames, 1e-3);
    EXPECT_NEAR(std::accumulate(frame_.begin(), frame_.end(), 0.0), frames * info_.rtFrameWidth, 0.05);
  }
}

// The sweep getters' second array holds one trace, not an image: they hand
// out the trace alone, into both arrays. The double ones are not served.
TEST_F(RealTimeImageEngineTest, SweepGettersFillOnlyTheirTraces) {
  OpenKQ10({{100e6, 0.1}});
  QuickFrames(100e6, 200e3);
  std::unique_ptr<kq::RealTimeImageEngine> engine = Build();
  const int n = info_.sweepLength;
  // Exactly one trace each, so that a write past it is caught.
  auto min = std::make_unique<float[]>(static_cast<std::size_t>(n));
  auto max = std::make_unique<float[]>(static_cast<std::size_t>(n));
  int start = -1;
  int stop = -1;
  ASSERT_EQ(engine->GetPartialSweep(min.get(), max.get(), &start, &stop), kqNoError);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(stop, n);
  EXPECT_TRUE(std::equal(min.get(), min.get() + n, max.get()));
  EXPECT_GT(*std::max_element(min.get(), min.get() + n), -60.0f);

  std::vector<double> dmin(static_cast<std::size_t>(n), 7.0);
  std::vector<double> dmax(static_cast<std::size_t>(n), 7.0);
  EXPECT_EQ(engine->GetSweep(dmin.data(), dmax.data()), kqInvalidModeErr);
  EXPECT_EQ(engine->GetPartialSweep(dmin.data(), dmax.data(), &start, &stop), kqInvalidModeErr);
  EXPECT_EQ(std::count(dmin.begin(), dmin.end(), 7.0) + std::count(dmax.begin(), dmax.end(), 7.0), 2 * n);
  int ms = -5;
  EXPECT_EQ(engine->GetSweepTime(&ms), kqNoError);
  EXPECT_EQ(ms, -5);
}

// A stream read that fails is reported by the frame that holds it and by
// every frame after it; frames keep coming.
TEST_F(RealTimeImageEngineTest, FailedReadGivesUsbErrorFromThenOn) {
  OpenKQ10({{100e6, 0.1}});
  QuickFrames(100e6, 200e3);
  std::unique_ptr<kq::RealTimeImageEngine> engine = Build();
  ASSERT_EQ(engine->GetSweep(trace_.data(), frame_.data()), kqNoError);
  Unit().LimitDataBytes(0);
  int calls = 0;
  while (engine->GetSweep(trace_.data(), frame_.data()) == kqNoError) ASSERT_LT(++calls, 100);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(engine->GetSweep(trace_.data(), frame_.data()), kqUSBCommErr);
}

// Destroying the engine releases a caller that waits for a long frame, and
// waits for it to leave.
TEST_F(RealTimeImageEngineTest, DestructionReleasesAWaitingCaller) {
  OpenKQ10({{100e6, 0.1}});
  ASSERT_EQ(settings_.SetCenterSpan(100e6, 10e3), kqNoError);
  ASSERT_EQ(settings_.SetSweepCoupling(100.0, 100.0, false), kqNoError);
  ASSERT_EQ(settings_.SetRealTime(100.0, 4), kqNoError);
  std::unique_ptr<kq::RealTimeImageEngine> engine = Build();
  kq::RealTimeImageEngine* raw = engine.get();
  kqStatus status = kqUnknownErr;
  std::atomic<bool> done{false};
  std::thread caller([&] {
    status = raw->GetSweep(trace_.data(), frame_.data());
    done = true;
  });
  // The call must have begun before the engine goes.
  while (raw->CallersInside() == 0 && !done) std::this_thread::yield();
  engine.reset();
  caller.join();
  EXPECT_TRUE(status == kqNoError || status == kqUSBCommErr) << status;
}

}  // namespace
}  // namespace kq_test
