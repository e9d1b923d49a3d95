#include "zr/core/aux/aux_status_reader.h"

#include <gtest/gtest.h>

#include "zr/tests/aux/scripted_aux_block.h"

namespace zr_test {

using namespace zr;

namespace {

// Sensor word for a temperature in 0.25 degC steps (bits 2..11, sign bit 12).
constexpr uint16_t SensorWord(int quarterDegrees) {
  return quarterDegrees >= 0 ? static_cast<uint16_t>(quarterDegrees << 2)
                             : static_cast<uint16_t>(0x1000 | ((1024 + quarterDegrees) << 2));
}

constexpr size_t kFpgaTemperature = 40;
constexpr size_t kRFBoardSensor = 80;
constexpr size_t kSfp = 128;

TEST(AuxStatusReaderTest, EachReadingComesFromItsOffsetWithItsScale) {
  struct Case {
    size_t offset;
    uint16_t raw;
    float ZrDeviceDiagnostics::*field;
    double expected;
  };
  // Distinct values everywhere, so that two swapped sources show.
  const Case cases[] = {
      {64, 1200, &ZrDeviceDiagnostics::voltage, 13.2},  // x 11 mV
      {70, 1500, &ZrDeviceDiagnostics::current, 3.0},   // x 2 mA
      {68, 3300, &ZrDeviceDiagnostics::monitorA, 3.3},
      {66, 1000, &ZrDeviceDiagnostics::monitorB, 5.0},  // x 5 mV
      {kFpgaTemperature, 532, &ZrDeviceDiagnostics::fpgaTemperature, 95.03515625},
      {84, SensorWord(100), &ZrDeviceDiagnostics::boardTemperatureA, 25.0},
      {86, SensorWord(-4), &ZrDeviceDiagnostics::boardTemperatureB, -1.0},
      {82, SensorWord(200), &ZrDeviceDiagnostics::boardTemperatureC, 50.0},
      {kRFBoardSensor, SensorWord(161), &ZrDeviceDiagnostics::rfBoardTemperature, 40.25},
      {76, SensorWord(-24), &ZrDeviceDiagnostics::boardTemperatureD, -6.0},
  };
  ScriptedAuxBlock block;
  for (const Case& c : cases) block.Put16(c.offset, c.raw);
  block.Put32(36, 0xCAFEF00D).Put16(34, 0x8123).Put32(44, 0xFFFFFF5A);
  block.Put16(kSfp, 25 * 256 + 128).Put16(130, 33000).Put16(132, 5000).Put16(134, 12);

  AuxStatusReader reader;
  reader.Update(block.Data());

  const ZrDeviceDiagnostics diagnostics = reader.Diagnostics();
  for (const Case& c : cases) {
    EXPECT_NEAR(diagnostics.*c.field, c.expected, 1e-5) << "offset " << c.offset;
  }
  EXPECT_FLOAT_EQ(reader.RFBoardTemperature(), 40.25f);
  EXPECT_EQ(reader.LOReadback(), 0xCAFEF00Du);
  EXPECT_EQ(reader.TimebaseDac(), 0x8123);
  EXPECT_EQ(reader.GPIOInputs(), 0x5A);  // only bits 0-7 are inputs
  const SFPDiagnostics sfp = reader.SFPDiagnostics();
  EXPECT_FLOAT_EQ(sfp.temperature, 25.5f);
  EXPECT_FLOAT_EQ(sfp.voltage, 3.3f);
  EXPECT_FLOAT_EQ(sfp.txPower, 0.5f);
  EXPECT_FLOAT_EQ(sfp.rxPower, 0.0012f);

  // A block without a module zeroes what earlier blocks filled in.
  reader.Update(block.Put16(kSfp, 0xFFFF).Data());
  const SFPDiagnostics none = reader.SFPDiagnostics();
  EXPECT_EQ(none.temperature, 0.0f);
  EXPECT_EQ(none.voltage, 0.0f);
  EXPECT_EQ(none.txPower, 0.0f);
  EXPECT_EQ(none.rxPower, 0.0f);
}

TEST(AuxStatusReaderTest, SensorWordFormat) {
  struct Case {
    uint16_t word;
    double celsius;
  };
  const Case cases[] = {
      {0x0190, 25.0},   // m = 100
      {0x1FF0, -1.0},   // m = 1020, negative
      {0x1000, -256.0}, // m = 0, negative: the coldest reading
      {0x0FFC, 255.75}, // m = 1023
      {0x0193, 25.0},   // bits 0-1 are not part of the reading
      {0xE190, 25.0},   // nor are bits 13-15
  };
  for (const Case& c : cases) EXPECT_EQ(instrument::SensorWordToCelsius(c.word), c.celsius) << std::hex << c.word;
}

TEST(AuxStatusReaderTest, HighTemperatureAboveNinetyFiveDegrees) {
  struct Step {
    uint16_t raw;
    bool high;
  };
  AuxStatusReader reader;
  ScriptedAuxBlock block;
  for (const Step s : {Step{532, true}, {531, false}, {600, true}, {0, false}}) {
    reader.Update(block.Put16(kFpgaTemperature, s.raw).Data());
    EXPECT_EQ(reader.HighTemperature(), s.high) << s.raw;
  }
}

TEST(AuxStatusReaderTest, DriftWarningHasHysteresisAroundTheReference) {
  struct Step {
    int quarterDegrees;  // RF board temperature
    bool drift;
  };
  AuxStatusReader reader;
  ScriptedAuxBlock block;
  reader.Update(block.Put16(kRFBoardSensor, SensorWord(160)).Data());  // 40.0 degC
  reader.Reconfigure();
  const Step steps[] = {
      {174, false},  // 43.5: inside the band, a clear warning stays clear
      {178, true},   // 44.5: set above 4 degrees
      {174, true},   // 43.5: a set warning stays set inside the band
      {171, false},  // 42.75: cleared below 3 degrees
      {142, true},   // 35.5: the drift counts both ways
  };
  for (const Step& s : steps) {
    reader.Update(block.Put16(kRFBoardSensor, SensorWord(s.quarterDegrees)).Data());
    EXPECT_EQ(reader.TemperatureDrift(), s.drift) << s.quarterDegrees / 4.0;
  }
  // A configuration measures the drift from the present temperature again.
  reader.Reconfigure();
  EXPECT_FALSE(reader.TemperatureDrift());
  reader.Update(block.Data());
  EXPECT_FALSE(reader.TemperatureDrift());
}

TEST(AuxStatusReaderTest, StatusFlagsAndLossCount) {
  struct Step {
    uint32_t flags;
    bool adcOverflow, fastPathLoss, dataLoss, jesdNotReady, disciplined;
    bool lossCountChanged, iqSampleLoss;
  };
  const Step steps[] = {
      // The first block has nothing to compare its loss count with.
      {0x0700, false, false, false, false, false, false, false},
      {0x0701, true, false, false, false, false, false, false},
      {0x0702, false, true, false, false, false, false, false},
      {0x0704, false, false, true, false, false, false, true},
      {0x0708, false, false, false, true, false, false, false},
      {0x0710, false, false, false, false, true, false, false},
      // A new loss count alone is a sample loss for the I/Q engines ...
      {0x0800, false, false, false, false, false, true, true},
      // ... once: the next block with the same count reports none.
      {0x0800, false, false, false, false, false, false, false},
      {0x0000, false, false, false, false, false, true, true},
      {0xFFFF001F, true, true, true, true, true, false, true},
  };
  AuxStatusReader reader;
  ScriptedAuxBlock block;
  for (const Step& s : steps) {
    reader.Update(block.Put32(ScriptedAuxBlock::kStatusFlags, s.flags).Data());
    SCOPED_TRACE(testing::Message() << std::hex << s.flags);
    EXPECT_EQ(reader.StatusFlags(), s.flags);
    EXPECT_EQ(reader.ADCOverflow(), s.adcOverflow);
    EXPECT_EQ(reader.FastPathDataLoss(), s.fastPathLoss);
    EXPECT_EQ(reader.DataLoss(), s.dataLoss);
    EXPECT_EQ(reader.JESDNotReady(), s.jesdNotReady);
    EXPECT_EQ(reader.TimebaseDisciplined(), s.disciplined);
    EXPECT_EQ(reader.LossCountChanged(), s.lossCountChanged);
    EXPECT_EQ(reader.IQSampleLoss(), s.iqSampleLoss);
  }
}

TEST(AuxStatusReaderTest, FirmwareVersionOfUSBAndNetworkedModels) {
  ScriptedAuxBlock block;
  block.Put32(ScriptedAuxBlock::kStatusWord, 0x00070012).Put16(72, 6).Put16(74, 4);
  const AuxFirmwareVersion usb = FirmwareVersionOf(block.Data(), false);
  EXPECT_EQ(usb.major, 4);
  EXPECT_EQ(usb.minor, 6);
  EXPECT_EQ(usb.revision, 0x00070012);
  const AuxFirmwareVersion networked = FirmwareVersionOf(block.Data(), true);
  EXPECT_EQ(networked.major, 7);
  EXPECT_EQ(networked.minor, 7);
  EXPECT_EQ(networked.revision, 0x12);
}

}  // namespace

}  // namespace zr_test
