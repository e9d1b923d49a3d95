// The network transport against simulated ZR80C and ZR90C units over
// loopback UDP: identity from aux word 13, calibration over UDP pages and
// then from the cache, what is never cached, the fragmentation switch, a lost
// datagram, and the refusals of Connect.

#include "zr/core/transport/device_interface_networked.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "sim/zr/cal_image_builder.h"
#include "sim/zr/calibration_fixture.h"
#include "sim/zr/udp_unit.h"
#include "zr/core/aux/aux_data.h"
#include "zr/core/transport/command_list.h"
#include "instrument/base/clock_test_hooks.h"
#include "zr/tests/transport/net_test_support.h"

namespace zr_test {

using namespace zr;

namespace {

using sim::zr::DatagramFault;
using sim::zr::NetworkModel;
using sim::zr::UdpUnit;
using sim::zr::UdpUnitOptions;

constexpr int kSerial = 12345678;
constexpr uint64_t kUdpPagesPerRead = 4;
constexpr uint64_t kHeaderPages = 9 * kUdpPagesPerRead;

class NetworkedTest : public NetTest {
 protected:
  void SetUp() override {
    NetTest::SetUp();
    // The pauses of Connect pass at once; the socket's time-out stays real.
    instrument::UseFakeClockForTesting(1700000000ull * 1000000000ull, 1000);
  }
  void TearDown() override {
    instrument::UseRealClockForTesting();
    NetTest::TearDown();
  }

  static UdpUnitOptions Unit(NetworkModel model, const char* address = kUnitIP) {
    UdpUnitOptions options;
    options.model = model;
    options.serial = kSerial;
    options.address = address;
    return options;
  }

  ZrStatus Connect(DeviceInterfaceNetworked& link, const UdpUnit& unit) {
    return link.Connect(kHostIP, unit.Address().c_str(), unit.Port());
  }

  bool CacheFileExists() const {
    char name[32];
    std::snprintf(name, sizeof(name), "zr%08d.bin", kSerial);
    return std::filesystem::exists(dataFolder_.Path() / name);
  }
};

struct FamilyCase {
  NetworkModel model;
  ZrDeviceType type;
  uint64_t flashPages;  // read over UDP at the first open
  size_t imageBytes;    // of the image that flash holds, the ZR90 tail aside
};

void PrintTo(const FamilyCase& c, std::ostream* os) { *os << (c.model == NetworkModel::kZR90C ? "ZR90C" : "ZR80C"); }

class NetworkedFamilyTest : public NetworkedTest, public ::testing::WithParamInterface<FamilyCase> {};

TEST_P(NetworkedFamilyTest, OpensFromFlashOverUDPThenFromTheCache) {
  UdpUnitOptions options = Unit(GetParam().model);
  options.commandLoopRunning = true;  // a former host left it looping
  UdpUnit unit(options);
  const bool zr90 = GetParam().model == NetworkModel::kZR90C;
  const std::vector<uint8_t> flash =
      sim::zr::FixtureCalibrationImage(zr90 ? sim::zr::Model::kZR90B : sim::zr::Model::kZR80A, kSerial);

  for (uint64_t pagesRead : {GetParam().flashPages, kHeaderPages}) {
    const uint64_t before = unit.FlashPagesSent();
    DeviceInterfaceNetworked link;
    ASSERT_EQ(Connect(link, unit), zrNoError);
    EXPECT_EQ(link.SerialNumber(), kSerial);
    EXPECT_EQ(link.GetDeviceType(), GetParam().type);
    EXPECT_EQ(unit.FlashPagesSent() - before, pagesRead);
    EXPECT_FALSE(link.CalibrationInvalid());
    EXPECT_TRUE(std::equal(flash.begin(), flash.begin() + static_cast<std::ptrdiff_t>(GetParam().imageBytes),
                           link.CalibrationImage().begin()));
    if (zr90) {
      EXPECT_TRUE(std::equal(flash.end() - 32768, flash.end(), link.CalibrationImage().end() - 32768));
    }
    EXPECT_EQ(link.GetDeviceIP(), kUnitIP);
    EXPECT_EQ(link.TransferStatus(), zrNoError);
    EXPECT_TRUE(CacheFileExists());
  }
  EXPECT_FALSE(unit.CommandLoopRunning());
  EXPECT_FALSE(unit.Fragmented());
  EXPECT_EQ(unit.Analyzer().UnhandledWords(), 0u);
  EXPECT_EQ(unit.NetworkWordsUnhandled(), 0u);
  EXPECT_TRUE(LoggedErrors().empty());
}

// Pages: 9 header reads, then n / 32768 + 1 reads of the image (and the ZR90
// tail), 4 UDP pages each.
INSTANTIATE_TEST_SUITE_P(Families, NetworkedFamilyTest,
                         ::testing::Values(FamilyCase{NetworkModel::kZR80C, zrDeviceTypeZR80C, (9 + 74) * 4, 2410016},
                                           FamilyCase{NetworkModel::kZR90C, zrDeviceTypeZR90C, (9 + 147 + 1) * 4,
                                                      4813082}),
                         [](const auto& info) { return std::string(info.param.model == NetworkModel::kZR90C ? "ZR90C" : "ZR80C"); });

TEST_F(NetworkedTest, AFlashNewerThanTheCacheIsReadAndCachedAgain) {
  {
    UdpUnit unit(Unit(NetworkModel::kZR80C));
    DeviceInterfaceNetworked link;
    ASSERT_EQ(Connect(link, unit), zrNoError);
  }
  sim::zr::CalImageBuilder recalibrated(sim::zr::CalFamily::ZR80);
  recalibrated.Flat().Date(sim::zr::kFixtureCalibrationDate + 86400).RFCorrection(5, 0, 100, 1.5f);
  UdpUnitOptions options = Unit(NetworkModel::kZR80C);
  options.calibrationImage = recalibrated.Bytes();
  UdpUnit unit(options);
  for (uint64_t pagesRead : {(9 + 74) * kUdpPagesPerRead, kHeaderPages}) {
    const uint64_t before = unit.FlashPagesSent();
    DeviceInterfaceNetworked link;
    ASSERT_EQ(Connect(link, unit), zrNoError);
    EXPECT_EQ(unit.FlashPagesSent() - before, pagesRead);
    EXPECT_TRUE(std::equal(recalibrated.Bytes().begin(), recalibrated.Bytes().begin() + 2410016,
                           link.CalibrationImage().begin()));
  }
}

TEST_F(NetworkedTest, ADamagedImageServesTheSessionButIsNeverCached) {
  std::vector<uint8_t> image = sim::zr::FixtureCalibrationImage(sim::zr::Model::kZR90B, kSerial);
  image[0x300000] ^= 0x01;  // the checksum no longer holds
  UdpUnitOptions options = Unit(NetworkModel::kZR90C);
  options.calibrationImage = image;
  UdpUnit unit(options);
  DeviceInterfaceNetworked link;
  ASSERT_EQ(Connect(link, unit), zrNoError);
  EXPECT_TRUE(link.CalibrationInvalid());
  EXPECT_FALSE(CacheFileExists());
}

TEST_F(NetworkedTest, ACorruptDatagramFailsTheOpenAndNothingIsCached) {
  UdpUnit unit(Unit(NetworkModel::kZR80C));
  // Past the aux block of the open: a datagram of the calibration read.
  unit.InjectDatagramFault(DatagramFault::kTruncate, 40);
  DeviceInterfaceNetworked link;
  EXPECT_EQ(Connect(link, unit), zrConnectionLostErr);
  EXPECT_EQ(link.TransferStatus(), zrConnectionLostErr);
  EXPECT_FALSE(CacheFileExists());
  EXPECT_EQ(LoggedErrors().size(), 1u);
}

TEST_F(NetworkedTest, ConnectRefusals) {
  UdpUnitOptions silent = Unit(NetworkModel::kZR80C);
  UdpUnit unit(silent);
  unit.Analyzer().SetFaults({.badAuxMagic = true});
  {
    // An aux block out of step names no unit.
    DeviceInterfaceNetworked link;
    EXPECT_EQ(Connect(link, unit), zrDeviceNotFoundErr);
    EXPECT_EQ(link.SerialNumber(), -1);
  }
  unit.Analyzer().SetFaults({});
  DeviceInterfaceNetworked first;
  ASSERT_EQ(Connect(first, unit), zrNoError);
  // The unit answers in order: once the aux block is here, every packet sent
  // before it has been counted.
  AuxData aux{};
  ASSERT_TRUE(first.GetAuxData(&aux));
  const uint64_t packets = unit.CommandPackets();
  {
    // A second link to the same unit would take the first one's datagrams.
    DeviceInterfaceNetworked second;
    EXPECT_EQ(Connect(second, unit), zrInvalidDeviceErr);
  }
  DeviceInterfaceNetworked invalid;
  EXPECT_EQ(invalid.Connect(kHostIP, "127.0.0.256", unit.Port()), zrDeviceNotFoundErr);
  EXPECT_EQ(invalid.GetDeviceType(), zrDeviceTypeZR80C);

  // The refused links sent nothing and left the first one alone.
  EXPECT_TRUE(first.GetAuxData(&aux));
  EXPECT_EQ(unit.CommandPackets(), packets + 1);
  EXPECT_TRUE(first.PresetDevice());
  EXPECT_EQ(unit.Restarts(), 0);
}

TEST_F(NetworkedTest, FragmentationSwitchesThisLinksDatagrams) {
  UdpUnit unit(Unit(NetworkModel::kZR80C));
  DeviceInterfaceNetworked link;
  ASSERT_EQ(Connect(link, unit), zrNoError);
  for (bool on : {true, false, true}) {
    CommandList list;
    list.AddSetUDPFragmentation(on);
    ASSERT_TRUE(link.SendCommands(list));
    link.SetUDPFragmentation(on);
    const uint64_t before = unit.DatagramsFramed();
    AuxData aux{};
    ASSERT_TRUE(link.GetAuxData(&aux)) << on;
    EXPECT_EQ(aux.networkIdentity, static_cast<uint32_t>(kSerial));
    EXPECT_EQ(unit.DatagramsFramed() - before, on ? 1u : 4u);
  }
  EXPECT_EQ(link.TransferStatus(), zrNoError);
}

TEST_F(NetworkedTest, ALostDatagramLosesTheConnectionWithOneLogLine) {
  UdpUnit unit(Unit(NetworkModel::kZR80C));
  DeviceInterfaceNetworked link;
  ASSERT_EQ(Connect(link, unit), zrNoError);
  unit.InjectDatagramFault(DatagramFault::kDrop, 1);
  AuxData aux{};
  EXPECT_FALSE(link.GetAuxData(&aux));
  EXPECT_EQ(link.TransferStatus(), zrConnectionLostErr);
  EXPECT_EQ(LoggedErrors(), std::vector<std::string>{"Error: FinishDataXfer recvmmsg recieved 3 of 4 msgs"});
  // Every later transfer fails at once, without another line.
  EXPECT_FALSE(link.GetAuxData(&aux));
  EXPECT_EQ(LoggedErrors().size(), 1u);
}

}  // namespace

}  // namespace zr_test
