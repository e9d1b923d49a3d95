// The slots and the sticky transfer status of a connected DeviceInterface
// against the simulated YQ70: a time-out or a short transfer on either
// endpoint sets -5, which stays and makes SendCommands fail until cleared;
// the flash page operations and the flash image writer on a unit held in its
// boot program.

#include <gtest/gtest.h>
#include <libusb-1.0/libusb.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "sim/usb/bus.h"
#include "yq/core/transport/device_interface.h"
#include "yq/core/transport/unit_flash_writer.h"
#include "yq/core/transport/usb_discovery.h"
#include "yq/core/transport/command_list.h"
#include "yq/tests/transport/unit_fixture.h"

namespace yq_test {
namespace {

using sim::usb::Bus;
using sim::usb::Fault;
using sim::yq::Program;
using sim::yq::UsbUnit;

// Bit 7 of a USB endpoint address gives the direction: 0x01 carries data from host to unit, 0x81
// is endpoint 1 in the other direction.
constexpr uint8_t kCommandEndpoint = 0x01;
constexpr uint8_t kDataEndpoint = 0x81;

// Returns a list with a single command whose answer is 32 KiB, the size Exchange() reads. Changing
// the 4 means changing that read as well.
yq::CommandList AuxFetch() {
  yq::CommandList command;
  command.StartNewCommand();
  command.AddFetchAux(4);
  return command;
}

class TransferStatusTest : public UnitTest {
 protected:
  // The cache is written before the connect, so the run unit opens without a flash read or a
  // preset. A failed ASSERT here makes gtest skip the test body, so the tests can rely on a
  // connected transport.
  void SetUp() override {
    WriteCache(SignedImage());
    unit_ = Plug(Program::kRun);
    ASSERT_EQ(transport_.Connect(kSerial), yqNoError);
  }

  // One aux fetch and its 32 KiB answer.
  instrument::XferResult Exchange() {
    // A refused or failed send returns a default result without starting a read, since no answer
    // would come. Good() is expected to be false for it.
    if (!transport_.SendCommands(AuxFetch())) return {};
    return transport_.FullDataXfer(0, 32768, 2000);
  }

  // Members are destroyed in reverse order, transport_ before unit_, and both after TearDown has
  // emptied the bus. A test may therefore end while still connected.
  std::shared_ptr<UsbUnit> unit_;
  yq::DeviceInterface transport_;
};

TEST_F(TransferStatusTest, BadTransfersSetAStickyConnectionLost) {
  struct Case {
    const char* name;
    uint8_t endpoint;
    Fault fault;
  };
  const Case cases[] = {
      {"data read times out", kDataEndpoint, Fault::EndWithStatus(LIBUSB_TRANSFER_TIMED_OUT)},
      {"data read comes short", kDataEndpoint, Fault::Shorten(8192)},
      {"data read fails", kDataEndpoint, Fault::EndWithStatus(LIBUSB_TRANSFER_ERROR)},
      {"command times out", kCommandEndpoint, Fault::EndWithStatus(LIBUSB_TRANSFER_TIMED_OUT)},
      {"command refused", kCommandEndpoint, Fault::RefuseSubmit(LIBUSB_ERROR_BUSY)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Shows that the case before left nothing behind: a stale answer or a status still set would
    // make this exchange or the next check fail.
    ASSERT_TRUE(Exchange().Good());
    ASSERT_EQ(transport_.TransferStatus(), yqNoError);

    Bus::InjectFault(*unit_, c.endpoint, c.fault);
    const instrument::XferResult bad = Exchange();
    EXPECT_FALSE(bad.Good());
    EXPECT_EQ(transport_.TransferStatus(), yqConnectionLostErr);
    // A command fault ends Exchange() before a read is started, so the byte counts have a meaning
    // just for the data endpoint.
    if (c.endpoint == kDataEndpoint) {
      EXPECT_EQ(bad.requested, 32768);
      EXPECT_LT(bad.transferred, 32768) << "the bytes actually moved, not the bytes asked for";
    }

    // Good transfers from now on do not clear it.
    EXPECT_FALSE(transport_.SendCommands(AuxFetch()));
    EXPECT_EQ(transport_.TransferStatus(), yqConnectionLostErr);
    transport_.ClearTransferStatus();
    // Back in step for the next case: what the faults left queued is drained.
    ASSERT_TRUE(transport_.AlignXfers());
  }
}

TEST_F(TransferStatusTest, SlotsRunIndependently) {
  yq::CommandList fetch;
  fetch.StartNewCommand();
  fetch.AddFetchIQ(4, 0);
  // Reads are queued on all slots before the first command goes out, so a buffer is waiting when
  // each answer arrives. Then commands are begun on all slots, and only after that is anything
  // finished, which puts every slot in flight at once.
  for (int slot = 0; slot < yq::DeviceInterface::kSlotCount; ++slot) {
    ASSERT_EQ(transport_.BeginDataXfer(slot, 32768, 2000), 0) << slot;
  }
  for (int slot = 0; slot < yq::DeviceInterface::kSlotCount; ++slot) {
    ASSERT_EQ(transport_.BeginCommandXfer(slot, fetch.GetCommandBytes(0)), 0) << slot;
  }
  for (int slot = 0; slot < yq::DeviceInterface::kSlotCount; ++slot) {
    EXPECT_TRUE(transport_.FinishCommandXfer(slot).Good()) << slot;
    const instrument::XferResult data = transport_.FinishDataXfer(slot);
    ASSERT_TRUE(data.Good()) << slot;
    // The first sample is 16 bits, low byte first: 0x40 + (0x02 << 8) = 64 + 512 = 576.
    EXPECT_EQ(data.data[0] | data.data[1] << 8, 576) << "silence carries the converter offset";
  }
  EXPECT_EQ(transport_.TransferStatus(), yqNoError);
}

TEST_F(TransferStatusTest, FanSetPointIsClampedAndSentInSixteenths) {
  struct Case {
    float celsius;
    int16_t sent;
  };
  // The value sent is the clamped temperature times 16. -5 is raised to 0, 75 is lowered to 60 and
  // gives 960, 30.03 * 16 = 480.48 goes out as 480, and 45 gives 720.
  const Case cases[] = {{-5.0f, 0}, {75.0f, 960}, {30.03f, 480}, {45.0f, 720}};
  for (const Case& c : cases) {
    EXPECT_EQ(transport_.SetFanSetPoint(c.celsius), yqNoError);
    EXPECT_EQ(unit_->FanSetPointRequested(), c.sent) << c.celsius;
  }
}

// Uses ConnectBoot, which takes a handle already looked up and leaves the unit in its boot
// program, where the flash can be reached. Connect would have moved it on to the run program.
class FlashTest : public UnitTest {
 protected:
  void SetUp() override {
    unit_ = Plug(Program::kBoot, Image(yq::kCalImageBytes, 0xFF));  // erased flash
    ASSERT_EQ(transport_.ConnectBoot(yq::GetUSBDeviceHandleBySerial(kSerial)), yqNoError);
  }

  std::shared_ptr<UsbUnit> unit_;
  yq::DeviceInterface transport_;
};

// The i / 1024 term makes neighbouring pages differ. 1024 * 7 is a multiple of 256, so without it
// every page would hold the same bytes and a page written to the wrong place would go unnoticed.
// With it, page 0 starts with 0 and page 1 with 7168 + 1, which is 1 in a byte.
std::vector<uint8_t> FlashPattern(size_t bytes) {
  std::vector<uint8_t> image(bytes);
  for (size_t i = 0; i < bytes; ++i) image[i] = static_cast<uint8_t>(i * 7 + i / 1024);
  return image;
}

TEST_F(FlashTest, PagesAreWrittenReadAndErased) {
  const std::vector<uint8_t> page = FlashPattern(1024);
  EXPECT_EQ(transport_.WriteFlashPage(5000, page.data()), yqNoError);
  // ReadFlashPage fills 32 pages from the page named, not one, so the buffer must be 32 KiB. The
  // 31 pages after the written one must still read as erased.
  std::vector<uint8_t> block(32768, 0);
  EXPECT_EQ(transport_.ReadFlashPage(5000, block.data()), yqNoError);
  EXPECT_TRUE(std::equal(page.begin(), page.end(), block.begin()));
  EXPECT_TRUE(std::all_of(block.begin() + 1024, block.end(), [](uint8_t b) { return b == 0xFF; }));

  // An erase takes in a whole block of pages: page 5000 lies 136 pages after the one named here
  // and is cleared with it.
  EXPECT_EQ(transport_.EraseFlashPage(4864), yqNoError);
  EXPECT_EQ(unit_->FlashPages(5000, 1), std::vector<uint8_t>(1024, 0xFF));

  unit_->SetFlashFaults({sim::yq::PageRange{6000, 1}});
  // Filled with a known byte so that a failed read touching the buffer would show.
  std::fill(block.begin(), block.end(), 0x5A);
  EXPECT_EQ(transport_.ReadFlashPage(6000, block.data()), yqConnectionLostErr);
  EXPECT_EQ(block[0], 0x5A) << "a bad read writes nothing";
  EXPECT_EQ(transport_.TransferStatus(), yqConnectionLostErr);
}

TEST_F(FlashTest, ImageWriterPadsAPartialLastPageAndVerifies) {
  // 2148 bytes make two full pages and 100 bytes of a third, which leaves 924 bytes of padding.
  const std::vector<uint8_t> image = FlashPattern(2 * 1024 + 100);
  double progress = 0.0;
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(yq::WriteBytesToFlash(&transport_, image, 0x400000, progress), yqNoError);
  const std::string printed = ::testing::internal::GetCapturedStdout();
  // Byte offset 0x400000 divided by 1024 is page 4096. Writing goes page by page, while verifying
  // reads 32 pages at a time, so three pages need one verify line.
  EXPECT_EQ(printed, "Writing Page 4096\nWriting Page 4097\nWriting Page 4098\nVerifying Page 4096\n");
  EXPECT_GT(progress, 0.0);
  const std::vector<uint8_t> pages = unit_->FlashPages(4096, 3);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), pages.begin()));
  EXPECT_TRUE(std::all_of(pages.begin() + static_cast<std::ptrdiff_t>(image.size()), pages.end(),
                          [](uint8_t b) { return b == 0xFF; }))
      << "the last page's tail reads as erased flash";

  // Flash only clears bits: writing other data without an erase reads back
  // different.
  ::testing::internal::CaptureStdout();
  // Starts at page 4096 + 511 = 4607, so the 1025th byte, with value 1, lands alone at the start
  // of page 4608.
  EXPECT_EQ(yq::WriteBytesToFlash(&transport_, FlashPattern(1024 + 1), 0x400000 + 512 * 1024 - 1024, progress),
            yqNoError);
  // Targets page 4608, whose first byte is already 0x01. Writing 0x0F over it leaves 0x01 & 0x0F =
  // 0x01, so the verify finds a difference. The other bytes were 0xFF and would take 0x0F
  // correctly.
  EXPECT_EQ(yq::WriteBytesToFlash(&transport_, std::vector<uint8_t>(1024, 0x0F), 0x400000 + 512 * 1024, progress),
            yqFlashErr);
  ::testing::internal::GetCapturedStdout();
  // The image needs three pages, but 65535 is the last page number that fits in 16 bits, so the
  // request is refused as a whole.
  EXPECT_EQ(yq::WriteBytesToFlash(&transport_, image, 65535 * 1024, progress), yqInvalidParameterErr)
      << "would wrap past the last page";
  EXPECT_EQ(yq::WriteBytesToFlash(nullptr, image, 0, progress), yqDeviceNotFoundErr);
}

}  // namespace
}  // namespace yq_test
