// The immediate services of an open ZR80A through the exports, checked as
// the register values and waits the unit received: GPIO, SPI, references,
// fan threshold, messages to the GPS receiver and the power states.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zr/tests/device/usb_device_fixture.h"

namespace zr_test {

using namespace zr;

namespace {

using ServicesTest = OpenZR80ATest;

// The output byte is in bits 0-7 and the directions are in bits 8 and 9. With 0xA5 written, an
// input on the first port gives 0x100 + 0xA5 = 0x1A5, and one on the second gives 0x200 + 0xA5 =
// 0x2A5. Changing a direction must keep the output byte.
TEST_F(ServicesTest, GPIOWordCarriesTheOutputByteAndBothDirections) {
  ASSERT_EQ(zrWriteGPIOImm(handle_, 0xA5), zrNoError);
  EXPECT_EQ(Reg(kGPIORegister), 0xA5u);
  ASSERT_EQ(zrSetGPIOState(handle_, zrGPIOStateInput, zrGPIOStateOutput), zrNoError);
  EXPECT_EQ(Reg(kGPIORegister), 0x1A5u) << "bit 8: first port an input";
  ASSERT_EQ(zrSetGPIOState(handle_, zrGPIOStateOutput, zrGPIOStateInput), zrNoError);
  EXPECT_EQ(Reg(kGPIORegister), 0x2A5u);
  // Both start at the opposite of what is expected, so the getter has to write each of them.
  ZrGPIOState first = zrGPIOStateInput, second = zrGPIOStateOutput;
  ASSERT_EQ(zrGetGPIOState(handle_, &first, &second), zrNoError);
  EXPECT_EQ(first, zrGPIOStateOutput);
  EXPECT_EQ(second, zrGPIOStateInput);
}

TEST_F(ServicesTest, SPIWriteSetsTheByteCountAndWaitsForTheBytes) {
  // The SPI byte count shares a register with the GPIO output byte. A known nonzero byte shows
  // that an SPI write leaves it alone: 3 << 10 is 0xC00, and with 0x3C it makes 0xC3C.
  ASSERT_EQ(zrWriteGPIOImm(handle_, 0x3C), zrNoError);
  uint64_t before = Clock();
  ASSERT_EQ(zrWriteSPI(handle_, 0x11, 1), zrNoError);
  const uint64_t oneByte = Clock() - before;
  EXPECT_EQ(Reg(kGPIORegister), 0x03Cu) << "count - 1 = 0 in bits 10-11";
  EXPECT_EQ(Reg(kSPIDataRegister), 0x11u);

  before = Clock();
  ASSERT_EQ(zrWriteSPI(handle_, 0xABCDEF01, 4), zrNoError);
  const uint64_t fourBytes = Clock() - before;
  EXPECT_EQ(Reg(kGPIORegister), 0xC3Cu) << "count - 1 = 3 in bits 10-11, output byte kept";
  EXPECT_EQ(Reg(kSPIDataRegister), 0xABCDEF01u);
  // 144 clocks for the first byte, 128 for each further one; the rest of both
  // packets is the same.
  EXPECT_EQ(fourBytes - oneByte, 3u * 128u);
}

TEST_F(ServicesTest, ReferenceWordIsSentOnlyWhenAValueChanges) {
  ASSERT_EQ(zrSetReference(handle_, zrReferenceExternal), zrNoError);
  EXPECT_EQ(Reg(kReferencesRegister) & 0xF, 0x5u) << "external reference, bit 2 always set";
  ASSERT_EQ(zrSetExternalReference(handle_, zrTrue), zrNoError);
  EXPECT_EQ(Reg(kReferencesRegister) & 0xF, 0x7u) << "reference output on";
  // The upper half of the word carries the timebase DAC value. It is kept here to show that
  // switching the GPS update on does not disturb it.
  const uint32_t dac = Reg(kReferencesRegister) >> 16;
  EXPECT_NE(dac, 0u);

  const uint64_t clock = Clock();
  EXPECT_EQ(zrSetReference(handle_, zrReferenceExternal), zrNoError);
  EXPECT_EQ(zrSetExternalReference(handle_, zrTrue), zrNoError);
  // An equal clock means that neither repeated call sent a packet, although both report success.
  EXPECT_EQ(Clock(), clock) << "unchanged values send nothing";

  ASSERT_EQ(zrSetGPSTimebaseUpdate(handle_, zrTrue), zrNoError);
  EXPECT_EQ(Reg(kReferencesRegister), dac << 16 | 0xFu) << "GPS update in bit 3, same DAC";
  ZrReference reference = zrReferenceInternal;
  ZrBool out = zrFalse, gps = zrFalse;
  ASSERT_EQ(zrGetReference(handle_, &reference), zrNoError);
  ASSERT_EQ(zrGetExternalReference(handle_, &out), zrNoError);
  ASSERT_EQ(zrGetGPSTimebaseUpdate(handle_, &gps), zrNoError);
  EXPECT_EQ(reference, zrReferenceExternal);
  EXPECT_EQ(out, zrTrue);
  EXPECT_EQ(gps, zrTrue);
}

// A threshold out of range is limited and still returns zrNoError, so a caller learns the value in
// use from the getter. Setting 5 stores 10, and the unit receives 275 x 1024 / 693 = 406 after
// integer division.
TEST_F(ServicesTest, FanThresholdIsLimitedTo10To90DegreesWithoutAWarning) {
  const struct {
    int set, stored;
  } cases[] = {{5, 10}, {50, 50}, {95, 90}};
  for (const auto& c : cases) {
    EXPECT_EQ(zrSetFanThreshold(handle_, c.set), zrNoError) << c.set;
    // The unit compares its sensor reading (T + 265) x 1024 / 693.
    EXPECT_EQ(Reg(kFanRegister), static_cast<uint32_t>((c.stored + 265) * 1024 / 693)) << c.set;
    int celsius = 0;
    ASSERT_EQ(zrGetFanThreshold(handle_, &celsius), zrNoError);
    EXPECT_EQ(celsius, c.stored);
  }
}

// The first byte goes into the lowest bits: 'A' to 'D' are 0x41 to 0x44 and give 0x44434241. A
// last word that is not full is padded with zeros.
TEST_F(ServicesTest, GPSMessagesArePackedLittleEndianAndLimitedTo1020Bytes) {
  const uint8_t five[] = {'A', 'B', 'C', 'D', 'E'};
  ASSERT_EQ(zrWriteToGPS(handle_, five, 5), zrNoError);
  EXPECT_EQ(Reg(kGPSMessageRegister), 0x44434241u);
  EXPECT_EQ(Reg(kGPSMessageRegister + 1), 0x45u) << "the fifth byte, zeros above";

  std::vector<uint8_t> longest(1020, 0x5A);
  // 1020 bytes fill 255 words, so the last one is at offset 254. The different final byte shows up
  // in its top bits and proves that the message arrived to its end.
  longest.back() = 0x77;
  ASSERT_EQ(zrWriteToGPS(handle_, longest.data(), 1020), zrNoError);
  EXPECT_EQ(Reg(kGPSMessageRegister + 254), 0x775A5A5Au);

  std::vector<uint8_t> tooLong(1021, 0x01);
  const uint64_t clock = Clock();
  // One byte too many refuses the whole message; it is not cut to the limit.
  EXPECT_EQ(zrWriteToGPS(handle_, tooLong.data(), 1021), zrInvalidParameterErr);
  EXPECT_EQ(Clock(), clock) << "nothing of it reaches the unit";
}

TEST_F(ServicesTest, PowerStatesSwitchTheRFSuppliesAndRepeatNothing) {
  ASSERT_EQ(zrSetPowerState(handle_, zrPowerStateStandby), zrNoError);
  EXPECT_EQ(Reg(kRFSupplyRegister), 0x000FC019u);
  EXPECT_EQ(Reg(kPowerWordRegister), 0x01000008u);
  ZrPowerState state = zrPowerStateOn;
  ASSERT_EQ(zrGetPowerState(handle_, &state), zrNoError);
  EXPECT_EQ(state, zrPowerStateStandby);

  // This reading also serves the power-on check further down. The repeated standby sends nothing,
  // so it still marks the moment before power-on.
  uint64_t clock = Clock();
  EXPECT_EQ(zrSetPowerState(handle_, zrPowerStateStandby), zrNoError);
  EXPECT_EQ(Clock(), clock) << "already in standby: nothing sent";

  ASSERT_EQ(zrSetPowerState(handle_, zrPowerStateOn), zrNoError);
  EXPECT_EQ(Reg(kRFSupplyRegister), 0x000F4219u);
  EXPECT_EQ(Reg(kPowerWordRegister), 0x01000000u);
  // Power-on ends with 88 supply waits of 32768 clocks.
  EXPECT_GE(Clock() - clock, 88u * 32768u);

  // Back to standby first, because closing a unit that is powered on sends the standby words and
  // would move the clock.
  ASSERT_EQ(zrSetPowerState(handle_, zrPowerStateStandby), zrNoError);
  clock = Clock();
  EXPECT_EQ(zrCloseDevice(handle_), zrNoError);
  Forget(handle_);
  EXPECT_EQ(Clock(), clock) << "closing a unit in standby sends nothing";
}

}  // namespace

}  // namespace zr_test
