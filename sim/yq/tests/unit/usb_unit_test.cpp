// The simulated YQ70 on the simulated USB bus, driven through libusb calls and
// hand-built packets as a host would: identities of both programs, the vendor
// requests, flash access and boot-to-run, the run program's 32 KiB units, data
// packets with the converter offset, aux blocks, the faults on demand, and the
// recorded answers played back.

#include "sim/yq/usb_unit.h"

#include <gtest/gtest.h>
#include <libusb-1.0/libusb.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sim/common/tests/command_packets.h"
#include "sim/usb/bus.h"
#include "sim/usb/tests/host_view.h"
#include "sim/yq/calibration_fixture.h"

namespace sim::yq {
namespace {

using sim::testing::Packet;
using sim::testing::U16At;
using sim::testing::U32At;
using usb::testing::HostView;

constexpr int kSerial = 31415926;
// One bulk read's worth: four blocks of 8192 bytes, data packets and aux blocks counting alike. A
// test must fetch a multiple of four blocks before a read can complete.
constexpr std::size_t kUnitBytes = 32768;
// Long enough for data that is there, short enough for reads that must wait.
constexpr unsigned kWaitMs = 20;
// The upper bound for transfers that are expected to succeed; a passing read returns as soon as
// its unit is there.
constexpr unsigned kDataMs = 2000;

constexpr std::uint32_t kBootToRun = 0xFFFA0003;
// The page number fills the low 16 bits: ReadFlash(4096 + 64) is 0xFFFD1040.
constexpr std::uint32_t ReadFlash(std::uint16_t page) { return 0xFFFD0000u | page; }
constexpr std::uint32_t EraseFlash(std::uint16_t page) { return 0xFFFC0000u | page; }
// The data packet count sits in the low bits and the aux block count starts at bit 8, so Fetch(3,
// 1) is 0x31000103. Without data packets bit 11 is set too: Fetch(0, 4) is 0x31000C00. Keep aux
// below 8, as a count of 8 would land on that same bit.
constexpr std::uint32_t Fetch(unsigned data, unsigned aux) {
  return 0x31000000u | data | aux << 8 | (data == 0 ? 0x800u : 0u);
}

class YqUsbUnitTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(libusb_init(nullptr), 0); }
  // The bus is shared by all tests in the process, and Open takes the first device it finds, so a
  // unit left plugged in would be picked up by the next test. The handle is closed before its
  // device goes.
  void TearDown() override {
    Close();
    usb::Bus::UnplugAll();
  }

  // An empty image leaves the unit with its fixture calibration. The returned pointer lets a test
  // look at the unit's inner state beside what the host sees over USB.
  std::shared_ptr<UsbUnit> Plug(Program program, std::vector<std::uint8_t> image = {}) {
    UnitOptions options;
    options.serial = kSerial;
    options.program = program;
    options.calibrationImage = std::move(image);
    return UsbUnit::Plug(std::move(options));
  }

  // Opens the first device on the bus (the unit as it now appears).
  HostView Open() {
    // A restarted unit has to be opened afresh, and libusb_open overwrites handle_, so the old
    // handle is closed first. With no device on the bus, handle_ stays null and the view returned
    // is empty.
    Close();
    libusb_device** list = nullptr;
    HostView found;
    if (libusb_get_device_list(nullptr, &list) > 0) {
      libusb_device_descriptor d{};
      libusb_get_device_descriptor(list[0], &d);
      if (libusb_open(list[0], &handle_) == 0) {
        libusb_claim_interface(handle_, 0);
        found = usb::testing::ViewOf(d, handle_);
      }
    }
    // Dropping the list's references is fine while the handle is in use, because libusb_open takes
    // its own reference to the device.
    libusb_free_device_list(list, 1);
    return found;
  }

  void Close() {
    if (handle_ != nullptr) libusb_close(handle_);
    handle_ = nullptr;
  }

  // Returns the bytes moved, 2048 for a whole padded packet, or the negative libusb error.
  int Send(std::initializer_list<std::uint32_t> words) {
    std::vector<std::uint8_t> packet = Packet(words);
    int moved = 0;
    const int r = libusb_bulk_transfer(handle_, kCommandEndpoint, packet.data(), static_cast<int>(packet.size()),
                                       &moved, kDataMs);
    return r == 0 ? moved : r;
  }

  // One read of `length` bytes; the bytes it got (none on a time-out or stall).
  std::vector<std::uint8_t> Read(std::size_t length, unsigned timeoutMs = kDataMs, int* result = nullptr) {
    std::vector<std::uint8_t> bytes(length);
    int moved = 0;
    const int r = libusb_bulk_transfer(handle_, kDataEndpoint, bytes.data(), static_cast<int>(length), &moved,
                                       timeoutMs);
    if (result != nullptr) *result = r;
    // Cut to what really arrived, so that an empty vector means no data; the caller tells a
    // time-out from a stall through `result`.
    bytes.resize(static_cast<std::size_t>(moved));
    return bytes;
  }

  // Byte 1 of the reply is the busy flag, and -1 means the request did not bring four bytes. The
  // 0xEE fill keeps a byte that was never written from passing as 0 or 1.
  int Status() {
    std::uint8_t reply[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    const int r = libusb_control_transfer(handle_, kVendorIn, kStatusRequest, 0, 0, reply, 4, 1000);
    return r == 4 ? reply[1] : -1;
  }

  libusb_device_handle* handle_ = nullptr;
};

TEST_F(YqUsbUnitTest, ShowsItsProgramInTheProductString) {
  const Program programs[] = {Program::kBoot, Program::kRun};
  for (const Program program : programs) {
    std::shared_ptr<UsbUnit> unit = Plug(program);
    const HostView found = Open();
    EXPECT_EQ(found.vendorId, kVendorId);
    EXPECT_EQ(found.productId, 12);
    EXPECT_EQ(found.product, program == Program::kBoot ? "YQ70 Boot" : "YQ70");
    EXPECT_EQ(found.serial, "31415926");
    Close();
    // The unit must leave the bus before the next one is plugged in, or Open could find the old
    // one first.
    usb::Bus::Unplug(*unit);
  }
}

TEST_F(YqUsbUnitTest, StatusReportsBusyForTheFirstPollsOfAProgram) {
  std::shared_ptr<UsbUnit> unit = Plug(Program::kBoot);
  Open();
  EXPECT_EQ(Status(), 1);
  EXPECT_EQ(Status(), 1);
  EXPECT_EQ(Status(), 0);
  EXPECT_EQ(Status(), 0);

  unit->SetBootFaults({.neverReady = true});
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Status(), 1);
  // Four polls before the fault was set plus five after it: polls answered "busy" are counted too.
  EXPECT_EQ(unit->Requests().statusPolls, 9);
}

TEST_F(YqUsbUnitTest, PresetAndBootToRunMoveTheUnitBetweenPrograms) {
  std::shared_ptr<UsbUnit> unit = Plug(Program::kRun);
  Open();
  EXPECT_EQ(libusb_control_transfer(handle_, kVendorOut, kPresetRequest, 0, 0, nullptr, 0, 1000), 0)
      << "acknowledged, then the unit restarts";
  EXPECT_EQ(unit->RunningProgram(), Program::kBoot);
  // The restart makes the unit appear anew under its other product string, so the old handle is of
  // no use and Open runs after each change of program.
  EXPECT_EQ(Open().product, "YQ70 Boot");
  EXPECT_EQ(Status(), 1) << "starting again";

  EXPECT_EQ(Send({kBootToRun}), 2048);
  EXPECT_EQ(unit->RunningProgram(), Program::kRun);
  EXPECT_EQ(Open().product, "YQ70");
  EXPECT_EQ(unit->Requests().bootToRunCommands, 1);
  EXPECT_EQ(unit->Requests().presets, 1);

  // Already running: the boot-to-run command does nothing.
  EXPECT_EQ(Send({kBootToRun}), 2048);
  EXPECT_EQ(unit->RunningProgram(), Program::kRun);
}

TEST_F(YqUsbUnitTest, VanishesOnBootToRunWhenAsked) {
  std::shared_ptr<UsbUnit> unit = Plug(Program::kBoot);
  unit->SetBootFaults({.vanishesOnBootToRun = true});
  Open();
  Send({kBootToRun});
  // The handle is closed before the bus is listed, so the count of zero speaks of the unit alone
  // and not of a connection still held.
  Close();
  libusb_device** list = nullptr;
  EXPECT_EQ(libusb_get_device_list(nullptr, &list), 0);
  libusb_free_device_list(list, 1);
}

TEST_F(YqUsbUnitTest, FanRequestSetsThePointTheAuxBlocksReport) {
  std::shared_ptr<UsbUnit> unit = Plug(Program::kRun);
  Open();
  std::uint8_t value[2] = {0xE0, 0x01};  // 480: 30 degC
  EXPECT_EQ(libusb_control_transfer(handle_, kVendorOut, kFanRequest, 0, 0, value, 2, 1000), 2);
  EXPECT_EQ(unit->FanSetPointRequested(), 480);
  // A vendor request the unit does not know is stalled, which libusb reports as a pipe error.
  EXPECT_EQ(libusb_control_transfer(handle_, kVendorOut, 0xC4, 0, 0, value, 2, 1000), LIBUSB_ERROR_PIPE);

  // Four aux blocks make exactly one unit, so the read completes without any data packets.
  Send({Fetch(0, 4)});
  const std::vector<std::uint8_t> aux = Read(kUnitBytes);
  ASSERT_EQ(aux.size(), kUnitBytes);
  EXPECT_EQ(U16At(aux, 82), 480);
}

TEST_F(YqUsbUnitTest, FlashReadsWritesAndErasesPagesAndFailsReadsOnDemand) {
  std::vector<std::uint8_t> image(kCalibrationImageBytes);
  // The page number is added because i * 13 alone repeats every 256 bytes: all pages would look
  // the same, and a read of the wrong page would pass.
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 13 + i / 1024);
  std::shared_ptr<UsbUnit> unit = Plug(Program::kBoot, image);
  Open();

  // The image starts at flash page 4096, so this page is image offset 64 x 1024 = 65536. One read
  // command returns 32 pages of 1024 bytes, a full unit.
  Send({ReadFlash(4096 + 64)});
  std::vector<std::uint8_t> block = Read(kUnitBytes);
  ASSERT_EQ(block.size(), kUnitBytes);
  EXPECT_TRUE(std::equal(block.begin(), block.end(), image.begin() + 64 * 1024));

  // The command word carries the page number, here 7, and the 256 words after it are the page's
  // 1024 bytes.
  std::vector<std::uint32_t> write = {0xFFFE0000u | 7};
  for (std::uint32_t w = 0; w < 256; ++w) {
    // b is at most 252, so b + 3 still fits in a byte and no sum spills into its neighbour: word
    // 63 is 0xFFFEFDFC, and word 64 starts again at 0.
    const std::uint32_t b = (4 * w) & 0xFF;  // page byte i holds i mod 256
    write.push_back(b | (b + 1) << 8 | (b + 2) << 16 | (b + 3) << 24);
  }
  std::vector<std::uint8_t> packet = Packet(write);
  int moved = 0;
  ASSERT_EQ(libusb_bulk_transfer(handle_, kCommandEndpoint, packet.data(), 2048, &moved, kDataMs), 0);
  std::vector<std::uint8_t> page = unit->FlashPages(7, 1);
  for (std::size_t i = 0; i < page.size(); ++i) ASSERT_EQ(page[i], static_cast<std::uint8_t>(i)) << i;

  // An erase clears a block of 256 pages, 4096 to 4351. The last of them must read 0xFF, while
  // page 4352 keeps its image byte, which the pattern makes 0.
  Send({EraseFlash(4096)});
  page = unit->FlashPages(4096 + 255, 1);
  EXPECT_TRUE(std::all_of(page.begin(), page.end(), [](std::uint8_t b) { return b == 0xFF; }));
  EXPECT_EQ(unit->FlashPages(4096 + 256, 1)[0], image[256 * 1024]) << "one block only";

  unit->SetFlashFaults({PageRange{4096, 32}});
  Send({ReadFlash(4096)});
  int result = 0;
  EXPECT_TRUE(Read(kUnitBytes, kDataMs, &result).empty());
  EXPECT_EQ(result, LIBUSB_ERROR_PIPE);
  const FlashCounts counts = unit->FlashActivity();
  // The stalled read counts as well as the good one.
  EXPECT_EQ(counts.reads, 2);
  EXPECT_EQ(counts.writes, 1);
  EXPECT_EQ(counts.erases, 1);
  EXPECT_EQ(unit->Requests().unhandledBootWords, 0);
}

TEST_F(YqUsbUnitTest, CarriesTheFixtureCalibrationUnlessGivenAnother) {
  std::shared_ptr<UsbUnit> unit = Plug(Program::kBoot);
  const std::vector<std::uint8_t> header = unit->FlashPages(kCalibrationFirstPage, 1);
  const std::vector<std::uint8_t> fixture = FixtureCalibrationImage();
  EXPECT_TRUE(std::equal(header.begin(), header.end(), fixture.begin()));
  EXPECT_EQ(U32At(header, 0), 0xF0000000u);
  EXPECT_EQ(U32At(header, 16), kFixtureCalibrationDate);
}

TEST_F(YqUsbUnitTest, RunProgramSendsDataInWholeUnitsWithTheConverterOffset) {
  std::shared_ptr<UsbUnit> unit = Plug(Program::kRun);
  Open();
  // One aux block is a quarter of a unit: nothing leaves until four gathered.
  for (int i = 0; i < 3; ++i) {
    // Three aux blocks come to 24576 bytes, still short of 32768, so each of these reads has to
    // time out.
    Send({Fetch(0, 1), 0x14000001});
    EXPECT_TRUE(Read(kUnitBytes, kWaitMs).empty()) << i;
  }
  Send({Fetch(0, 1), 0x14000001});
  const std::vector<std::uint8_t> aux = Read(kUnitBytes);
  ASSERT_EQ(aux.size(), kUnitBytes);
  for (std::size_t b = 0; b < 4; ++b) EXPECT_EQ(U32At(aux, 8192 * b), kAuxMagic) << b;

  // Three data packets and an aux block: silence sits at +576 in I and Q.
  Send({0x30000003, Fetch(3, 1)});
  const std::vector<std::uint8_t> unit32 = Read(kUnitBytes);
  ASSERT_EQ(unit32.size(), kUnitBytes);
  for (std::size_t i = 0; i < 3 * 8192; i += 2) ASSERT_EQ(U16At(unit32, i), 576) << i;
  // Hardware decimation 4: each packet covers 2048 x 4 samples of 2 ticks.
  const std::uint64_t auxTicks = U32At(unit32, 3 * 8192 + 32) | std::uint64_t{U32At(unit32, 3 * 8192 + 36)} << 32;
  // 49152 in all, counted from zero: the aux blocks fetched earlier took no instrument time.
  EXPECT_EQ(auxTicks, 3u * 2048 * 4 * 2);
  EXPECT_EQ(unit->Analyzer().Commands().hwDecimation, 4);
  EXPECT_TRUE(unit->Analyzer().Commands().streaming);
  EXPECT_EQ(unit->Analyzer().UnhandledWords(), 0u);

  Send({0x32000000, 0x0BADC0DE});
  EXPECT_FALSE(unit->Analyzer().Commands().streaming);
  // One unhandled word, not two: 0x32000000 is understood and ends the streaming, and only
  // 0x0BADC0DE is counted.
  EXPECT_EQ(unit->Analyzer().UnhandledWords(), 1u);
}

TEST_F(YqUsbUnitTest, AuxBlocksCarryTheUnitsStateAndFaults) {
  std::shared_ptr<UsbUnit> unit = Plug(Program::kRun);
  Open();
  unit->Analyzer().SetFaults({.adcOverflow = true, .dataLost = true});
  unit->Analyzer().AddTrigger(1234);
  // The words take effect in order: the wait moves the tick counter on by 0x100 and the DAC is set
  // before the fetch, so the aux blocks show both.
  Send({0x10000100, 0x2E00A123, Fetch(0, 4)});
  std::vector<std::uint8_t> aux = Read(kUnitBytes);
  ASSERT_EQ(aux.size(), kUnitBytes);
  EXPECT_EQ(U32At(aux, 4), FirmwareVersion{}.revision);
  EXPECT_EQ(U16At(aux, 78), FirmwareVersion{}.major);
  EXPECT_EQ(U32At(aux, 8), 0x100u) << "the wait's ticks";
  EXPECT_EQ(U32At(aux, 16), 1234u) << "reached by the data";
  EXPECT_EQ(U32At(aux, 44), 0xA123u) << "the commanded DAC without GPS discipline";
  EXPECT_EQ(U32At(aux, 48), kStatusAdcOverflow | kStatusDataLost);
  EXPECT_EQ(U16At(aux, 88), TemperatureWord(Sensors{}.celsius));

  unit->Analyzer().SetFaults({.badAuxMagic = true});
  Send({Fetch(0, 4)});
  aux = Read(kUnitBytes);
  ASSERT_EQ(aux.size(), kUnitBytes);
  // The fault flips the lowest bit of the magic word, 0x41555831 to 0x41555830, and the block
  // still arrives at full length.
  EXPECT_EQ(U32At(aux, 0), kAuxMagic ^ 1);

  unit->Analyzer().SetFaults({.stopsAnswering = true});
  Send({Fetch(0, 4)});
  EXPECT_TRUE(Read(kUnitBytes, kWaitMs).empty());
  // The fetch that got no answer is counted too, so a test can tell a silent unit from a command
  // that never reached it.
  EXPECT_EQ(unit->Analyzer().Sent().fetchWords, 3);
}

// Three blocks are fetched before the restart and one after it. Had the first three survived, the
// four would make a whole unit and the last read would succeed, so its time-out proves them gone.
TEST_F(YqUsbUnitTest, PresetOrPowerCycleLosesDataNotYetSent) {
  for (const bool powerCycle : {false, true}) {
    SCOPED_TRACE(powerCycle ? "power cycle" : "preset");
    std::shared_ptr<UsbUnit> unit = Plug(Program::kRun);
    Open();
    Send({Fetch(0, 3)});
    if (powerCycle) {
      unit->PowerCycle();
    } else {
      libusb_control_transfer(handle_, kVendorOut, kPresetRequest, 0, 0, nullptr, 0, 1000);
    }
    EXPECT_EQ(unit->RunningProgram(), Program::kBoot);
    Open();
    Send({kBootToRun});
    Open();
    Send({Fetch(0, 1)});
    EXPECT_TRUE(Read(kUnitBytes, kWaitMs).empty()) << "the three blocks before the restart are gone";
    // Empties the bus so that the second pass opens its own unit.
    sim::usb::Bus::UnplugAll();
  }
}

TEST_F(YqUsbUnitTest, PacedUnitStillDeliversInOrder) {
  std::shared_ptr<UsbUnit> unit = Plug(Program::kRun);
  unit->SetPaced(true);
  Open();
  Send({0x10000007, Fetch(3, 1)});
  Send({Fetch(0, 4)});
  const std::vector<std::uint8_t> data = Read(kUnitBytes);
  const std::vector<std::uint8_t> aux = Read(kUnitBytes);
  ASSERT_EQ(data.size(), kUnitBytes);
  ASSERT_EQ(aux.size(), kUnitBytes);
  EXPECT_EQ(U16At(data, 0), 576);
  EXPECT_EQ(U32At(data, 3 * 8192), kAuxMagic);
  // The wait gives 7 ticks and each of the three packets 4096, so the second unit's first block
  // shows 12295. A block built or sent out of turn would show another count.
  EXPECT_EQ(U32At(aux, 8), 7u + 3 * 4096) << "the second unit follows the first";
}

TEST_F(YqUsbUnitTest, RecordedAnswersArePlayedBackInOrderWithoutTheModel) {
  std::shared_ptr<UsbUnit> unit = Plug(Program::kRun);
  Open();
  EXPECT_FALSE(unit->ReplayAnswers()) << "nothing recorded";
  Send({Fetch(1, 0)});
  // Recording is refused while a partial unit is pending, since its 8192 bytes would end up in the
  // first recorded answer. The next fetch brings the total to four packets, and reading them
  // leaves nothing pending.
  EXPECT_FALSE(unit->RecordAnswers()) << "a packet short of a unit waits in the unit";
  Send({Fetch(3, 0)});
  ASSERT_EQ(Read(kUnitBytes).size(), kUnitBytes);

  ASSERT_TRUE(unit->RecordAnswers());
  Send({0x10000100, Fetch(3, 1)});
  Send({0x10000001});  // answers nothing
  Send({Fetch(0, 4)});
  const std::vector<std::uint8_t> first = Read(kUnitBytes);
  const std::vector<std::uint8_t> second = Read(kUnitBytes);
  ASSERT_EQ(first.size(), kUnitBytes);
  ASSERT_EQ(second.size(), kUnitBytes);
  ASSERT_TRUE(unit->ReplayAnswers());

  const SendCounts before = unit->Analyzer().Sent();
  // Playback goes by packet count, not content: one recorded answer per packet sent, the empty one
  // included. The second round shows that it starts over after the last answer.
  for (int round = 0; round < 2; ++round) {
    // A word the model would count as unhandled, so the zero count checked below shows that
    // playback kept the packets from it.
    Send({0x0BADC0DE});
    EXPECT_EQ(Read(kUnitBytes), first) << round;
    Send({0x0BADC0DE});
    EXPECT_TRUE(Read(kUnitBytes, kWaitMs).empty()) << round;
    Send({0x0BADC0DE});
    EXPECT_EQ(Read(kUnitBytes), second) << round;
  }
  EXPECT_EQ(unit->Analyzer().Sent().fetchWords, before.fetchWords);
  EXPECT_EQ(unit->Analyzer().UnhandledWords(), 0u) << "the model saw none of the packets";

  // A restart ends the playback: the model answers again.
  libusb_control_transfer(handle_, kVendorOut, kPresetRequest, 0, 0, nullptr, 0, 1000);
  Open();
  Send({kBootToRun});
  Open();
  Send({Fetch(0, 4)});
  ASSERT_EQ(Read(kUnitBytes).size(), kUnitBytes);
  // The analyzer's counters outlive the restart, so exactly one more fetch is expected, the one
  // just answered by the model.
  EXPECT_EQ(unit->Analyzer().Sent().fetchWords, before.fetchWords + 1);
}

}  // namespace
}  // namespace sim::yq
