// The audio engine, the narrow-span sweep and the I/Q sweep list on a
// networked unit: a Device opened against a simulated ZR80C on loopback UDP
// (200 MS/s before the unit's decimation, the 56-bit NCO), each engine built
// by its device plan. The audio chain recovers the modulating tone of an AM
// carrier from the 3.125 MS/s stream the unit decimates by 64; the narrow
// sweep and the sweep list show a tone where their plans put it, at the
// level the calibration gives.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "sim/zr/iq_stream_synth.h"
#include "sim/zr/udp_unit.h"
#include "zr/core/device/zr_device.h"
#include "zr/core/transport/device_interface_networked.h"
#include "zr/engines/narrow_sweep/narrow_sweep_plan.h"
#include "zr/tests/device/device_test_access.h"
#include "zr/tests/iq/iq_signal_measure.h"
#include "zr/tests/support/audio_measure.h"
#include "instrument/tests/support/scoped_data_folder.h"
#include "instrument/tests/support/scoped_fake_clock.h"

namespace zr_test {

using namespace zr;

namespace {

constexpr int kNetworkSerial = 10000077;
constexpr double kPaceBytesPerSecond = 16.0 * 1024 * 1024;

class NetworkedDeviceEnginesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::zr::UdpUnitOptions options;
    options.serial = kNetworkSerial;
    options.address = "127.0.0.2";
    // Unpaced, the unit answers a request of a few MiB faster than a loaded
    // or sanitizer-slowed host drains its receive buffer.
    options.paceBytesPerSecond = kPaceBytesPerSecond;
    unit_.emplace(options);
    auto link = std::make_unique<DeviceInterfaceNetworked>();
    ASSERT_EQ(link->Connect("127.0.0.1", unit_->Address().c_str(), unit_->Port()), zrNoError);
    device_ = std::make_unique<Device>(link.release());
    ASSERT_EQ(device_->InitializeDevice(), zrNoError);
    ASSERT_TRUE(device_->IsNetworked());
  }
  void TearDown() override {
    device_.reset();
    unit_.reset();
    sim::zr::IQStreamSynth::SetPacing(0.0);
  }

  sim::zr::Instrument& Analyzer() { return unit_->Analyzer(); }

  // First, so that they outlast the device and the unit.
  instrument_test::ScopedDataFolder folder_;
  instrument_test::ScopedFakeClock clock_;
  std::optional<sim::zr::UdpUnit> unit_;
  std::unique_ptr<Device> device_;
};

TEST_F(NetworkedDeviceEnginesTest, AudioRecoversTheToneOfAnAMCarrier) {
  constexpr double kCentre = 60.1e6;
  constexpr double kAMIndex = 0.5;
  // The stream at a tenth of its rate, so that the audio chain keeps up in
  // sanitizer builds too.
  sim::zr::IQStreamSynth::SetPacing(0.1);
  // Amplitude 0.1 in the corrected stream, where the gain level starts.
  Analyzer().SetModulatedCarrier(sim::zr::ModulatedCarrier{
      kCentre, -20.0 + sim::zr::IQStreamSynth::kFullScaleDbm + 3.0103, sim::zr::Modulation::kAM, 1000.0, kAMIndex});
  ASSERT_EQ(device_->SetAudioCenterFreq(kCentre), zrNoError);
  ASSERT_EQ(device_->SetAudioType(zrAudioTypeAM), zrNoError);
  ASSERT_EQ(device_->ConfigureAudio(), zrNoError);
  EXPECT_EQ(device_->GetCurrentMode(), zrModeAudio);
  EXPECT_EQ(device_->IQRecord().decimation, 64);

  // Two blocks (64 whole periods) once the filters have settled.
  std::vector<float> block(1000), audio;
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(device_->GetAudio(block.data()), zrNoError) << i;
    if (i >= 2) audio.insert(audio.end(), block.begin(), block.end());
  }
  EXPECT_NEAR(AudioToneAmplitude(audio, 1000.0), kAMIndex, 0.02);
  EXPECT_LT(AudioToneAmplitude(audio, 1250.0), 0.01);
}

// 10 MHz: the unit decimates by 8 (25 MS/s), the host shifts the span's
// centre to 0 Hz and transforms one capture.
TEST_F(NetworkedDeviceEnginesTest, NarrowSpanSweepShowsTheToneAtItsPoint) {
  constexpr double kToneDbm = -30.0;
  ASSERT_EQ(device_->SetSweepCenterSpan(1e9, 10e6), zrNoError);
  ASSERT_EQ(device_->SetSweepCoupling(10e3, 10e3, 1e-6), zrNoError);
  ZrSweepSettings planned = device_->SweepRecord();
  const NarrowSweepPlan plan = PlanNarrowSweep(DeviceTestAccess::PlanRecord(*device_), planned);
  EXPECT_EQ(plan.captureRate, 200e6);
  EXPECT_EQ(plan.hardwareDecimation, 8);
  Analyzer().SetScene({{{planned.actualStartFreq + 1400 * planned.binSize, kToneDbm}}, -165.0});

  ASSERT_EQ(device_->ConfigureNarrowSweep(), zrNoError);
  std::vector<float> max(planned.sweepSize);
  int64_t time = 0;
  ASSERT_EQ(device_->StartSweep(0), zrNoError);
  ASSERT_EQ(device_->FinishSweep(0, nullptr, max.data(), &time), zrNoError);
  const auto peak = static_cast<size_t>(std::max_element(max.begin(), max.end()) - max.begin());
  EXPECT_EQ(peak, 1400u);
  EXPECT_NEAR(max[peak], kToneDbm - sim::zr::IQStreamSynth::kFullScaleDbm + plan.patch.levelOffset, 0.5);
  EXPECT_NE(time, 0);
}

TEST_F(NetworkedDeviceEnginesTest, SweepListPlannedForTheNetwork) {
  constexpr double kFrequency = 2.3e9;
  constexpr double kOffset = 3e6;
  constexpr double kToneDbm = -30.0;
  constexpr uint32_t kSamples = 8192;
  Analyzer().SetScene({{{kFrequency + kOffset, kToneDbm}}, -165.0});
  ASSERT_EQ(device_->SetIQSweepListSteps(1), zrNoError);
  ASSERT_EQ(device_->SetIQSweepListFreq(0, kFrequency), zrNoError);
  ASSERT_EQ(device_->SetIQSweepListSampleCount(0, kSamples), zrNoError);
  EXPECT_EQ(device_->ConfigureIQSweepListUSB(), zrInvalidConfigurationErr);
  ASSERT_EQ(device_->ConfigureIQSweepListNet(), zrNoError);
  EXPECT_EQ(device_->GetCurrentMode(), zrModeIQSweepList);
  std::vector<Cplx32f> iq(kSamples);
  ASSERT_EQ(device_->IQSweepListGetSweep(iq.data(), nullptr), zrNoError);
  float correction = 0.0f;
  ASSERT_EQ(device_->IQSweepListGetCorrections(&correction), zrNoError);
  // 200 MS/s tuned exactly by the NCO; the float samples corrected.
  EXPECT_NEAR(Db(ToneAmplitude(ToComplex(iq), kOffset / 200e6)),
              kToneDbm - sim::zr::IQStreamSynth::kFullScaleDbm + Db(correction), 0.2);
}

}  // namespace

}  // namespace zr_test
