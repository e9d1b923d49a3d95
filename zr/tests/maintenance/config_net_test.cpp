// The zrConfigNet exports against simulated maintenance ports of networked
// units on the simulated USB bus: the handle table, the FPGA wait, the network
// identity in use and in flash, flash erase, write, verify and read-back, and
// the FX3 and FPGA image writers. The fake clock makes the 100 ms and 200 ms
// polls take no time.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "sim/usb/bus.h"
#include "sim/zr/maintenance_port.h"
#include "instrument/base/clock_test_hooks.h"
#include "instrument/flash/flash_image.h"
#include "instrument/units/manage_devices.h"
#include "instrument/base/system_time.h"
#include "zr/core/zr_api.h"
#include "instrument/tests/support/fx3_image.h"

namespace zr_test {

using namespace zr;

namespace {

using sim::usb::Bus;
using sim::zr::MaintenancePort;
using sim::zr::MaintenancePortOptions;
using sim::zr::NetworkedModel;

// Plugs simulated maintenance ports into the bus, opens them by serial number and calls the
// exports on the handle returned. Effects are checked on the port object itself, through its flash
// pages, its identity and its counters of packets, erased sectors and programmed pages, so an
// error shared by an export's write and read paths would still show. Flash has to be erased before
// it is written, and most write tests therefore clear the area first. The handle table and the bus
// outlast a test, so the fixture closes the handles and unplugs the ports after each one. A
// derived fixture adds temporary image files.
constexpr int kNetSerial = 20000123;
// The page size that turns byte counts into page counts: a 4 MiB image is 4194304 / 1024 = 4096
// pages.
constexpr size_t kNetPage = 1024;

// The index counts 4-byte words, not bytes: word 1024 starts at byte 4096.
uint32_t WordAt(const std::vector<uint8_t>& bytes, size_t word) { return instrument_test::Word(bytes, word); }

// The defaults describe the unit that most tests use; fields not set here keep the simulator's own
// values.
MaintenancePortOptions Options(NetworkedModel model = NetworkedModel::kZR80C, int serial = kNetSerial) {
  MaintenancePortOptions options;
  options.model = model;
  options.serial = serial;
  return options;
}

// Runs each test on a fake clock starting at 0, so polling loops advance the time without waiting
// and the tests can read how long a call would have taken.
class ConfigNet : public testing::Test {
 protected:
  void SetUp() override { instrument::UseFakeClockForTesting(0, 0); }
  void TearDown() override {
    // All 16 slots are closed, whatever the test opened, and errors for empty slots are ignored. A
    // handle left open would shift the numbers the next test gets. This comes before the
    // unplugging, while the ports still exist.
    for (int h = 0; h < 16; ++h) zrConfigNetCloseDevice(h);
    Bus::UnplugAll();
    instrument::UseRealClockForTesting();
  }

  // Plugs a port and opens it; the handle in handle_.
  std::shared_ptr<MaintenancePort> PlugAndOpen(const MaintenancePortOptions& options = Options()) {
    auto port = MaintenancePort::Plug(options);
    // An EXPECT, because gtest's ASSERT macros can't be used in a function that returns a value.
    EXPECT_EQ(zrConfigNetOpenDevice(&handle_, options.serial), zrNoError);
    // The port is returned so that a test can inspect it or inject faults. Callers may drop the
    // pointer: the port stays plugged in until the bus is cleared.
    return port;
  }

  int handle_ = -1;
};

TEST_F(ConfigNet, ListsMaintenancePortsUpToTheCapacityGiven) {
  for (int i = 0; i < 3; ++i) MaintenancePort::Plug(Options(NetworkedModel::kZR80C, 20000001 + i));
  int serials[16] = {};
  // The count works both ways: it gives the capacity on entry and the number listed on return.
  // With three ports and room for two, only the first two are reported.
  int count = 2;
  ASSERT_EQ(zrConfigNetGetDeviceList(serials, &count), zrNoError);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(serials[0], 20000001);
  EXPECT_EQ(serials[1], 20000002);
  count = 16;
  // The zrNetworkConfig name of the same query, this time with room to spare, so all three ports
  // are counted.
  ASSERT_EQ(zrNetworkConfigGetDeviceList(serials, &count), zrNoError);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(zrConfigNetGetDeviceList(nullptr, &count), zrNullPtrErr);
}

TEST_F(ConfigNet, OpensWhenTheFPGASettlesAndReportsItsState) {
  struct Case {
    const char* name;
    int settlingQueries;
    int state;
    int reported;
    // The least time the open has to spend polling, at 100 ms a poll: 5 polls take 500 ms and the
    // limit of 300 polls takes 30000 ms.
    uint64_t pausedMs;
  };
  const Case cases[] = {
      {"settled at once", 0, 2, 2, 0},
      {"after five polls", 5, 3, 3, 500},
      // Still "not settled" after 300 polls (30 s): usable, reported as 1.
      {"never", 1000, 0, 1, 30000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MaintenancePortOptions options = Options(NetworkedModel::kZR90C);
    options.fpgaState = c.state;
    options.fpgaSettlingQueries = c.settlingQueries;
    PlugAndOpen(options);
    // The clock stood at 0 before the open, so its reading now is the time the open spent waiting.
    const uint64_t opened = instrument::GetSystemTicks();
    int state = -1;
    // It starts as a different model, so the ZR90C expected below has to come from the call.
    ZrDeviceType type = zrDeviceTypeZR80A;
    EXPECT_EQ(zrConfigNetGetFPGAStatus(handle_, &state), zrNoError);
    EXPECT_EQ(state, c.reported);
    EXPECT_EQ(zrConfigNetGetDeviceType(handle_, &type), zrNoError);
    EXPECT_EQ(type, zrDeviceTypeZR90C);
    EXPECT_GE(opened, c.pausedMs);
    EXPECT_EQ(zrConfigNetCloseDevice(handle_), zrNoError);
    // The next case plugs in the same serial number, so this port has to go first. The clock
    // returns to 0 as well, or time from earlier cases would count towards the next wait.
    Bus::UnplugAll();
    instrument::UseFakeClockForTesting(0, 0);
  }
}

TEST_F(ConfigNet, HandlesAreCheckedFirst) {
  auto port = PlugAndOpen();
  // One 32 KiB buffer serves every call, although corrections take megabytes. That is enough only
  // because each call has to return on the bad handle before it touches the buffer.
  uint8_t block[32768];
  char text[32];
  int value = 0;
  ZrDeviceType type;
  // Every export that takes a handle is called with a bad one. The image writers get a path that
  // doesn't exist, so a call that opened the file before checking the handle would return a
  // different status.
  const std::vector<std::pair<const char*, std::function<ZrStatus(int)>>> calls = {
      {"close", [](int h) { return zrConfigNetCloseDevice(h); }},
      {"type", [&](int h) { return zrConfigNetGetDeviceType(h, &type); }},
      {"preset", [](int h) { return zrConfigNetPreset(h); }},
      {"FPGA", [&](int h) { return zrConfigNetGetFPGAStatus(h, &value); }},
      {"version", [&](int h) { return zrConfigNetGetFirmwareVersion(h, &value); }},
      {"erase", [](int h) { return zrConfigNetEraseFlashPage(h, 0); }},
      {"write", [&](int h) { return zrConfigNetWriteFlashPage(h, 0, block); }},
      {"read", [&](int h) { return zrConfigNetReadFlashPage(h, 0, block); }},
      {"set MAC", [](int h) { return zrConfigNetSetMAC(h, "00:1A:2B:3C:4D:5E"); }},
      {"get MAC", [&](int h) { return zrConfigNetGetMAC(h, text); }},
      {"set IP", [](int h) { return zrConfigNetSetIP(h, "10.1.2.3", false); }},
      {"get IP", [&](int h) { return zrConfigNetGetIP(h, text); }},
      {"set port", [](int h) { return zrConfigNetSetPort(h, 5000, false); }},
      {"get port", [&](int h) { return zrConfigNetGetPort(h, &value); }},
      {"serial", [&](int h) { return zrConfigNetGetSerialFromFlash(h, &value); }},
      {"HMC", [](int h) { return zrConfigNetWriteHMCEnableBit(h); }},
      {"write LO", [&](int h) { return zrConfigNetWriteLOData(h, block); }},
      {"read LO", [&](int h) { return zrConfigNetReadLOData(h, block); }},
      {"pretest", [&](int h) { return zrConfigNetReadPretestData(h, block); }},
      {"clear pretest", [](int h) { return zrConfigNetClearPretestData(h); }},
      {"FX3", [](int h) { return zrConfigNetWriteFx3(h, "/nonexistent", 1); }},
      {"clear FX3", [](int h) { return zrConfigNetClearFx3(h); }},
      {"FPGA image", [](int h) { return zrConfigNetWriteFGPA(h, "/nonexistent"); }},
      {"clear FPGA", [](int h) { return zrConfigNetClearFPGA(h); }},
      {"write cal", [&](int h) { return zrConfigNetWriteCorrections(h, block); }},
      {"read cal", [&](int h) { return zrConfigNetReadCorrections(h, block); }},
      {"clear cal", [](int h) { return zrConfigNetClearCorrections(h); }},
  };
  // Taken after the open, which sends packets of its own.
  const int packets = port->Counts().packets;
  for (const auto& [name, call] : calls) {
    // One handle below the table, one free slot and one just past the end. Slot 1 is free because
    // the only open port took slot 0.
    for (int bad : {-1, 1, 16}) EXPECT_EQ(call(bad), zrInvalidDeviceErr) << name << " handle " << bad;
  }
  // A bad handle must not fall through to the port that is open.
  EXPECT_EQ(port->Counts().packets, packets);
}

TEST_F(ConfigNet, OpenRefusesMissingAndAlreadyHeldPorts) {
  // A unit this process has open for measurement is not touched.
  auto measured = MaintenancePort::Plug(Options(NetworkedModel::kZR90C, 20000777));
  // The measurement side takes the unit first, so the maintenance open has to find it in use.
  ASSERT_TRUE(instrument::ManageDevices::Open(20000777));
  int second = -1;
  EXPECT_EQ(zrConfigNetOpenDevice(&second, 20000777), zrDeviceNotFoundErr);
  // Zero packets means that the open was turned down before the port was even queried.
  EXPECT_EQ(measured->Counts().packets, 0);
  instrument::ManageDevices::Close(20000777);

  PlugAndOpen();
  // A serial number that isn't plugged in and a port that is already held give the same status, so
  // a caller can't tell them apart.
  EXPECT_EQ(zrConfigNetOpenDevice(&second, 20000999), zrDeviceNotFoundErr);
  EXPECT_EQ(zrConfigNetOpenDevice(&second, kNetSerial), zrDeviceNotFoundErr);
  EXPECT_EQ(zrConfigNetOpenDevice(nullptr, kNetSerial), zrNullPtrErr);
  EXPECT_EQ(zrConfigNetBootstrapDevice(&second, "/tmp/boot.img"), zrDeviceNotFoundErr);
  // The first handle still works, and once closed the port opens again.
  int version = 0;
  EXPECT_EQ(zrConfigNetGetFirmwareVersion(handle_, &version), zrNoError);
  EXPECT_EQ(version, 0x00070705);
  ASSERT_EQ(zrConfigNetCloseDevice(handle_), zrNoError);
  // The number itself is unchanged, but its slot is empty after the close, so it is refused like
  // any bad handle.
  EXPECT_EQ(zrConfigNetGetFirmwareVersion(handle_, &version), zrInvalidDeviceErr);
  EXPECT_EQ(zrConfigNetOpenDevice(&second, kNetSerial), zrNoError);
}

TEST_F(ConfigNet, VolatileIdentityLastsUntilTheUnitRestarts) {
  auto port = PlugAndOpen();
  // A copy of the flash record from before the changes; the volatile setter has to leave it byte
  // for byte the same.
  const std::vector<uint8_t> recordBefore = port->Flash(MaintenancePort::kNetworkRecordPage, 1);
  const auto before = port->Counts();
  ASSERT_EQ(zrConfigNetSetIP(handle_, "10.1.2.3", false), zrNoError);
  // The change takes a single packet, which leaves no room for a flash read, erase or write around
  // it.
  EXPECT_EQ(port->Counts().packets, before.packets + 1);
  EXPECT_EQ(port->Flash(MaintenancePort::kNetworkRecordPage, 1), recordBefore);
  ASSERT_EQ(zrNetworkConfigSetPort(handle_, 6001, zrFalse), zrNoError);

  // Fifteen characters for the longest dotted address, plus the terminator.
  char ip[16];
  int udpPort = 0;
  ASSERT_EQ(zrNetworkConfigGetIP(handle_, ip), zrNoError);
  EXPECT_STREQ(ip, "10.1.2.3");
  ASSERT_EQ(zrConfigNetGetPort(handle_, &udpPort), zrNoError);
  EXPECT_EQ(udpPort, 6001);
  // Read from the unit itself, so a getter that only repeated the last value set would not be
  // enough.
  EXPECT_EQ(port->Identity().ports[0], 6001u);

  ASSERT_EQ(zrConfigNetPreset(handle_), zrNoError);
  EXPECT_EQ(port->Counts().restarts, 1);
  // A port that is still held can't be opened again, so this works only because the preset gave up
  // the handle when it restarted the unit.
  ASSERT_EQ(zrConfigNetOpenDevice(&handle_, kNetSerial), zrNoError);
  ASSERT_EQ(zrConfigNetGetIP(handle_, ip), zrNoError);
  EXPECT_STREQ(ip, "192.168.0.10");
}

TEST_F(ConfigNet, NonVolatileIdentityIsRewrittenInFlashAndSurvivesARestart) {
  auto port = PlugAndOpen();
  // The record as it was, patched below with only the words that may change. Comparing whole pages
  // then catches any other word lost in a rewrite.
  std::vector<uint8_t> expected = port->Flash(MaintenancePort::kNetworkRecordPage, 1);
  ASSERT_EQ(zrConfigNetSetIP(handle_, "172.16.5.9", true), zrNoError);
  ASSERT_EQ(zrConfigNetSetPort(handle_, 7100, true), zrNoError);
  // Dashes and lower case are accepted on input; the getter below returns the same address with
  // colons and in upper case.
  ASSERT_EQ(zrConfigNetSetMAC(handle_, "02-aa-bb-cc-dd-ee"), zrNoError);

  // Words 1-3 changed, every other word of the record as the unit had it.
  const std::vector<uint8_t> record = port->Flash(MaintenancePort::kNetworkRecordPage, 1);
  // One call stores the port number in words 1 and 2. The address in word 3 was written before it,
  // so this also shows that the second rewrite kept the result of the first.
  EXPECT_EQ(WordAt(record, 1), 7100u);
  EXPECT_EQ(WordAt(record, 2), 7100u);
  // The address takes one byte for each part, with the first part highest: 172, 16, 5 and 9 become
  // AC, 10, 05 and 09.
  EXPECT_EQ(WordAt(record, 3), 0xAC100509u);
  // Words 1 to 3 are bytes 4 to 15, hence an offset of 4 and a length of 12.
  std::memcpy(expected.data() + 4, record.data() + 4, 12);
  EXPECT_EQ(record, expected);
  const std::vector<uint8_t> mac = port->Flash(MaintenancePort::kMacRecordPage, 1);
  EXPECT_EQ(WordAt(mac, 0), 1u);
  EXPECT_EQ(WordAt(mac, 1), 0x02AAu);
  // The six address bytes are split over two words: the first two in the low half of word 1 and
  // the other four in word 2.
  EXPECT_EQ(WordAt(mac, 2), 0xBBCCDDEEu);
  // Past its three words the page still reads as erased flash.
  EXPECT_TRUE(std::all_of(mac.begin() + 12, mac.end(), [](uint8_t b) { return b == 0xFF; }));

  ASSERT_EQ(zrConfigNetPreset(handle_), zrNoError);
  ASSERT_EQ(zrConfigNetOpenDevice(&handle_, kNetSerial), zrNoError);
  // Seventeen characters for a MAC address with separators, plus the terminator.
  char text[18];
  int udpPort = 0;
  ASSERT_EQ(zrConfigNetGetIP(handle_, text), zrNoError);
  EXPECT_STREQ(text, "172.16.5.9");
  ASSERT_EQ(zrConfigNetGetPort(handle_, &udpPort), zrNoError);
  EXPECT_EQ(udpPort, 7100);
  ASSERT_EQ(zrNetworkConfigGetMAC(handle_, text), zrNoError);
  EXPECT_STREQ(text, "02:AA:BB:CC:DD:EE");
}

TEST_F(ConfigNet, IdentityArgumentsAreCheckedBeforeAnythingIsSent) {
  auto port = PlugAndOpen();
  const int packets = port->Counts().packets;
  char text[18];
  int value = 0;
  // Each bad argument is just outside what is allowed: an address part above 255, a MAC one digit
  // short, and ports above 65535 or below 0.
  EXPECT_EQ(zrConfigNetSetIP(handle_, "10.0.0.256", true), zrInvalidParameterErr);
  EXPECT_EQ(zrConfigNetSetIP(handle_, nullptr, true), zrNullPtrErr);
  EXPECT_EQ(zrConfigNetSetMAC(handle_, "00:1A:2B:3C:4D:5"), zrInvalidParameterErr);
  EXPECT_EQ(zrConfigNetSetMAC(handle_, nullptr), zrNullPtrErr);
  EXPECT_EQ(zrConfigNetSetPort(handle_, 70000, true), zrInvalidParameterErr);
  EXPECT_EQ(zrConfigNetSetPort(handle_, -1, false), zrInvalidParameterErr);
  EXPECT_EQ(zrConfigNetGetIP(handle_, nullptr), zrNullPtrErr);
  EXPECT_EQ(zrConfigNetGetMAC(handle_, nullptr), zrNullPtrErr);
  EXPECT_EQ(zrConfigNetGetPort(handle_, nullptr), zrNullPtrErr);
  EXPECT_EQ(zrConfigNetGetFirmwareVersion(handle_, nullptr), zrNullPtrErr);
  EXPECT_EQ(zrConfigNetEraseFlashPage(handle_, 70000), zrInvalidParameterErr);
  // The buffer is far smaller than a page, which works only because the page number is refused
  // before anything is read.
  EXPECT_EQ(zrConfigNetReadFlashPage(handle_, 65536, reinterpret_cast<uint8_t*>(text)), zrInvalidParameterErr);
  EXPECT_EQ(zrConfigNetGetSerialFromFlash(handle_, nullptr), zrNullPtrErr);
  EXPECT_EQ(port->Counts().packets, packets);
  // A valid call on the same handle still works, so the refusals left no error behind.
  ASSERT_EQ(zrConfigNetGetSerialFromFlash(handle_, &value), zrNoError);
  EXPECT_EQ(value, kNetSerial);
}

// The calibration image of a family with every byte position distinct.
std::vector<uint8_t> NetCalibrationPattern(size_t bytes) {
  std::vector<uint8_t> image(bytes);
  // The low byte of the index alone would make all pages equal. Mixing in the 1 KiB page number
  // tells neighbouring pages apart: byte 0 is 0, byte 1024 is 0 ^ 1 = 1. The last term does the
  // same for each MiB.
  for (size_t i = 0; i < bytes; ++i) image[i] = static_cast<uint8_t>(i ^ (i >> 10) ^ (i >> 20));
  return image;
}

TEST_F(ConfigNet, CorrectionsAreWrittenVerifiedAndReadBack) {
  for (NetworkedModel model : {NetworkedModel::kZR80C, NetworkedModel::kZR90C}) {
    const size_t bytes = model == NetworkedModel::kZR90C ? 8388608 : 4194304;
    SCOPED_TRACE(bytes);
    auto port = PlugAndOpen(Options(model));
    const std::vector<uint8_t> image = NetCalibrationPattern(bytes);

    // Over the factory image the NOR pages cannot take it: the read-back differs.
    EXPECT_EQ(zrConfigNetWriteCorrections(handle_, image.data()), zrFlashVerifyErr);

    // The first 256 KiB of the image area, which holds the pretest data, is erased by this call
    // and not by the one for the corrections. Both are needed before a whole image can be written.
    ASSERT_EQ(zrConfigNetClearPretestData(handle_), zrNoError);
    const int erasedBefore = port->Counts().sectorsErased;
    ASSERT_EQ(zrConfigNetClearCorrections(handle_), zrNoError);
    // One sector fewer than the image covers, because the first was erased above: 8 MiB / 256 KiB
    // - 1 = 31, and 4 MiB / 256 KiB - 1 = 15.
    EXPECT_EQ(port->Counts().sectorsErased - erasedBefore, model == NetworkedModel::kZR90C ? 31 : 15);
    ASSERT_EQ(zrConfigNetWriteCorrections(handle_, image.data()), zrNoError);
    // The image starts at flash page 1024. Reading the port's flash directly keeps this check
    // independent of the export that reads corrections.
    EXPECT_EQ(port->Flash(1024, bytes / kNetPage), image);

    std::vector<uint8_t> readBack(bytes);
    ASSERT_EQ(zrConfigNetReadCorrections(handle_, readBack.data()), zrNoError);
    EXPECT_EQ(readBack, image);
    // Both models use the same serial number, so the port has to be closed and unplugged before
    // the next round.
    zrConfigNetCloseDevice(handle_);
    Bus::UnplugAll();
  }
}

TEST_F(ConfigNet, LODataPretestAndHMCFlag) {
  auto port = PlugAndOpen();
  // The LO data fills the 255 pages after the pretest page, 1025 to 1279.
  std::vector<uint8_t> lo(255 * kNetPage);
  for (size_t i = 0; i < lo.size(); ++i) lo[i] = static_cast<uint8_t>(i * 13);
  std::vector<uint8_t> pretest(5120);
  ASSERT_EQ(zrConfigNetReadPretestData(handle_, pretest.data()), zrNoError);
  EXPECT_EQ(WordAt(pretest, 0), static_cast<uint32_t>(kNetSerial));

  // Erases more than the pretest page: the LO pages lie in the same sector, and this makes them
  // writable.
  ASSERT_EQ(zrConfigNetClearPretestData(handle_), zrNoError);
  ASSERT_EQ(zrConfigNetWriteLOData(handle_, lo.data()), zrNoError);
  EXPECT_EQ(port->Flash(1025, 255), lo);
  // The read returns only the first 4096 bytes, so it is compared with the start of the data
  // written.
  std::vector<uint8_t> first(4096);
  ASSERT_EQ(zrConfigNetReadLOData(handle_, first.data()), zrNoError);
  EXPECT_TRUE(std::equal(first.begin(), first.end(), lo.begin()));

  // The HMC flag page (1029) lies inside the LO data: written over it, the
  // flag word keeps only the bits both have.
  ASSERT_EQ(zrConfigNetWriteHMCEnableBit(handle_), zrNoError);
  const std::vector<uint8_t> flag = port->Flash(1029, 1);
  // Programming NOR flash can clear bits but not set them, so writing 1 over existing data gives
  // the AND of the two. Page 1029 is 4 pages into the LO data, at word 4 * 256 = 1024.
  EXPECT_EQ(WordAt(flag, 0), 1u & WordAt(lo, 4 * 256));
  EXPECT_TRUE(std::equal(flag.begin() + 4, flag.end(), lo.begin() + 4 * kNetPage + 4));

  MaintenancePort::Plug(Options(NetworkedModel::kZR90C, 20000555));
  int other = -1;
  ASSERT_EQ(zrConfigNetOpenDevice(&other, 20000555), zrNoError);
  // The flag exists only for the ZR80 family. The second handle is left for TearDown, which closes
  // every slot.
  EXPECT_EQ(zrConfigNetWriteHMCEnableBit(other), zrInvalidDeviceErr);
}

TEST_F(ConfigNet, EraseStillRunningAfterFiftyPollsIsAFailure) {
  MaintenancePortOptions options = Options();
  // With 49 busy answers the 50th poll finds the erase finished, the last one that still counts as
  // success.
  options.erasePollsBusy = 49;
  auto port = PlugAndOpen(options);
  const uint64_t start = instrument::GetSystemTicks();
  ASSERT_EQ(zrConfigNetEraseFlashPage(handle_, 16384), zrNoError);
  // An exact match: 49 waits of 200 ms are 9800 ms, with no wait after the poll that succeeds.
  EXPECT_EQ(instrument::GetSystemTicks() - start, 49u * 200u);

  sim::zr::MaintenancePortFaults faults;
  faults.eraseNeverEnds = true;
  port->SetFaults(faults);
  EXPECT_EQ(zrConfigNetClearFx3(handle_), zrConnectionLostErr);
  // One sector from the erase above and one from the first block of this clear: the counter
  // includes an erase that was started but never finished.
  EXPECT_EQ(port->Counts().sectorsErased, 2);  // the second block is never erased
}

TEST_F(ConfigNet, AFailedReadStopsTheFunctionAndStays) {
  auto port = PlugAndOpen();
  sim::zr::MaintenancePortFaults faults;
  // Only page 1024, the first page of the pretest data, fails to read.
  faults.failFlashReads = sim::PageRange{1024, 1};
  port->SetFaults(faults);
  std::vector<uint8_t> pretest(5120, 0x5A);
  EXPECT_EQ(zrConfigNetReadPretestData(handle_, pretest.data()), zrConnectionLostErr);
  // The fill is intact, so a failed read hands the caller no partial data.
  EXPECT_TRUE(std::all_of(pretest.begin(), pretest.end(), [](uint8_t b) { return b == 0x5A; }));
  port->SetFaults({});
  int version = 0;
  // The fault is gone by now, but the handle keeps the connection error and returns it for later
  // calls too.
  EXPECT_EQ(zrConfigNetGetFirmwareVersion(handle_, &version), zrConnectionLostErr);
}

// Adds a folder for image files to the port fixture, since the image writers take a path and not a
// buffer.
class ImageFiles : public ConfigNet {
 protected:
  void SetUp() override {
    ConfigNet::SetUp();
    // The process id keeps test processes running at the same time out of each other's folders.
    folder_ = std::filesystem::temp_directory_path() / ("zr_config_net_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    std::filesystem::remove_all(folder_);
    ConfigNet::TearDown();
  }

  std::string Save(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = (folder_ / name).string();
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the path is handed to an export. Saving under the same name replaces the earlier file.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  // A whole firmware file: sections with the serial marker and the version
  // stamp in their data, a valid checksum, filler to 256 KiB.
  static std::vector<uint8_t> FirmwareFile() {
    std::vector<uint8_t> image = instrument_test::Fx3Image({std::vector<uint32_t>(64, 0x11223344)}, 0, instrument::kFx3ImageBytes);
    instrument_test::PutSerialMarker(image, 40);
    instrument_test::PutVersionStamp(image, 120, 0x0203);
    // This has to come last: the marker and the version stamp lie inside the summed data, so
    // adding them later would make the checksum wrong. Passing false stores the sum, passing true
    // only checks it.
    EXPECT_TRUE(instrument::UpdateCheckSumImg(image, false));
    return image;
  }

  std::filesystem::path folder_;
};

TEST_F(ImageFiles, FirmwareIsStampedWithSerialAndVersionThenWritten) {
  auto port = PlugAndOpen();
  ASSERT_EQ(zrConfigNetClearFx3(handle_), zrNoError);
  const std::string path = Save("fx3 image (v2).img", FirmwareFile());
  ASSERT_EQ(zrConfigNetWriteFx3(handle_, path.c_str(), 4567), zrNoError);

  const std::vector<uint8_t> written = port->Flash(0, 256);
  // The serial number is padded to eight digits and stored in every second byte, so 4567 puts its
  // '4' (d = 4) at offset 40 + 8 = 48.
  for (size_t d = 0; d < 8; ++d) EXPECT_EQ(written[40 + 2 * d], "00004567"[d]);
  // The version 0x0203 is copied to the last two bytes of the image, high byte first.
  EXPECT_EQ(written[instrument::kFx3ImageBytes - 2], 0x02);
  EXPECT_EQ(written[instrument::kFx3ImageBytes - 1], 0x03);
  // The helper takes an image it may modify, so the check runs on a copy. A valid sum here shows
  // that it was renewed after the serial number went in.
  std::vector<uint8_t> check(written);
  EXPECT_TRUE(instrument::UpdateCheckSumImg(check, true));
}

TEST_F(ImageFiles, FirmwareThatCannotBootIsRefusedBeforeAnyWrite) {
  auto port = PlugAndOpen();
  std::vector<uint8_t> badChecksum = FirmwareFile();
  // One flipped bit, with the checksum left as it was, so the checksum is the only thing wrong
  // with this file.
  badChecksum[40 + 64] ^= 1;  // inside the section data
  std::vector<uint8_t> noVersion = FirmwareFile();
  noVersion[120] = 'X';
  // The checksum is made valid again after the damage; otherwise the file would be refused for
  // that and the version check would go untested.
  ASSERT_TRUE(instrument::UpdateCheckSumImg(noVersion, false));
  // Without the marker the unit would come up without its serial number.
  std::vector<uint8_t> noMarker = FirmwareFile();
  noMarker[40 + 6] = '2';
  ASSERT_TRUE(instrument::UpdateCheckSumImg(noMarker, false));
  // One byte more than the 262144 the firmware area takes.
  std::vector<uint8_t> tooLong = FirmwareFile();
  tooLong.push_back(0);
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {{"checksum", badChecksum},
               {"no version", noVersion},
               {"no serial marker", noMarker},
               {"262145 bytes", tooLong}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Keeps what the export prints for a refused file out of the test log. The capture has to end
    // in each round, because gtest allows only one at a time.
    testing::internal::CaptureStdout();
    EXPECT_EQ(zrConfigNetWriteFx3(handle_, Save("fw.img", c.bytes).c_str(), 1), zrInvalidParameterErr);
    testing::internal::GetCapturedStdout();
  }
  EXPECT_EQ(zrConfigNetWriteFx3(handle_, nullptr, 1), zrNullPtrErr);
  // The port is the same for all cases, so this one count covers every refused file.
  EXPECT_EQ(port->Counts().pagesProgrammed, 0);
}

TEST_F(ImageFiles, FPGAImageIsWrittenBitReversed) {
  auto port = PlugAndOpen();
  std::vector<uint8_t> image(instrument::kFpgaImageBytes);
  // The shifted term makes each 4 KiB block differ from the next, so blocks written in the wrong
  // order would show.
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7 + (i >> 12));
  ASSERT_EQ(zrConfigNetClearFPGA(handle_), zrNoError);
  ASSERT_EQ(zrConfigNetWriteFGPA(handle_, Save("fpga.bit", image).c_str()), zrNoError);

  std::vector<uint8_t> reversed = image;
  instrument::ReverseBytes(reversed);
  // The image fills 16384 pages of 1 KiB, or 16 MiB, starting at page 16384.
  EXPECT_EQ(port->Flash(16384, 16384), reversed);
  // The size has to match exactly: a file one byte short is refused, not padded.
  image.pop_back();
  EXPECT_EQ(zrConfigNetWriteFGPA(handle_, Save("short.bit", image).c_str()), zrInvalidParameterErr);
}

}  // namespace

}  // namespace zr_test
