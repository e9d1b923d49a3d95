// Tracking-generator sweeps on a device opened against a simulated unit with
// a simulated accessory: the accessory's tone reaches the unit's input
// through a device under test (a thru, then -20 dB). The model's plan builds
// the commands and the engine, the unit answers the tracking-generator
// packets with each point's data, and after the two-step thru calibration
// the trace reads the device's gain. The initiate gate does not admit
// tracking-generator sweeps, so the plan is called on the device directly,
// with the settings a sweep's initiate handed it.

#include <gtest/gtest.h>

#include <libusb-1.0/libusb.h>

#include <memory>
#include <optional>
#include <vector>

#include "sim/tg/dut_response.h"
#include "sim/tg/simulated_tg.h"
#include "sim/wz/signal_source.h"
#include "sim/wz/sweep_tuning.h"
#include "wz/core/device/wz_device.h"
#include "wz/tests/accessory/tg_fixture.h"
#include "wz/tests/api/unit_fixture.h"
#include "instrument/base/little_endian.h"

namespace wz_test {
using namespace wz;
namespace {

using sim::wz::Model;
using DutResponse = sim::tg::DutResponse<sim::wz::Tone>;

constexpr double kStart = 1e9;
// 16 points 2 MHz apart over two LO steps.
constexpr double kSpan = 30e6;
constexpr int32_t kPoints = 16;
constexpr double kToleranceDb = 0.5;

// The narrow accessory's attenuator bits 0..4 at -1, -2, -4, -8 and -16 dB; its
// output at attenuator 0 as calibrated (0 dBm) is 10 dB short of the truth,
// which the thru calibration takes up.
sim::tg::AccessorySetup Accessory() {
  sim::tg::AccessorySetup setup;
  setup.calibration = wz_test::NarrowImage();
  constexpr int kBitTables[] = {0x408, 0x5C4, 0x780, 0x93C, 0xAF8};
  constexpr int kEntries = 222;
  for (int bit = 0; bit < 5; ++bit) {
    for (int i = 0; i < kEntries; ++i) instrument::StoreLE16(setup.calibration.data() + kBitTables[bit] + 2 * i, static_cast<uint16_t>(-(100 << bit)));
  }
  setup.fullOutputDbm = 10.0;
  return setup;
}

class WzTgDevice : public UnitTest {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    bench_.emplace();
  }
  void TearDown() override {
    UnitTest::TearDown();
    unit_.reset();
    bench_.reset();
  }

  // Opens a unit of `model` behind the device under test and the accessory,
  // attaches the accessory and plans a tracking-generator sweep (the
  // secondary pass when `secondPass`).
  Device& Open(Model model, bool secondPass = false, uint16_t firmware = 12) {
    accessory_ = sim::tg::AttachAccessory(Accessory());
    dut_ = std::make_unique<DutResponse>(accessory_.model, 0.0, sim::wz::kFullScaleDbm);
    sim::wz::UnitOptions options;
    options.signal = sim::wz::SignalSource({}, 0.0);
    options.trackingInput = dut_->Input();
    sim::wz::CalImageOptions image;
    image.firmware = firmware;
    unit_ = OpenUnit(model, std::move(options), image);
    EXPECT_EQ(wzAttachTg(0), wzNoError);
    EXPECT_EQ(wzConfigureCenterSpan(0, kStart + kSpan / 2, kSpan), wzNoError);
    EXPECT_EQ(wzConfigTgSweep(0, kPoints, secondPass, secondPass), wzNoError);
    // A sweep's initiate hands the device the settings.
    EXPECT_EQ(wzInitiate(0, wzModeSweeping, 0), wzNoError);
    EXPECT_EQ(wzAbort(0), wzNoError);
    return DeviceOf(0);
  }

  std::vector<double> Fetch(wzStatus expected = wzNoError) {
    std::vector<double> trace(static_cast<size_t>(DeviceOf(0).GetSweepInfo().sweepLength));
    std::vector<double> min(trace.size());
    EXPECT_EQ(wzFetchTrace(0, static_cast<uint32_t>(trace.size()), min.data(), trace.data()), expected);
    EXPECT_EQ(min, trace);
    return trace;
  }

  std::vector<sim::wz::CommandPacket> TgPackets() const {
    std::vector<sim::wz::CommandPacket> packets;
    for (const auto& c : Commands(*unit_, sim::wz::kConfigure)) {
      if (c.mode == 6) packets.push_back(c);
    }
    return packets;
  }

  std::optional<wz_test::AccessoryBench> bench_;
  sim::tg::Accessory accessory_;
  std::unique_ptr<DutResponse> dut_;
  std::shared_ptr<sim::wz::UsbUnit> unit_;
};

// One model a process: the thru calibration takes four sweeps.
class WzTgCalibration : public WzTgDevice, public ::testing::WithParamInterface<Model> {};

TEST_P(WzTgCalibration, AfterTheThruCalibrationTheTraceReadsTheDeviceGain) {
  Device& device = Open(GetParam());
  ASSERT_EQ(device.ConfigureTGSweep(0), wzNoError);
  EXPECT_EQ(device.Mode(), kModeTgSweep);
  ASSERT_EQ(device.GetSweepInfo().sweepLength, kPoints);

  EXPECT_EQ(wzStoreTgThru(0, 1), wzNoError);
  Fetch();
  EXPECT_EQ(device.TgCalState(), kTgCalFirstThruStored);
  EXPECT_EQ(wzStoreTgThru(0, 2), wzNoError);
  Fetch();
  EXPECT_EQ(device.TgCalState(), kTgCalCalibrated);

  for (const double gain : {0.0, -20.0}) {
    SCOPED_TRACE(testing::Message() << gain << " dB");
    dut_->SetGain(gain);
    const std::vector<double> trace = Fetch();
    for (size_t i = 0; i < trace.size(); ++i) EXPECT_NEAR(trace[i], gain, kToleranceDb) << "point " << i;
  }
  // Each fetch ran the primary pass alone.
  EXPECT_EQ(TgPackets().size(), 4u);
}

INSTANTIATE_TEST_SUITE_P(Models, WzTgCalibration, ::testing::Values(Model::kWZ50A, Model::kWZ50C2, Model::kWZ50D),
                         [](const auto& info) {
                           switch (info.param) {
                             case Model::kWZ50A: return "WZ50A";
                             case Model::kWZ50C2: return "WZ50C2";
                             default: return "WZ50D";
                           }
                         });

TEST_F(WzTgDevice, ATransportFailureEndsTheSweepWithItsStatus) {
  Device& device = Open(Model::kWZ50C2);
  ASSERT_EQ(device.ConfigureTGSweep(0), wzNoError);
  // The unit leaves the bus under the pass's first pair: a fetch that waited
  // for the rows instead would report a time-out.
  sim::usb::Bus::InjectFault(*unit_, 0x81, sim::usb::Fault::EndWithStatus(LIBUSB_TRANSFER_NO_DEVICE));
  Fetch(wzDeviceConnectionErr);
  EXPECT_TRUE(device.IsIdle());
  Fetch(wzDeviceNotConfiguredErr);

  // Planned again, it sweeps.
  ASSERT_EQ(device.ConfigureTGSweep(0), wzNoError);
  Fetch();
}

TEST_F(WzTgDevice, TheSecondaryPassSendsTheSecondCommand) {
  struct Case {
    Model model;
    double primaryGainDb, secondaryGainDb;  // the front end as the unit reads it
  };
  // The secondary pass comes with the wide blend. WZ50A: gain step 3
  // (+30 dB) with 30 dB, then 10 dB; WZ50C: 20 dB, then 5 dB; the WZ50D
  // holds 0 dB.
  for (const Case c : {Case{Model::kWZ50A, 0.0, 20.0}, Case{Model::kWZ50C2, -20.0, -5.0},
                       Case{Model::kWZ50D, 0.0, 0.0}}) {
    SCOPED_TRACE(static_cast<int>(c.model));
    Device& device = Open(c.model, true);
    ASSERT_EQ(device.ConfigureTGSweep(0), wzNoError);
    Fetch();
    const std::vector<sim::wz::CommandPacket> packets = TgPackets();
    ASSERT_EQ(packets.size(), 2u);
    const SweepInfo& info = device.GetSweepInfo();
    for (const auto& packet : packets) {
      EXPECT_EQ(packet.skippedPoints, info.firstStepSkipCount);
      EXPECT_EQ(packet.pointsPerStep, 10);
    }
    EXPECT_EQ(sim::wz::TuneStep(c.model, packets[0].groups.at(0), 0).gainDb, c.primaryGainDb);
    EXPECT_EQ(sim::wz::TuneStep(c.model, packets[1].groups.at(0), 0).gainDb, c.secondaryGainDb);
    wzCloseDevice(0);
    sim::usb::Bus::UnplugAll();
    sim::ftdi::ResetBus();
  }
}

TEST_F(WzTgDevice, FirmwareBelowFiveCannotDriveTheAccessory) {
  struct Case {
    Model model;
    wzStatus planned;
  };
  // Every WZ50D can.
  for (const Case c : {Case{Model::kWZ50A, wzNotSupportedErr}, Case{Model::kWZ50C2, wzNotSupportedErr},
                       Case{Model::kWZ50D, wzNoError}}) {
    SCOPED_TRACE(static_cast<int>(c.model));
    Device& device = Open(c.model, false, 4);
    EXPECT_EQ(device.ConfigureTGSweep(0), c.planned);
    EXPECT_EQ(device.Mode(), c.planned == wzNoError ? kModeTgSweep : kModeIdle);
    wzCloseDevice(0);
    sim::usb::Bus::UnplugAll();
    sim::ftdi::ResetBus();
  }
}

}  // namespace
}  // namespace wz_test
