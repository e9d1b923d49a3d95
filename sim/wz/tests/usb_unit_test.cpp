// A simulated WZ50 answering raw libusb calls: what the library's transport
// relies on, checked without it.

#include "sim/wz/usb_unit.h"

#include <gtest/gtest.h>

#include <libusb-1.0/libusb.h>

#include <sys/time.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "sim/usb/bus.h"

namespace sim::wz {
namespace {

// Reads a little-endian 16-bit word; `word` counts words, not bytes, from the start of the block.
// The buffer must be a whole one, since the index is not checked.
std::uint16_t Word(const std::vector<std::uint8_t>& buffer, int block, int word) {
  const std::size_t at = static_cast<std::size_t>(block) * kBlockBytes + 2 * word;
  return static_cast<std::uint16_t>(buffer[at] | buffer[at + 1] << 8);
}

// Puts one simulated unit on the bus and talks to it through libusb. A test calls Open first, then
// Send for a command and Read for the data it causes. The handle and the libusb context are shared
// by the helpers and live until TearDown.
class UsbUnitTest : public ::testing::Test {
 protected:
  // The bus outlives a single test, so it is emptied first: Open expects to find exactly one
  // device.
  void SetUp() override {
    usb::Bus::UnplugAll();
    ASSERT_EQ(libusb_init(nullptr), 0);
  }
  // The handle has to be closed before libusb_exit ends the context it belongs to.
  void TearDown() override {
    if (handle_ != nullptr) libusb_close(handle_);
    usb::Bus::UnplugAll();
    libusb_exit(nullptr);
  }

  void Open(UnitOptions options) {
    unit_ = UsbUnit::Plug(std::move(options));
    libusb_device** list = nullptr;
    ASSERT_EQ(libusb_get_device_list(nullptr, &list), 1);
    ASSERT_EQ(libusb_open(list[0], &handle_), 0);
    // The open handle holds its own reference to the device, so the list and its references can
    // go.
    libusb_free_device_list(list, 1);
  }

  // Sends one command packet. `at4` goes into bytes 4 and 5, low byte first, and is the mode or
  // the flash page depending on the opcode. A nonzero `entrySteps` adds a single sweep entry at
  // byte 16; otherwise `byte16` is written there. Blocks and steps are stored as one byte each, so
  // neither may exceed 255.
  void Send(std::uint8_t opcode, std::uint16_t at4 = 0, std::uint16_t entryBlocks = 0,
            std::uint16_t entrySteps = 0, std::uint8_t byte16 = 0) {
    std::vector<std::uint8_t> packet(kCommandBytes);
    packet[0] = opcode;
    packet[1] = 4;
    packet[4] = static_cast<std::uint8_t>(at4);
    packet[5] = static_cast<std::uint8_t>(at4 >> 8);
    if (entrySteps != 0) {
      packet[6] = 1;
      packet[16 + 10] = static_cast<std::uint8_t>(entryBlocks);
      packet[16 + 12] = static_cast<std::uint8_t>(entrySteps);
    } else {
      packet[16] = byte16;
    }
    int sent = 0;
    ASSERT_EQ(libusb_bulk_transfer(handle_, kCommandEndpoint, packet.data(), kCommandBytes, &sent, 250), 0);
  }

  // One buffer from `endpoint`; empty when none came within 50 ms.
  std::vector<std::uint8_t> Read(std::uint8_t endpoint, int bytes = kBufferBytes) {
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(bytes));
    int got = 0;
    const int r = libusb_bulk_transfer(handle_, endpoint, buffer.data(), bytes, &got, 50);
    // A transfer that fails or times out gives an empty vector, so callers check the size before
    // looking at words.
    buffer.resize(r == 0 ? static_cast<std::size_t>(got) : 0u);
    return buffer;
  }

  static UnitOptions Options(Model model, std::uint32_t fpgaWord = 0x20240501) {
    UnitOptions options;
    options.model = model;
    options.fpgaWord = fpgaWord;
    return options;
  }

  std::shared_ptr<UsbUnit> unit_;
  libusb_device_handle* handle_ = nullptr;
};

TEST_F(UsbUnitTest, ASweepSendsItsPairsWithConsecutiveFramesAndDiagnostics) {
  Open(Options(Model::kWZ50A, 0xCAFE0042));
  Send(kConfigure, 1, 8, 4);  // 32 blocks: two pairs
  for (int pair = 0; pair < 2; ++pair) {
    SCOPED_TRACE(pair);
    const std::vector<std::uint8_t> first = Read(kFirstDataEndpoint);
    const std::vector<std::uint8_t> second = Read(kSecondDataEndpoint);
    ASSERT_EQ(first.size(), static_cast<std::size_t>(kBufferBytes));
    ASSERT_EQ(second.size(), static_cast<std::size_t>(kBufferBytes));
    // Blocks alternate between the two buffers in time: block 0 is in the first, block 1 in the
    // second, block 2 in the first again. The casts let the 16-bit frame counter wrap.
    EXPECT_EQ(Word(second, 0, 16368), static_cast<std::uint16_t>(Word(first, 0, 16368) + 1));
    EXPECT_EQ(Word(first, 1, 16368), static_cast<std::uint16_t>(Word(first, 0, 16368) + 2));
    // The FPGA word is split over two words, low half first.
    EXPECT_EQ(Word(second, 0, 16372) | Word(second, 0, 16373) << 16, 0xCAFE0042u);
    EXPECT_EQ(Word(first, 0, 6), pair);  // diagnostic slots in turn
    EXPECT_EQ(Word(first, 0, 6), Word(second, 0, 6));
  }
  // The unit owes no pair beyond the sweep's two, so this transfer goes unanswered and times out.
  EXPECT_TRUE(Read(kFirstDataEndpoint).empty()) << "nothing beyond the sweep";
  EXPECT_EQ(unit_->PairsSent(), 2u);
}

TEST_F(UsbUnitTest, SelfCalibrationStepsCarryTheIFResponse) {
  UnitOptions options = Options(Model::kWZ50A);
  // A source given in the options also replaces the calibration source, so both sweeps below start
  // from a level of 8000.
  options.source = [](std::uint64_t, std::span<std::int16_t> out) { std::fill(out.begin(), out.end(), 8000); };
  // -20 * log10(2) dB is a gain of one half, applied to step 3 of the second half alone: 8000
  // becomes 4000 there, and other steps keep 8000.
  options.ifResponse = [](int point) { return point == 288 + 3 ? -20.0 * std::log10(2.0) : 0.0; };
  Open(std::move(options));
  Send(kSelfCalSweep, 1, 1, 32);  // half 1: points 288 on, one block a step
  const std::vector<std::uint8_t> first = Read(kFirstDataEndpoint);
  const std::vector<std::uint8_t> second = Read(kSecondDataEndpoint);
  ASSERT_EQ(first.size(), static_cast<std::size_t>(kBufferBytes));
  ASSERT_EQ(second.size(), static_cast<std::size_t>(kBufferBytes));
  // Sample 1 of a block travels in the top 14 bits of its first packed word.
  // Steps 2 and 3 are the second blocks of buffers 1 and 2.
  EXPECT_EQ(Word(first, 1, 16) & 0xFFFC, 8000);
  // Block b of buffer h (0 or 1) is step 2b + h, so block 1 of the second buffer is step 3. Both
  // levels are multiples of 4, so the mask over the two low bits loses nothing of them.
  EXPECT_EQ(Word(second, 1, 16) & 0xFFFC, 4000);
  EXPECT_EQ(Word(second, 2, 16) & 0xFFFC, 8000);
  // An ordinary sweep is not shaped.
  Send(kConfigure, 1, 1, 16);  // mode 1: a sweep
  EXPECT_EQ(Word(Read(kFirstDataEndpoint), 1, 16) & 0xFFFC, 8000);
}

TEST_F(UsbUnitTest, TriggersAreReportedByTheirBlockOrTheOneBefore) {
  Open(Options(Model::kWZ50C2));
  // The triggers are placed before the command, because a pair's trigger fields are fixed when it
  // is built and later pairs drop triggers that lie before their first sample.
  const std::uint64_t start = unit_->NextSample();
  unit_->AddTrigger(start + 100);                         // block 0 at 100
  unit_->AddTrigger(start + 2 * kSamplesPerBlock + 3);    // block 2 at 3: told by block 1
  Send(kConfigure, 1, 16, 1);
  const std::vector<std::uint8_t> first = Read(kFirstDataEndpoint);
  const std::vector<std::uint8_t> second = Read(kSecondDataEndpoint);
  // Word 16374 counts triggers and 16375 holds the position. The trigger at 100 is already in this
  // base count. The one at 3 lies below the threshold of 6, so block 1 counts it and gives its
  // position within block 2; block 2 then repeats the count without adding to it.
  const std::uint16_t base = Word(first, 0, 16374);
  EXPECT_EQ(Word(first, 0, 16375), 100);
  EXPECT_EQ(Word(second, 0, 16374), base + 1);  // block 1 in time order
  EXPECT_EQ(Word(second, 0, 16375), 3);
  EXPECT_EQ(Word(first, 1, 16374), base + 1);
}

TEST_F(UsbUnitTest, AStreamFillsEveryWaitingTransferAndTheStopEndsIt) {
  Open(Options(Model::kWZ50D));
  Send(kConfigure, 2);
  std::vector<std::uint8_t> first(kBufferBytes);
  std::vector<std::uint8_t> second(kBufferBytes);
  int done1 = 0;
  int done2 = 0;
  // The flag is reached through user_data, so it and the buffer must stay alive until the transfer
  // has completed.
  auto callback = [](libusb_transfer* t) { *static_cast<int*>(t->user_data) = 1; };
  libusb_transfer* t1 = libusb_alloc_transfer(0);
  libusb_transfer* t2 = libusb_alloc_transfer(0);
  // A time-out of 0 means none: the transfers can complete only by being filled.
  libusb_fill_bulk_transfer(t1, handle_, kFirstDataEndpoint, first.data(), kBufferBytes, callback, &done1, 0);
  libusb_fill_bulk_transfer(t2, handle_, kSecondDataEndpoint, second.data(), kBufferBytes, callback, &done2, 0);
  ASSERT_EQ(libusb_submit_transfer(t1), 0);
  ASSERT_EQ(libusb_submit_transfer(t2), 0);
  // Filled as they were submitted, without a stop: no transfer is left to
  // run into its time-out, and none carries the end marker.
  while (!done1 || !done2) {
    // Each pass waits at most a second for events, then the flags are looked at again.
    timeval wait{1, 0};
    libusb_handle_events_timeout_completed(nullptr, &wait, nullptr);
  }
  EXPECT_TRUE(unit_->IsStreaming());
  EXPECT_EQ(t1->status, LIBUSB_TRANSFER_COMPLETED);
  EXPECT_EQ(t2->status, LIBUSB_TRANSFER_COMPLETED);
  // Bit 0 of word 4 in a buffer's last block is the end marker.
  EXPECT_EQ(Word(first, kBlocksPerBuffer - 1, 4) & 1, 0);
  EXPECT_EQ(Word(second, kBlocksPerBuffer - 1, 4) & 1, 0);
  // The same mode with a stop bit in byte 16 ends the stream instead of starting it anew.
  Send(kConfigure, 2, 0, 0, 0x01);
  EXPECT_FALSE(unit_->IsStreaming());
  libusb_free_transfer(t1);
  libusb_free_transfer(t2);
}

TEST_F(UsbUnitTest, FlashPagesAndTheCoreBandBias) {
  Open(Options(Model::kWZ50D));
  // The command splits the page into two halves of 0x8000 bytes, held until a read on each data
  // endpoint collects its own.
  Send(kReadFlashPage, 8);
  const std::vector<std::uint8_t> low = Read(kFirstDataEndpoint, 0x8000);
  const std::vector<std::uint8_t> high = Read(kSecondDataEndpoint, 0x8000);
  ASSERT_EQ(low.size(), 0x8000u);
  ASSERT_EQ(high.size(), 0x8000u);
  std::int32_t serial = 0;
  std::memcpy(&serial, low.data(), 4);
  // Without an image in the options the unit builds one carrying the number from its serial
  // string, and page 8 begins with that image.
  EXPECT_EQ(serial, 10000001);

  std::uint8_t value[2] = {0x34, 0x12};
  // The index selects the bias entry and the two data bytes are its value, low byte first: 0x34,
  // 0x12 is stored as 0x1234.
  EXPECT_EQ(libusb_control_transfer(handle_, 0x40, 0xC5, 0, 200, value, 2, 1000), 2);
  EXPECT_EQ(unit_->CoreBandBias()[200], 0x1234);
  // Entries run from 0 to 200, so 201 is refused with a stall.
  EXPECT_EQ(libusb_control_transfer(handle_, 0x40, 0xC5, 0, 201, value, 2, 1000), LIBUSB_ERROR_PIPE);
}

}  // namespace
}  // namespace sim::wz
