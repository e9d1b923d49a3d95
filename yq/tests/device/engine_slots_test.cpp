// The engines the configuration gate does not admit, reached through an open
// Device against the simulated YQ70: each ConfigureX builds its engine
// into the device's slot and enters its mode, the fetch exports reach that
// engine and no other, and the hand-over between modes stops the engines in
// an order their threads survive. Clients still see the gate refuse.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "sim/yq/signal_source.h"
#include "yq/core/api/device_table.h"
#include "yq/core/device/yq_device.h"
#include "yq/core/model/sampling.h"
#include "yq/tests/device/device_fixture.h"

namespace yq_test {
namespace {

constexpr double kToneDbm = -20.0;
constexpr int kAudioBlock = 1000;
constexpr int kFullBandBlock = yq::FullBandIQEngine::kBlockSamples;

class EngineSlotsTest : public DeviceTest {
 protected:
  void SetUp() override {
    handle_ = OpenUnit();
    ASSERT_GE(handle_, 0);
    Analyzer().SetSampleSource(source_);
    device_ = yq::Devices().At(handle_);
    ASSERT_NE(device_, nullptr);
  }

  YqMode Mode() {
    YqMode mode = static_cast<YqMode>(-1);
    EXPECT_EQ(yqGetCurrentMode(handle_, &mode), yqNoError);
    return mode;
  }

  // A span the narrow-RBW sweep takes from one tuning.
  void NarrowSpan(double centre, double span, double rbw) {
    ASSERT_EQ(device_->SetSweepStartStop(centre - span / 2, centre + span / 2), yqNoError);
    ASSERT_EQ(device_->SetSweepCoupling(rbw, rbw, 1e-6), yqNoError);
    ASSERT_EQ(device_->SetSweepWindow(yqWindowFlatTop), yqNoError);
  }

  // A one-step I/Q sweep list of `samples` at `freq`.
  void OneStepList(double freq, uint32_t samples) {
    ASSERT_EQ(device_->SetIQSweepListSteps(1), yqNoError);
    ASSERT_EQ(device_->SetIQSweepListFreq(0, freq), yqNoError);
    ASSERT_EQ(device_->SetIQSweepListSampleCount(0, samples), yqNoError);
  }

  std::shared_ptr<sim::yq::SignalSource> source_ = std::make_shared<sim::yq::SignalSource>();
  int handle_ = -1;
  yq::Device* device_ = nullptr;
};

// The fetches of every mode, as a client calls them; each gives
// yqInvalidConfigurationErr outside its own mode.
struct Fetch {
  const char* name;
  YqMode mode;
  std::function<YqStatus(int)> call;
};

std::vector<Fetch> AllFetches() {
  static std::vector<float> floats(2 * kFullBandBlock);
  static std::vector<int64_t> times(16);
  return {
      {"sweep", yqModeSweeping, [](int h) { return yqGetSweep(h, nullptr, nullptr, nullptr); }},
      {"real-time frame", yqModeRealTime,
       [](int h) { return yqGetRealTimeFrame(h, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); }},
      {"I/Q", yqModeIQStreaming,
       [](int h) { return yqGetIQ(h, floats.data(), 1, nullptr, 0, nullptr, yqFalse, nullptr, nullptr); }},
      {"sweep-list corrections", yqModeIQSweepList,
       [](int h) { return yqIQSweepListGetCorrections(h, floats.data()); }},
      {"sweep-list sweep", yqModeIQSweepList,
       [](int h) { return yqIQSweepListGetSweep(h, floats.data(), times.data()); }},
      {"audio", yqModeAudio, [](int h) { return yqGetAudio(h, floats.data()); }},
  };
}

TEST_F(EngineSlotsTest, EachModeAnswersOnlyItsOwnFetches) {
  OneStepList(1e9, 2048);
  NarrowSpan(1e9, 10e6, 30e3);
  const struct {
    YqMode mode;
    std::function<YqStatus()> configure;
  } modes[] = {
      {yqModeRealTime, [&] { return device_->ConfigureRealTime(); }},
      {yqModeIQSweepList, [&] { return device_->ConfigureIQSweepList(); }},
      {yqModeAudio, [&] { return device_->ConfigureAudio(); }},
      {yqModeIQFullBand, [&] { return device_->ConfigureFullBandIQ(); }},
      {yqModeSweeping, [&] { return device_->ConfigureNarrowSweep(); }},
  };
  std::vector<float> block(2 * kFullBandBlock);
  for (const auto& m : modes) {
    ASSERT_EQ(m.configure(), yqNoError) << m.mode;
    EXPECT_EQ(Mode(), m.mode);
    for (const Fetch& f : AllFetches()) {
      if (f.mode != m.mode) {
        EXPECT_EQ(f.call(handle_), yqInvalidConfigurationErr) << f.name << " in mode " << m.mode;
      }
    }
    EXPECT_EQ(device_->GetIQFullBand(block.data()) == yqInvalidConfigurationErr, m.mode != yqModeIQFullBand)
        << "full band in mode " << m.mode;
  }
  ASSERT_EQ(yqAbort(handle_), yqNoError);
  EXPECT_EQ(Mode(), yqModeIdle);
  for (const Fetch& f : AllFetches()) EXPECT_EQ(f.call(handle_), yqInvalidConfigurationErr) << f.name << " when idle";
  EXPECT_EQ(device_->GetIQFullBand(block.data()), yqInvalidConfigurationErr);
  EXPECT_EQ(Analyzer().UnhandledWords(), 0u);
}

TEST_F(EngineSlotsTest, RealTimeFramesShowTheTone) {
  constexpr double kTone = 1005e6;  // on a bin of the default 1 GHz, 40 MHz span
  source_->SetTones({{kTone, kToneDbm}});
  ASSERT_EQ(device_->ConfigureRealTime(), yqNoError);
  yq::RealTimeSettings s;
  ASSERT_EQ(device_->GetRealTimeSettings(s), yqNoError);
  std::vector<float> color(static_cast<size_t>(s.frameWidth) * yq::kRealTimeFrameHeight), alpha(color.size());
  std::vector<float> minTrace(static_cast<size_t>(s.sweepSize)), maxTrace(minTrace.size());
  int frameCount = -1;
  int64_t timestamp = 0;
  for (int frame = 0; frame < 3; ++frame) {
    ASSERT_GE(yqGetRealTimeFrame(handle_, color.data(), alpha.data(), minTrace.data(), maxTrace.data(), &frameCount,
                                 &timestamp),
              yqNoError);
  }
  EXPECT_GE(frameCount, 2);
  EXPECT_GT(timestamp, 0);
  const auto peak = std::max_element(maxTrace.begin(), maxTrace.end()) - maxTrace.begin();
  EXPECT_NEAR(s.actualStartFreq + static_cast<double>(peak) * s.binSize, kTone, s.binSize);
  EXPECT_NEAR(maxTrace[static_cast<size_t>(peak)], kToneDbm, 0.5);
}

TEST_F(EngineSlotsTest, FullBandCaptureAtTheDeviceLO) {
  constexpr double kLO = 34 * 30.72e6;
  const double delta = 3 * yq::kSampleRate / 64;  // on a bin of the block
  source_->SetTones({{kLO - 23.04e6 + delta, kToneDbm}});
  ASSERT_EQ(device_->SetIQFullBandLO(kLO), yqNoError);
  ASSERT_EQ(device_->ConfigureFullBandIQ(), yqNoError);
  std::vector<float> block(2 * kFullBandBlock);
  ASSERT_EQ(device_->GetIQFullBand(block.data()), yqNoError);
  std::complex<double> sum = 0.0;
  for (int n = 0; n < kFullBandBlock; ++n) {
    const std::complex<double> x(block[2 * static_cast<size_t>(n)], block[2 * static_cast<size_t>(n) + 1]);
    sum += x * std::polar(1.0, -2.0 * std::numbers::pi * delta / yq::kSampleRate * n);
  }
  EXPECT_GT(20.0 * std::log10(std::abs(sum) / kFullBandBlock), kToneDbm - 6.0);

  // The LO setting 0 is held at the lowest LO, which the capture takes.
  ASSERT_EQ(device_->SetIQFullBandLO(0.0), yqNoError);
  ASSERT_EQ(device_->ConfigureFullBandIQ(), yqNoError);
  EXPECT_EQ(device_->GetIQFullBand(block.data()), yqNoError);

  // The export still meets the gate and leaves the engine as it was.
  EXPECT_EQ(yqAdminGetFullBandIQ(handle_, kLO, block.data()), yqInvalidConfigurationErr);
  EXPECT_EQ(Mode(), yqModeIQFullBand);
  EXPECT_EQ(device_->GetIQFullBand(block.data()), yqNoError);
}

TEST_F(EngineSlotsTest, SweepListQueuesAndFinishesThroughTheDevice) {
  constexpr uint32_t kSamples = 4096;
  OneStepList(1e9, kSamples);
  ASSERT_EQ(device_->SetIQSweepListDataType(yqDataType32fc), yqNoError);
  ASSERT_EQ(device_->ConfigureIQSweepList(), yqNoError);
  float correction = 0.0f;
  ASSERT_EQ(yqIQSweepListGetCorrections(handle_, &correction), yqNoError);
  EXPECT_GT(correction, 0.0f);

  std::vector<float> first(2 * kSamples), second(2 * kSamples);
  int64_t times[2] = {};
  ASSERT_EQ(yqIQSweepListStartSweep(handle_, 0, first.data(), &times[0]), yqNoError);
  ASSERT_EQ(yqIQSweepListStartSweep(handle_, 1, second.data(), &times[1]), yqNoError);
  EXPECT_EQ(yqIQSweepListStartSweep(handle_, 1, second.data(), &times[1]), yqSweepAlreadyActiveErr);
  EXPECT_EQ(yqIQSweepListFinishSweep(handle_, 1), yqNoError);
  EXPECT_EQ(yqIQSweepListFinishSweep(handle_, 0), yqNoError);
  EXPECT_GT(times[0], 0);
  EXPECT_GT(times[1], times[0]);
  EXPECT_EQ(yqIQSweepListFinishSweep(handle_, 16), yqInvalidParameterErr);
  EXPECT_EQ(yqIQSweepListStartSweep(handle_, 2, nullptr, nullptr), yqNullPtrErr) << "no destination";
  EXPECT_EQ(yqIQSweepListGetSweep(handle_, first.data(), nullptr), yqNoError);
}

TEST_F(EngineSlotsTest, ANarrowSweepPastThePlanBoundIsRefusedAndLeavesTheDeviceIdle) {
  NarrowSpan(1e9, 10e6, 1000);
  ASSERT_EQ(device_->SetSweepCoupling(1000, 1000, 10.0), yqNoError);  // a capture of 1.2 GB
  EXPECT_EQ(device_->ConfigureNarrowSweep(), yqAllocationErr);
  EXPECT_EQ(Mode(), yqModeIdle);
}

TEST_F(EngineSlotsTest, GetSweepFallsBackToTheNarrowEngine) {
  constexpr double kTone = 1e9 - 3.3e6;
  source_->SetTones({{kTone, kToneDbm}});
  NarrowSpan(1e9, 10e6, 3e3);
  ASSERT_EQ(device_->ConfigureNarrowSweep(), yqNoError);
  yq::SweepSettings s;
  ASSERT_EQ(device_->GetSweepSettings(s), yqNoError);
  std::vector<float> min(static_cast<size_t>(s.sweepSize)), max(min.size());
  int64_t time = 0;
  ASSERT_EQ(yqGetSweep(handle_, min.data(), max.data(), &time), yqNoError);
  const auto peak = std::max_element(max.begin(), max.end()) - max.begin();
  EXPECT_NEAR(s.actualStartFreq + static_cast<double>(peak) * s.binSize, kTone, s.binSize);
  EXPECT_NEAR(max[static_cast<size_t>(peak)], kToneDbm, 0.5);
  EXPECT_GT(time, 0);

  // The stepped sweep replaces it, and GetSweep takes that one.
  ASSERT_EQ(yqConfigure(handle_, yqModeSweeping), yqNoError);
  ASSERT_EQ(device_->GetSweepSettings(s), yqNoError);
  min.assign(static_cast<size_t>(s.sweepSize), 0.0f);
  max.assign(min.size(), 0.0f);
  EXPECT_EQ(yqGetSweep(handle_, min.data(), max.data(), &time), yqNoError);
}

// Upper sideband of a tone 1.5 kHz above the centre: heard while the engine
// listens to the upper sideband, gone once the device's setter turns it to
// the lower one.
TEST_F(EngineSlotsTest, AudioFollowsTheDeviceSettingsWhileRunning) {
  constexpr double kCentre = 1e9;
  source_->SetTones({{kCentre + 1500.0, kToneDbm}});
  ASSERT_EQ(device_->SetAudioCenterFreq(kCentre), yqNoError);
  ASSERT_EQ(device_->SetAudioType(yqAudioTypeUSB), yqNoError);
  ASSERT_EQ(device_->ConfigureAudio(), yqNoError);
  EXPECT_EQ(Mode(), yqModeAudio);
  EXPECT_DOUBLE_EQ(device_->GetIQCenterFreq(), kCentre) << "the I/Q record follows the audio centre";

  auto rms = [&] {
    std::vector<float> block(kAudioBlock);
    // The filters and gain levels settle over the first blocks.
    for (int i = 0; i < 16; ++i) EXPECT_GE(yqGetAudio(handle_, block.data()), yqNoError);
    double power = 0.0;
    for (const float v : block) power += static_cast<double>(v) * v;
    return std::sqrt(power / kAudioBlock);
  };
  const double upper = rms();
  EXPECT_GT(upper, 0.1);
  ASSERT_EQ(device_->SetAudioType(yqAudioTypeLSB), yqNoError);
  EXPECT_LT(rms(), upper * 0.01);
}

// The audio engine's thread reads from the I/Q engine: every way out of the
// audio mode stops it first (a wrong order is a use after free that the
// sanitizers report).
TEST_F(EngineSlotsTest, LeavingAudioStopsItBeforeItsStream) {
  std::vector<float> block(kAudioBlock);
  const std::function<YqStatus()> exits[] = {
      [&] { return yqAbort(handle_); },
      [&] { return yqConfigure(handle_, yqModeSweeping); },
      [&] { return device_->ConfigureAudio(); },
      [&] { return device_->ConfigureRealTime(); },
  };
  for (const auto& leave : exits) {
    ASSERT_EQ(device_->ConfigureAudio(), yqNoError);
    ASSERT_GE(yqGetAudio(handle_, block.data()), yqNoError);
    ASSERT_EQ(leave(), yqNoError);
  }
  EXPECT_EQ(yqCloseDevice(handle_), yqNoError) << "closing stops the last engine";
}

TEST_F(EngineSlotsTest, TheGateStillRefusesTheseModes) {
  for (const YqMode mode : {yqModeRealTime, yqModeIQSweepList, yqModeAudio, yqModeIQFullBand}) {
    EXPECT_EQ(yqConfigure(handle_, mode), yqInvalidConfigurationErr) << mode;
    EXPECT_EQ(Mode(), yqModeIdle) << mode;
  }
  std::vector<float> block(2 * kFullBandBlock);
  EXPECT_EQ(yqAdminGetFullBandIQ(handle_, 1e9, block.data()), yqInvalidConfigurationErr);
  EXPECT_EQ(Mode(), yqModeIdle);
}

}  // namespace
}  // namespace yq_test
