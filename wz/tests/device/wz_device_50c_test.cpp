// Device50C's flash-written lists and the device base's flash and UART
// operations against simulated units.

#include "wz/core/device/wz_device_50c.h"

#include <gtest/gtest.h>

#include <cstring>

#include "sim/wz/command_packet.h"
#include "wz/tests/api/unit_fixture.h"

namespace wz_test {
using namespace wz;
namespace {

using sim::wz::Model;

using Device50CTest = UnitTest;

// The downcast is unchecked, so the plugged unit has to be a model that is opened as a Device50C.
Device50C& Open50C(int32_t& device) {
  EXPECT_EQ(wzOpenDevice(&device), wzNoError);
  return static_cast<Device50C&>(*wz::Devices().At(device));
}

TEST_F(Device50CTest, TimebaseCorrectionIsWrittenToItsFlashSlot) {
  sim::wz::CalImageOptions image;
  image.timebaseCorrections = {1.0, 1.000001, 1.000002};
  const auto unit = Plug(Model::kWZ50C2, 10000001, image);
  int32_t device = -1;
  Device50C& d = Open50C(device);
  // The argument is in parts per million and is taken off the latest of the three stored
  // corrections: 1.000002 - 0.000002 = 1.0.
  ASSERT_TRUE(d.AddTimebaseCorrection50C(2.0));
  const auto writes = Commands(*unit, sim::wz::kWriteFlashPage);
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].page, 4397);  // 2048 + 601448 / 256
  const double expected = 1.000002 - 2e-6;
  double written = 0.0;
  // 601448 is 2349 x 256 + 104, so the eight-byte double fills bytes 104 to 111 of the page.
  std::memcpy(&written, writes[0].pageData.data() + 104, 8);
  EXPECT_DOUBLE_EQ(written, expected);
  // Programming flash can only clear bits, so 0xFF around the new value leaves the neighbouring
  // bytes as they were.
  for (size_t i = 0; i < 256; ++i) {
    if (i < 104 || i >= 112) {
      ASSERT_EQ(writes[0].pageData[i], 0xFF) << i;
    }
  }
  EXPECT_DOUBLE_EQ(d.GetCorrections().GetOscRatio(), expected);
  // The flash now holds it where the next open reads it.
  const std::vector<uint8_t> page = unit->FlashPage(8 + 601448 / 65536);
  double stored = 0.0;
  // Reads use pages of 65536 bytes, writes pages of 256: read page 8 and write page 2048 both
  // start at byte 524288. The value is at byte 11624 of read page 17.
  std::memcpy(&stored, page.data() + 601448 % 65536, 8);
  EXPECT_DOUBLE_EQ(stored, expected);
}

TEST_F(Device50CTest, AFailedTimebaseWriteIsReported) {
  const auto unit = Plug(Model::kWZ50C2, 10000001);
  int32_t device = -1;
  Device50C& d = Open50C(device);
  // Unplugged only after the open, so that it is the write that fails.
  sim::usb::Bus::Unplug(*unit);
  EXPECT_FALSE(d.AddTimebaseCorrection50C(1.0));
}

TEST_F(Device50CTest, TuningWordsRewriteBothPages) {
  sim::wz::CalImageOptions image;
  image.tuningWords.assign(128, 40000);
  const auto unit = Plug(Model::kWZ50D, 10000001, image);
  int32_t device = -1;
  Device50C& d = Open50C(device);
  EXPECT_EQ(d.GetAvailableTuningWordSlots50D(), 128);
  // A 256-byte page holds 128 two-byte words, so this one opens the second page. Both pages are
  // sent although only the second gains a word. 41234 is 0xA112, stored low byte first.
  ASSERT_TRUE(d.AddTuningWordToFlash50D(41234));  // the 129th
  const auto writes = Commands(*unit, sim::wz::kWriteFlashPage);
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0].page, 2049);
  EXPECT_EQ(writes[1].page, 2050);
  EXPECT_EQ(writes[1].pageData[0], 41234 & 0xFF);
  EXPECT_EQ(writes[1].pageData[1], 41234 >> 8);
  EXPECT_EQ(writes[1].pageData[2], 0xFF);
  EXPECT_EQ(d.GetAvailableTuningWordSlots50D(), 127);
  uint16_t base = 0;
  EXPECT_EQ(d.GetWZ50DTuningValue(&base), wzNoError);
  EXPECT_EQ(base, 40000);  // adding does not change the base word
  double ratio = 0.0;
  EXPECT_EQ(d.GetTimebaseCorrection(&ratio), wzNotSupportedErr);
}

TEST_F(Device50CTest, FlashPagesBeyondThePartAreNotRequested) {
  const auto unit = Plug(Model::kWZ50C2, 10000001);
  int32_t device = -1;
  Device50C& d = Open50C(device);
  // Without this wait a late command of the open could raise the count and pass for a flash
  // request.
  ASSERT_TRUE(WaitForCommands(*unit, sim::wz::kPortConfig, 1));  // the last of the open
  const size_t before = unit->Received().size();
  std::vector<uint8_t> page(65536);
  EXPECT_FALSE(d.ReadFlashPage(49, page.data()));
  EXPECT_EQ(unit->Received().size(), before);
  EXPECT_TRUE(d.ReadFlashPage(8, page.data()));
  EXPECT_EQ(page, unit->FlashPage(8));
  uint16_t tuning = 0;
  EXPECT_EQ(d.GetWZ50DTuningValue(&tuning), wzNotSupportedErr);
}

TEST_F(Device50CTest, UARTSwitchingSetsThePortWordOfTheMode) {
  const auto unit = Plug(Model::kWZ50D, 10000001);
  int32_t device = -1;
  Device50C& d = Open50C(device);
  const uint32_t port = d.PortWord();
  const double frequencies[3] = {3e9, 1e9, 2e9};
  const uint8_t data[3] = {3, 1, 2};
  ASSERT_EQ(d.SetUARTSweeping(frequencies, data, 3), wzNoError);
  const uint8_t stream[2] = {0xA5, 0x5A};
  const uint32_t counts[2] = {4, 0};
  ASSERT_EQ(d.SetUARTStreaming(stream, counts, 2), wzNoError);

  // Index n counts the port commands since the open from 0, so n + 1 must have arrived before it
  // is read.
  const auto portWord = [&](size_t n) {
    EXPECT_TRUE(WaitForCommands(*unit, sim::wz::kPortConfig, n + 1));
    return Commands(*unit, sim::wz::kPortConfig)[n].portWord;
  };
  EXPECT_EQ(portWord(0), port);  // at open
  ASSERT_EQ(d.ConfigurePortForUARTSwitching(0), wzNoError);
  EXPECT_EQ(portWord(1), port | 1u << 21);
  // Zero picked the sweep, 4 picks the stream. The mode's bits are added to the plain word, not to
  // the previous mode's, so bit 21 is clear again.
  ASSERT_EQ(d.ConfigurePortForUARTSwitching(4), wzNoError);
  EXPECT_EQ(portWord(2), port | 1u << 20 | 2u << 12);
  EXPECT_TRUE(d.ExpectingExternalTriggers());
  // Stopping the stream switching sends the plain word again.
  ASSERT_EQ(d.StopUARTDoppler(), wzNoError);
  EXPECT_EQ(portWord(3), port);
  EXPECT_FALSE(d.ExpectingExternalTriggers());

  ASSERT_EQ(d.DisableUARTSweeping(), wzNoError);
  ASSERT_EQ(d.ConfigurePortForUARTSwitching(0), wzNoError);  // nothing to switch
  ASSERT_EQ(wzCloseDevice(device), wzNoError);
  // Words 0 to 3 were checked above, so neither the last switching call nor the close sent a
  // fifth.
  EXPECT_EQ(Commands(*unit, sim::wz::kPortConfig).size(), 4u);
}

}  // namespace
}  // namespace wz_test
