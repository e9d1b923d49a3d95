// The engines no zrConfigure mode reaches, each built by its Device plan
// method on a device opened against a simulated ZR80A and driven through the
// device's forwarding methods: the mode each enters, the tone of the scene
// where the plan puts it and at the level the calibration gives, the
// hand-over from one engine to the next, and the refusals (a narrow span
// wider than its capture, a sweep list planned for the other link, the
// getters of the modes not entered).

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "sim/zr/iq_stream_synth.h"
#include "zr/core/device/zr_device.h"
#include "zr/core/settings/settings.h"
#include "zr/core/transport/device_interface_usb.h"
#include "zr/engines/realtime/realtime_plan.h"
#include "zr/engines/narrow_sweep/narrow_sweep_plan.h"
#include "zr/engines/sweep/sweep_plan_device.h"
#include "zr/tests/device/device_test_access.h"
#include "zr/tests/iq/iq_signal_measure.h"
#include "zr/tests/realtime/realtime_test_host.h"
#include "zr/tests/support/audio_measure.h"
#include "zr/tests/sweep/sweep_test_unit.h"

namespace zr_test {

using namespace zr;

namespace {


constexpr int kEnginesSerial = 10000002;
constexpr double kEngineToneDbm = -30.0;

class DeviceEnginesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    simulated_.emplace(kEnginesSerial);
    auto transport = std::make_unique<DeviceInterfaceUSB>(2048);
    ASSERT_EQ(transport->Connect(kEnginesSerial), zrNoError);
    device_ = std::make_unique<Device>(transport.release());
    ASSERT_EQ(device_->InitializeDevice(), zrNoError);
  }
  void TearDown() override {
    device_.reset();
    simulated_.reset();
  }

  void SetTone(double frequency) { simulated_->Analyzer().SetScene({{{frequency, kEngineToneDbm}}, -165.0}); }
  // The simulated converter puts a tone below its full scale; the
  // calibration adds its level offset.
  static double Reading(double dbm, float levelOffset) {
    return dbm - sim::zr::IQStreamSynth::kFullScaleDbm + levelOffset;
  }
  ZrMode Mode() const { return device_->GetCurrentMode(); }
  // One real-time frame's maximum trace through the device.
  std::vector<float> MaxTrace(const ZrRealTimeSettings& s) {
    std::vector<float> max(static_cast<size_t>(s.sweepSize));
    RealTimeFrame frame;
    frame.maxTrace = max.data();
    EXPECT_GE(device_->GetRealTimeFrame(&frame), zrNoError);
    return max;
  }

  std::optional<SimulatedUnit> simulated_;
  std::unique_ptr<Device> device_;
};

size_t PeakOf(const std::vector<float>& trace) {
  return static_cast<size_t>(std::max_element(trace.begin(), trace.end()) - trace.begin());
}

TEST_F(DeviceEnginesTest, HardwareRealTime) {
  // The LO on the 39.0625 MHz grid the simulator decodes.
  ASSERT_EQ(device_->SetRealTimeCenterSpan(1028.125e6, 100e6), zrNoError);
  ASSERT_EQ(device_->SetRealTimeRBW(100e3), zrNoError);
  SetTone(1.02e9);
  ASSERT_EQ(device_->ConfigureHWRealTime(), zrNoError);
  EXPECT_EQ(Mode(), zrModeRealTime);
  ZrRealTimeSettings s;
  ASSERT_EQ(device_->GetRealTimeSettings(s), zrNoError);
  ZrRealTimeSettings planned = device_->RealTimeRecord();
  const HWRealTimePlan plan = PlanHWRealTime(DeviceTestAccess::PlanRecord(*device_), planned);

  const std::vector<float> max = MaxTrace(s);
  EXPECT_EQ(PeakOf(max), static_cast<size_t>(std::lround((1.02e9 - s.actualStartFreq) / s.binSize)));
  EXPECT_NEAR(max[PeakOf(max)], Reading(kEngineToneDbm, plan.levelOffset), 0.1);
  IQPacket packet;
  EXPECT_EQ(device_->GetIQ(&packet), zrInvalidConfigurationErr);
}

TEST_F(DeviceEnginesTest, SoftwareRealTimeAndItsEndAtAbort) {
  // A narrow span: the engine fills its 40 frame slots at its start.
  ASSERT_EQ(device_->SetRealTimeCenterSpan(1e9, 1e6), zrNoError);
  ZrRealTimeSettings planned = device_->RealTimeRecord();
  const SWRealTimePlan plan = PlanSWRealTime(DeviceTestAccess::PlanRecord(*device_), planned);
  SetTone(planned.actualStartFreq + 40 * planned.binSize);
  ASSERT_EQ(device_->ConfigureSWRealTime(), zrNoError);
  EXPECT_EQ(Mode(), zrModeRealTime);
  const std::vector<float> max = MaxTrace(planned);
  EXPECT_EQ(PeakOf(max), 40u);
  EXPECT_NEAR(max[40], Reading(kEngineToneDbm, plan.patch.levelOffset), 0.5);

  ASSERT_EQ(device_->Abort(), zrNoError);
  EXPECT_FALSE(device_->HasEngine());
  RealTimeFrame frame;
  EXPECT_EQ(device_->GetRealTimeFrame(&frame), zrInvalidConfigurationErr);
}

TEST_F(DeviceEnginesTest, NarrowSpanSweepAcquiresAtEachFinish) {
  ASSERT_EQ(device_->SetSweepCenterSpan(1e9, 100e3), zrNoError);
  ASSERT_EQ(device_->SetSweepCoupling(100.0, 100.0, 1e-6), zrNoError);
  ZrSweepSettings planned = device_->SweepRecord();
  const NarrowSweepPlan plan = PlanNarrowSweep(DeviceTestAccess::PlanRecord(*device_), planned);
  SetTone(planned.actualStartFreq + 1400 * planned.binSize);
  ASSERT_EQ(device_->ConfigureNarrowSweep(), zrNoError);
  EXPECT_EQ(Mode(), zrModeSweeping);
  ZrSweepSettings s;
  ASSERT_EQ(device_->GetSweepSettings(s), zrNoError);
  EXPECT_EQ(s.sweepSize, planned.sweepSize);

  // Nothing is queued: a start does nothing, any finish is one acquisition.
  EXPECT_EQ(device_->StartSweep(3), zrNoError);
  EXPECT_FALSE(device_->HasOutstandingSweeps());
  std::vector<float> max(s.sweepSize);
  ASSERT_EQ(device_->FinishSweep(7, nullptr, max.data(), nullptr), zrNoError);
  EXPECT_EQ(PeakOf(max), 1400u);
  EXPECT_NEAR(max[1400], Reading(kEngineToneDbm, plan.patch.levelOffset), 0.5);
  EXPECT_EQ(device_->QueueGPIO(0, 1), zrInvalidConfigurationErr);
}

// A span wider than the capture (USB, 100 MHz: an FFT of 1024 points for a
// trace of 2050) is refused when planned, before an engine could be built
// around trace points beyond the transform.
TEST_F(DeviceEnginesTest, NarrowSpanWiderThanItsCaptureIsRefused) {
  ASSERT_EQ(device_->SetSweepCenterSpan(1e9, 100e6), zrNoError);
  EXPECT_EQ(device_->ConfigureNarrowSweep(), zrInvalidConfigurationErr);
  EXPECT_EQ(Mode(), zrModeIdle);
  EXPECT_FALSE(device_->HasEngine());
  EXPECT_EQ(device_->StartSweep(0), zrInvalidConfigurationErr);
}

TEST_F(DeviceEnginesTest, SegmentedCaptureReadsTheToneAtTheCentreOffset) {
  // The plan's LO (this centre + 103.515625 MHz) lies on the 39.0625 MHz grid.
  constexpr double kCentre = 1068.359375e6;
  constexpr double kOffset = 5e6;
  SetTone(kCentre + kOffset);
  ASSERT_EQ(device_->SetSegIQCenterFreq(kCentre), zrNoError);
  ASSERT_EQ(device_->SegIQSetSegmentCount(1), zrNoError);
  ASSERT_EQ(device_->SegIQSetSegment(0, zrTriggerTypeImm, 0, 6000, 0.0), zrNoError);
  ASSERT_EQ(device_->ConfigureSegmentedIQ(), zrNoError);
  EXPECT_EQ(Mode(), zrModeSegmentedIQ);

  double center = 0.0, rate = 0.0, bandwidth = 0.0;
  ASSERT_EQ(device_->GetIQParameters(center, rate, bandwidth), zrNoError);
  EXPECT_EQ(center, kCentre);
  EXPECT_EQ(rate, 250e6);
  EXPECT_EQ(bandwidth, 160e6);
  float scale = 0.0f;
  ASSERT_EQ(device_->GetIQCorrection(scale), zrNoError);
  int captures = 0;
  ASSERT_EQ(device_->SegIQGetMaxCaptures(&captures), zrNoError);
  EXPECT_EQ(captures, 250);

  ASSERT_EQ(device_->SegIQStartCapture(0), zrNoError);
  ZrBool timedOut = zrTrue;
  ASSERT_EQ(device_->SegIQGetTimeoutStatus(0, 0, &timedOut), zrNoError);
  EXPECT_EQ(timedOut, zrFalse);
  std::vector<Cplx32f> iq(4096);
  ASSERT_EQ(device_->SegIQReadSamples(0, 0, iq.data(), 1000, 4096), zrNoError);
  const double amplitude = ToneAmplitude(ToComplex(iq), kOffset / rate);
  // The float samples carry the correction the device reports.
  EXPECT_NEAR(Db(amplitude), FlatReading(kEngineToneDbm), 0.2);
  EXPECT_NEAR(Db(scale), FlatReading(0.0) + sim::zr::IQStreamSynth::kFullScaleDbm, 0.05);
  ASSERT_EQ(device_->SegIQFinishCapture(0), zrNoError);
}

TEST_F(DeviceEnginesTest, SweepListOfTheUnitsLinkOnly) {
  constexpr double kOffset = 1e6;
  constexpr uint32_t kSamples = 4096;
  const double frequencies[] = {1.1e9, 2.3e9};
  simulated_->Analyzer().SetScene(
      {{{frequencies[0] + kOffset, kEngineToneDbm}, {frequencies[1] + kOffset, kEngineToneDbm}}, -165.0});
  ASSERT_EQ(device_->SetIQSweepListSteps(2), zrNoError);
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(device_->SetIQSweepListFreq(i, frequencies[i]), zrNoError);
    ASSERT_EQ(device_->SetIQSweepListSampleCount(i, kSamples), zrNoError);
  }
  // A running sweep engine stays when the list is planned for the network.
  ASSERT_EQ(device_->Configure(zrModeSweeping), zrNoError);
  EXPECT_EQ(device_->ConfigureIQSweepListNet(), zrInvalidConfigurationErr);
  EXPECT_EQ(Mode(), zrModeSweeping);

  ASSERT_EQ(device_->ConfigureIQSweepListUSB(), zrNoError);
  EXPECT_EQ(Mode(), zrModeIQSweepList);
  EXPECT_EQ(device_->StartSweep(0), zrInvalidConfigurationErr) << "the sweep engine went";
  std::vector<Cplx32f> iq(2 * kSamples);
  std::vector<int64_t> times(2);
  ASSERT_EQ(device_->IQSweepListGetSweep(iq.data(), times.data()), zrNoError);
  for (size_t k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    const std::vector<Cplx32f> step(iq.begin() + static_cast<std::ptrdiff_t>(k * kSamples),
                                    iq.begin() + static_cast<std::ptrdiff_t>((k + 1) * kSamples));
    EXPECT_NEAR(Db(ToneAmplitude(ToComplex(step), kOffset / 50e6)), FlatReading(kEngineToneDbm), 0.2);
  }
  EXPECT_GT(times[1], times[0]);
  std::vector<float> corrections(2);
  ASSERT_EQ(device_->IQSweepListGetCorrections(corrections.data()), zrNoError);
  EXPECT_GT(corrections[0], 0.0f);

  ASSERT_EQ(device_->IQSweepListBeginSweep(4, iq.data(), nullptr), zrNoError);
  EXPECT_EQ(device_->IQSweepListBeginSweep(16, iq.data(), nullptr), zrInvalidSweepPositionErr);
  // Left started: the teardown finishes it before the engine goes.
  ASSERT_EQ(device_->Abort(), zrNoError);
  EXPECT_EQ(device_->IQSweepListFinishSweep(4), zrInvalidConfigurationErr);
}

TEST_F(DeviceEnginesTest, CustomDataLeavesTheDeviceIdleButBusy) {
  ASSERT_EQ(device_->ConfigureCustomData(), zrNoError);
  EXPECT_EQ(Mode(), zrModeIdle);
  EXPECT_TRUE(device_->HasEngine());
  std::vector<uint8_t> blocks(2 * 8192);
  ASSERT_EQ(device_->CustomBeginDataXfer(2, blocks.data()), zrNoError);
  // Queries between the begin and the finish leave the transfer's slot to
  // it: they answer from the last aux block, or refuse what needs the unit.
  uint8_t gpio = 0;
  EXPECT_EQ(device_->ReadGPIO(&gpio), zrNoError);
  EXPECT_EQ(device_->WriteGPIOImm(1), zrInvalidConfigurationErr);
  ASSERT_EQ(device_->CustomFinishDataXfer(), zrNoError);
  // The module counts its words from the run program's start.
  uint32_t last = 0;
  std::memcpy(&last, blocks.data() + blocks.size() - 4, sizeof last);
  EXPECT_EQ(last, 2u * 2048 - 1);
  ASSERT_EQ(device_->Abort(), zrNoError);
  EXPECT_EQ(device_->CustomFinishDataXfer(), zrInvalidConfigurationErr);
}

TEST_F(DeviceEnginesTest, AudioFollowsTheTypeSetWhileItRuns) {
  constexpr double kCentre = 60.1e6;
  constexpr double kAMIndex = 0.5;
  // The stream at a tenth of its rate, so that the audio chain keeps up in
  // sanitizer builds too.
  sim::zr::IQStreamSynth::SetPacing(0.1);
  simulated_->Analyzer().SetModulatedCarrier(sim::zr::ModulatedCarrier{
      kCentre, -20.0 + sim::zr::IQStreamSynth::kFullScaleDbm + 3.0103, sim::zr::Modulation::kAM, 1000.0, kAMIndex});
  ASSERT_EQ(device_->SetAudioCenterFreq(kCentre), zrNoError);
  ASSERT_EQ(device_->SetAudioType(zrAudioTypeFM), zrNoError);
  ASSERT_EQ(device_->ConfigureAudio(), zrNoError);
  EXPECT_EQ(Mode(), zrModeAudio);
  IQPacket packet;
  EXPECT_EQ(device_->GetIQ(&packet), zrInvalidConfigurationErr) << "the stream is the audio engine's";

  // The tone in two blocks (64 whole periods) after `settle` blocks.
  const auto tone = [&](int settle) {
    std::vector<float> block(1000), audio;
    for (int i = 0; i < settle + 2; ++i) {
      EXPECT_EQ(device_->GetAudio(block.data()), zrNoError);
      if (i >= settle) audio.insert(audio.end(), block.begin(), block.end());
    }
    return AudioToneAmplitude(audio, 1000.0);
  };
  // An AM carrier of constant phase: nothing for the FM discriminator.
  EXPECT_LT(tone(1), 0.01);
  ASSERT_EQ(device_->SetAudioType(zrAudioTypeAM), zrNoError);
  // The reader keeps up with the paced stream: a block or two made before
  // the change may still be queued.
  EXPECT_NEAR(tone(3), kAMIndex, 0.02);
  ASSERT_EQ(device_->Abort(), zrNoError);
  sim::zr::IQStreamSynth::SetPacing(0.0);
}

}  // namespace

}  // namespace zr_test
