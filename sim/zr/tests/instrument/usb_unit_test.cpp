// The simulated zr units on the simulated USB bus, driven through libusb calls
// and hand-built packets as a host would: identities of both programs, boot
// to run and preset, flash access, boot faults, and the run program's 32 KiB
// commits.

#include "sim/zr/usb_unit.h"

#include <gtest/gtest.h>
#include <libusb-1.0/libusb.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "sim/common/tests/command_packets.h"
#include "sim/usb/bus.h"
#include "sim/usb/tests/host_view.h"
#include "sim/zr/cal_image_builder.h"
#include "sim/zr/calibration_fixture.h"

namespace sim::zr::testing {
using namespace sim::testing;  // the hand-built packets every simulated unit is tested with
namespace {

// The number and its text must be changed together: the unit is plugged with the number, flash
// header word 0 is compared with it, and the USB serial string is compared with the text.
constexpr int kSerial = 20240117;
constexpr const char* kSerialText = "20240117";
// One commit holds four 8 KiB blocks (4 * 8192 = 32768). In the flash tests the same size spans 32
// pages of 1024 bytes.
constexpr std::size_t kReplyBytes = 32768;
constexpr std::size_t kAuxBytes = 8192;
// Pages are 1024 bytes, so image byte b lies in page 1024 + b / 1024; byte 0x40000, for example,
// is at the start of page 1280.
constexpr std::uint16_t kCalibrationPage = 1024;
// Long enough for data that is there, short enough for transfers that must wait.
constexpr unsigned kWaitMs = 20;
// An upper bound only: a read that gets its data returns at once, so a long limit costs time just
// when a test fails.
constexpr unsigned kDataMs = 2000;

constexpr std::uint32_t kLoadFpga = Word(0xFF, 0xFB, 0x4000);
constexpr std::uint32_t kFetchIQ = Word(0x23, 0, 0);
constexpr std::uint32_t kFetchAux = Word(0x24, 0, 0);

// Every device on the bus, as the host's discovery reads it.
std::vector<usb::testing::HostView> ListDevices() {
  std::vector<usb::testing::HostView> found;
  libusb_device** list = nullptr;
  // An error gives a negative count, so the loop is skipped and the result is an empty list.
  const ssize_t count = libusb_get_device_list(nullptr, &list);
  for (ssize_t i = 0; i < count; ++i) {
    libusb_device_descriptor d{};
    libusb_device_handle* handle = nullptr;
    // A device that cannot be read or opened is left out, which a caller sees only as a shorter
    // list.
    if (libusb_get_device_descriptor(list[i], &d) != 0 || libusb_open(list[i], &handle) != 0) continue;
    found.push_back(usb::testing::ViewOf(d, handle));
    libusb_close(handle);
  }
  libusb_free_device_list(list, 1);
  return found;
}

// Opens the first device and claims interface 0.
libusb_device_handle* OpenFirst() {
  libusb_device** list = nullptr;
  libusb_device_handle* handle = nullptr;
  // Returns null both for an empty bus and for a failed open; Reopen turns either into a test
  // failure.
  if (libusb_get_device_list(nullptr, &list) > 0 && libusb_open(list[0], &handle) != 0) handle = nullptr;
  // The open handle holds its own reference to the device, so the list and its references can go
  // before the handle is used.
  libusb_free_device_list(list, 1);
  if (handle != nullptr) libusb_claim_interface(handle, 0);
  return handle;
}

UnitOptions Options(Model model, Program program = Program::kBoot) {
  UnitOptions options;
  options.model = model;
  options.serial = kSerial;
  options.program = program;
  return options;
}

// Drives one unit from both sides: handle_ is the host's view through libusb's default context,
// unit_ the device's own. A change of program re-enumerates the unit and makes handle_ stale, so a
// test must call Reopen before its next transfer.
class UsbUnitTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(libusb_init(nullptr), 0); }
  // The order matters: libusb wants handles closed before libusb_exit, and the bus is emptied so
  // that the next test's OpenFirst cannot find this test's unit.
  void TearDown() override {
    CloseHandle();
    usb::Bus::UnplugAll();
    libusb_exit(nullptr);
  }

  void PlugAndOpen(UnitOptions options) {
    unit_ = UsbUnit::Plug(std::move(options));
    Reopen();
  }
  // A new handle on the unit, as the host makes after a re-enumeration.
  void Reopen() {
    CloseHandle();
    handle_ = OpenFirst();
    ASSERT_NE(handle_, nullptr);
  }
  // Clearing the pointer makes a second call harmless, so Reopen and TearDown can both call this
  // whatever the test did before.
  void CloseHandle() {
    if (handle_ != nullptr) libusb_close(handle_);
    handle_ = nullptr;
  }

  // Takes the packet by value because libusb wants a mutable buffer even for OUT transfers;
  // threads that send the same packet thus each work on their own copy.
  int Send(std::vector<std::uint8_t> packet) {
    int moved = 0;
    return libusb_bulk_transfer(handle_, kCommandEndpoint, packet.data(), static_cast<int>(packet.size()),
                                &moved, kDataMs);
  }
  // The bytes one IN transfer of `size` bytes received; `error` gets its result.
  std::vector<std::uint8_t> Read(std::size_t size, unsigned timeoutMs, int* error = nullptr) {
    std::vector<std::uint8_t> bytes(size);
    int moved = 0;
    const int r = libusb_bulk_transfer(handle_, kDataEndpoint, bytes.data(), static_cast<int>(size), &moved,
                                       timeoutMs);
    if (error != nullptr) *error = r;
    // Cut to what arrived, so a timeout or stall without data gives an empty vector, which the
    // tests use as their sign that nothing was sent.
    bytes.resize(static_cast<std::size_t>(moved));
    return bytes;
  }
  // One command word answers with 32 KiB, that is, 32 pages from `page` on. The send is checked
  // with EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value.
  std::vector<std::uint8_t> ReadFlash(std::uint16_t page, int* error = nullptr) {
    EXPECT_EQ(Send(Packet({Word(0xFF, 0xFD, page)})), 0);
    return Read(kReplyBytes, kDataMs, error);
  }
  // The answer has to be read on the old handle, since the unit re-enumerates as the run program;
  // only then can Reopen find it. Byte 0 is 1 when the FPGA came up.
  void BootToRun() {
    ASSERT_EQ(Send(Packet({kLoadFpga})), 0);
    const std::vector<std::uint8_t> answer = Read(kReplyBytes, kDataMs);
    ASSERT_EQ(answer.size(), kReplyBytes);
    ASSERT_EQ(answer[0], 1);
    Reopen();
  }

  std::shared_ptr<UsbUnit> unit_;
  libusb_device_handle* handle_ = nullptr;
};

// runProduct serves three times: as the run program's product string, with " Boot" added as the
// boot program's, and as the test's name suffix, so it must be unique and hold only letters,
// digits or underscores.
struct ModelCase {
  Model model;
  std::uint16_t productId;
  const char* runProduct;
};

class UsbIdentityTest : public UsbUnitTest, public ::testing::WithParamInterface<ModelCase> {};

TEST_P(UsbIdentityTest, BootsToItsRunProgramAndPresetsBack) {
  const ModelCase& c = GetParam();
  PlugAndOpen(Options(c.model));
  const std::string bootProduct = std::string(c.runProduct) + " Boot";
  // ListDevices opens its own handle, so this check also works while handle_ is stale, as it is
  // right after the change of program.
  auto expectListed = [&](const std::string& product) {
    const std::vector<usb::testing::HostView> listed = ListDevices();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].vendorId, kVendorId);
    EXPECT_EQ(listed[0].productId, c.productId);
    EXPECT_EQ(listed[0].product, product);
    EXPECT_EQ(listed[0].serial, kSerialText);
  };
  expectListed(bootProduct);

  ASSERT_EQ(Send(Packet({kLoadFpga})), 0);
  const std::vector<std::uint8_t> answer = Read(kReplyBytes, kDataMs);
  ASSERT_EQ(answer.size(), kReplyBytes) << "the first poll gets the answer";
  EXPECT_EQ(answer[0], 1) << "the FPGA came up";
  EXPECT_EQ(unit_->RunningProgram(), Program::kRun);
  expectListed(c.runProduct);
  EXPECT_EQ(Send(Packet({kFetchAux})), LIBUSB_ERROR_NO_DEVICE) << "the boot program's handle is gone";

  Reopen();
  // The transfer's own result is not looked at; the running program and the product string show
  // whether the preset took effect.
  libusb_control_transfer(handle_, kPresetRequestType, kPresetRequest, 0, 0, nullptr, 0, 1000);
  EXPECT_EQ(unit_->RunningProgram(), Program::kBoot);
  expectListed(bootProduct);
}

INSTANTIATE_TEST_SUITE_P(Models, UsbIdentityTest,
                         ::testing::Values(ModelCase{Model::kZR80A, 4, "ZR80A"},
                                           ModelCase{Model::kZR80B, 6, "ZR80B"},
                                           ModelCase{Model::kZR90B, 10, "ZR90B"}),
                         [](const auto& info) { return std::string(info.param.runProduct); });

TEST_F(UsbUnitTest, FlashHoldsTheCalibrationImageFromPage1024) {
  sim::zr::CalImageBuilder image(sim::zr::CalFamily::ZR90);
  // Sign follows the Byte calls so that the checksum is made over the changed bytes.
  image.Flat().Date(1600000000).Byte(0x123456, 0x5A).Byte(0x7FFF00, 0xA5).Sign();
  UnitOptions options = Options(Model::kZR90B);
  options.calibrationImage = image.Bytes();
  PlugAndOpen(std::move(options));
  const auto& bytes = image.Bytes();
  // The two fields must agree: imageOffset = (page - 1024) * 1024. Page 9184 gives 8160 * 1024 =
  // 0x7F8000. Within this test the type's name hides the fixture's Read method, which ReadFlash
  // still calls.
  struct Read {
    std::uint16_t page;
    std::size_t imageOffset;
  };
  // The header, the block holding 0x123456, and the ZR90 image's last 32 KiB
  // (its own flash page, holding the checksum).
  for (const Read& r : {Read{kCalibrationPage, 0}, Read{kCalibrationPage + 32 * 35, 35 * kReplyBytes},
                        Read{9184, 0x7F8000}}) {
    const std::vector<std::uint8_t> got = ReadFlash(r.page);
    ASSERT_EQ(got.size(), kReplyBytes);
    // Compares a full 32 KiB, so the image must reach at least that far past imageOffset; the last
    // case needs 0x7F8000 + 0x8000 = 8 MiB.
    EXPECT_TRUE(std::equal(got.begin(), got.end(), bytes.begin() + static_cast<std::ptrdiff_t>(r.imageOffset)))
        << "page " << r.page;
  }
  // Page 0 lies below the image; flash that was never written reads as 0xFF.
  const std::vector<std::uint8_t> boot = ReadFlash(0);
  EXPECT_TRUE(std::all_of(boot.begin(), boot.end(), [](auto b) { return b == 0xFF; })) << "never written";
}

TEST_F(UsbUnitTest, FixtureImageCarriesSerialAndDate) {
  PlugAndOpen(Options(Model::kZR80A));
  // No image was set in the options, so this reads the unit's default one, which carries the
  // serial from those options.
  EXPECT_EQ(U32At(ReadFlash(kCalibrationPage), 0), static_cast<std::uint32_t>(kSerial)) << "header word 0";
  // The date word at image byte 0x40000: page 1024 + 256.
  EXPECT_EQ(U32At(ReadFlash(kCalibrationPage + 256), 0), kFixtureCalibrationDate);
}

TEST_F(UsbUnitTest, FlashErasesBySectorAndProgramsBitsToZero) {
  UnitOptions options = Options(Model::kZR80A);
  options.bootVersion = 3;
  PlugAndOpen(std::move(options));
  ASSERT_EQ(Send(Packet({Word(0xFF, 0xFF, 0)})), 0);
  EXPECT_EQ(U32At(Read(kReplyBytes, kDataMs), 0), 3u) << "boot program version";

  // Page 1031 is inside the sector, not at its start, yet the erase clears from page 1024 on. The
  // second word asks for the status, whose bit 0 is 0 once the erase is done.
  ASSERT_EQ(Send(Packet({Word(0xFF, 0xFC, kCalibrationPage + 7), Word(0xFF, 0xF9, 0)})), 0);
  const std::vector<std::uint8_t> poll = Read(kReplyBytes, kDataMs);
  ASSERT_EQ(poll.size(), kReplyBytes);
  EXPECT_EQ(poll[0] & 1, 0) << "erase finished";
  std::vector<std::uint8_t> sector = ReadFlash(kCalibrationPage);
  EXPECT_TRUE(std::all_of(sector.begin(), sector.end(), [](auto b) { return b == 0xFF; }));
  EXPECT_EQ(U32At(ReadFlash(kCalibrationPage + 256), 0), kFixtureCalibrationDate) << "next sector kept";

  auto writePage = [&](std::uint8_t value) {
    std::vector<std::uint32_t> words = {Word(0xFF, 0xFE, kCalibrationPage + 1)};
    // The command word plus 256 data words, 1024 bytes, make one page. The product repeats the
    // byte: 0xF3 becomes 0xF3F3F3F3.
    words.resize(257, value * 0x01010101u);
    ASSERT_EQ(Send(Packet(words)), 0);
  };
  writePage(0xF3);
  writePage(0x3F);  // without an erase: only bits that are still 1 can be cleared
  sector = ReadFlash(kCalibrationPage);
  // Programming ANDs with what is there: 0xF3 & 0x3F = 0x33. Bytes 1024 to 2047 of this read are
  // page 1025; the page before it must stay erased.
  EXPECT_TRUE(std::all_of(sector.begin() + 1024, sector.begin() + 2048, [](auto b) { return b == 0x33; }));
  EXPECT_TRUE(std::all_of(sector.begin(), sector.begin() + 1024, [](auto b) { return b == 0xFF; }));
}

TEST_F(UsbUnitTest, BootFaultsFailReadsAndKeepTheFpgaDown) {
  PlugAndOpen(Options(Model::kZR80B));
  BootFaults faults;
  faults.fpgaNeverBoots = true;
  // Covers pages 1024 to 1055, exactly one 32 KiB read, so the read from page 1056 is the first
  // one outside.
  faults.failFlashReads = PageRange{kCalibrationPage, 32};
  unit_->SetBootFaults(faults);
  int error = 0;
  EXPECT_TRUE(ReadFlash(kCalibrationPage, &error).empty());
  EXPECT_EQ(error, LIBUSB_ERROR_PIPE) << "the read's transfer stalls";
  // Sent on the same handle with nothing cleared in between: the stall ends with the read it hit.
  EXPECT_EQ(ReadFlash(kCalibrationPage + 32, &error).size(), kReplyBytes) << "pages outside read well";
  EXPECT_EQ(error, 0);

  ASSERT_EQ(Send(Packet({kLoadFpga})), 0);
  const std::vector<std::uint8_t> answer = Read(kReplyBytes, kDataMs);
  ASSERT_EQ(answer.size(), kReplyBytes);
  EXPECT_EQ(answer[0], 0) << "FPGA not loaded";
  EXPECT_EQ(unit_->RunningProgram(), Program::kBoot);
  EXPECT_EQ(ListDevices().at(0).product, "ZR80B Boot");
}

TEST_F(UsbUnitTest, UnloadStartsTheRunProgramOnlyWithItsKey) {
  PlugAndOpen(Options(Model::kZR80A));
  std::vector<std::uint32_t> unload = {Word(0xFF, 0xFA, 0)};
  // Word 1 is 0x07060504 and word 31 is 0x7F7E7D7C; no byte exceeds 0x7F, so the sum never carries
  // into its neighbour.
  for (std::uint32_t i = 1; i < 32; ++i) unload.push_back(0x03020100u + 0x04040404u * i);  // bytes 4 .. 127
  std::vector<std::uint32_t> wrongKey = unload;
  // One wrong bit in the last word: a check that compared only the earlier words would let this
  // key through.
  wrongKey[31] ^= 1;
  ASSERT_EQ(Send(Packet(wrongKey)), 0);
  EXPECT_EQ(unit_->RunningProgram(), Program::kBoot);
  Send(Packet(unload));
  EXPECT_EQ(unit_->RunningProgram(), Program::kRun);
  EXPECT_EQ(ListDevices().at(0).product, "ZR80A");
}

TEST_F(UsbUnitTest, RunProgramDataLeaveIn32KiBCommits) {
  PlugAndOpen(Options(Model::kZR80A, Program::kRun));
  int error = 0;
  for (int fetch = 1; fetch <= 3; ++fetch) {
    ASSERT_EQ(Send(Packet({kFetchAux})), 0);
    // Three blocks are 24576 bytes, short of 32768. The reads that time out must not use up the
    // waiting blocks, or the fourth fetch would not complete the commit.
    EXPECT_TRUE(Read(kReplyBytes, kWaitMs, &error).empty()) << fetch << " aux blocks wait in the unit";
    EXPECT_EQ(error, LIBUSB_ERROR_TIMEOUT);
  }
  ASSERT_EQ(Send(Packet({kFetchAux})), 0);
  std::vector<std::uint8_t> commit = Read(kReplyBytes, kDataMs);
  ASSERT_EQ(commit.size(), kReplyBytes) << "the fourth fills a commit";
  for (std::size_t at = 0; at < kReplyBytes; at += kAuxBytes) EXPECT_EQ(U32At(commit, at), kAuxMagic);

  // The streaming fetch packet: 63 I/Q units and an aux block, 16 commits that
  // one 512 KiB transfer takes whole.
  std::vector<std::uint32_t> fetch = {Word(0xFF, 0x53, 0), 0, 0, 0, 0, 0, 0};
  fetch.resize(7 + 63, kFetchIQ);
  fetch.push_back(kFetchAux);
  ASSERT_EQ(Send(Packet({Word(0x13, 1, 0)})), 0);
  ASSERT_EQ(Send(Packet(fetch)), 0);
  // 63 I/Q units and one aux block of 8 KiB each are 524288 bytes, or 16 * 32768, so nothing is
  // left waiting. The aux block was fetched last and is therefore block 63.
  const std::vector<std::uint8_t> stream = Read(64 * kAuxBytes, kDataMs);
  ASSERT_EQ(stream.size(), 64 * kAuxBytes);
  EXPECT_EQ(U32At(stream, 63 * kAuxBytes), kAuxMagic);

  // A preset loses what was short of a commit: after the restart, three aux
  // fetches are again too few.
  ASSERT_EQ(Send(Packet({kFetchAux})), 0);
  // One block is waiting here. If it survived, the three fetches after the restart would make four
  // and the read below would return a commit.
  libusb_control_transfer(handle_, kPresetRequestType, kPresetRequest, 0, 0, nullptr, 0, 1000);
  Reopen();
  BootToRun();
  ASSERT_EQ(Send(Packet({kFetchAux, kFetchAux, kFetchAux})), 0);
  EXPECT_TRUE(Read(kReplyBytes, kWaitMs).empty());

  // So does a power cycle, which brings the unit back with its boot program.
  unit_->PowerCycle();
  EXPECT_EQ(unit_->RunningProgram(), Program::kBoot);
  Reopen();
  BootToRun();
  // Three blocks were waiting before the power cycle; had they survived, these three would more
  // than fill a commit.
  ASSERT_EQ(Send(Packet({kFetchAux, kFetchAux, kFetchAux})), 0);
  EXPECT_TRUE(Read(kReplyBytes, kWaitMs).empty());

  InstrumentFaults faults;
  faults.stopsAnswering = true;
  unit_->Analyzer().SetFaults(faults);
  // Four fetches would fill a commit, so an empty read here comes from the fault and not from a
  // shortage of data.
  ASSERT_EQ(Send(Packet({kFetchAux, kFetchAux, kFetchAux, kFetchAux})), 0);
  EXPECT_TRUE(Read(kReplyBytes, kWaitMs).empty()) << "a unit that stopped answering";
}

// Packets sent from several threads at once: each packet's blocks leave
// together and in the order the unit took the packets, while other threads
// read and change the unit's state.
TEST_F(UsbUnitTest, PacketsFromSeveralThreadsLeaveWhole) {
  PlugAndOpen(Options(Model::kZR90B, Program::kRun));
  constexpr int kSenders = 3;
  constexpr int kPacketsEach = 20;
  // Three I/Q units and an aux block fill exactly one commit, so each commit should be one packet.
  // Blocks mixed from two packets would move the aux block from its place at the end.
  const std::vector<std::uint8_t> packet = Packet({kFetchIQ, kFetchIQ, kFetchIQ, kFetchAux});
  std::atomic<bool> reading{true};
  std::vector<std::thread> threads;
  for (int s = 0; s < kSenders; ++s) {
    threads.emplace_back([&] {
      for (int i = 0; i < kPacketsEach; ++i) EXPECT_EQ(Send(packet), 0);
    });
  }
  // The values read are thrown away; this thread is there to touch the unit's state while packets
  // are being taken and commits leave.
  threads.emplace_back([&] {
    for (std::uint32_t i = 0; reading; ++i) {
      unit_->Analyzer().AddTrigger(i);
      unit_->Analyzer().TunedLO();
      unit_->Analyzer().Register(0x150);
      unit_->RunningProgram();
    }
  });
  std::uint32_t lastAuxCounter = 0;
  for (int i = 0; i < kSenders * kPacketsEach; ++i) {
    const std::vector<std::uint8_t> commit = Read(kReplyBytes, kDataMs);
    if (commit.size() != kReplyBytes) {
      ADD_FAILURE() << "commit " << i << " holds " << commit.size() << " bytes";
      // Leaves the loop instead of the test: returning with threads not yet joined would destroy
      // joinable std::thread objects and terminate the program.
      break;
    }
    EXPECT_EQ(U32At(commit, 3 * kAuxBytes), kAuxMagic) << "the packet's aux block closes its commit";
    const std::uint32_t auxCounter = U32At(commit, 3 * kAuxBytes + 8);
    // Strictly rising, so a repeated or reordered packet fails; as the start value is 0, the first
    // counter must be at least 1.
    EXPECT_GT(auxCounter, lastAuxCounter);
    lastAuxCounter = auxCounter;
  }
  // Must come before the joins, as the state thread runs until this flag is false.
  reading = false;
  for (std::thread& t : threads) t.join();
}

}  // namespace
}  // namespace sim::zr::testing
