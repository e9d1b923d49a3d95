// The status and trigger readers fed with aux blocks: what each field decodes
// to, blocks out of step, the drift warning, and where triggers land.

#include <gtest/gtest.h>

#include <cstdint>

#include "yq/core/aux/aux_status_reader.h"
#include "yq/core/aux/aux_trigger_reader.h"
#include "yq/tests/aux/aux_block_fixture.h"

namespace yq_test {
namespace {

// Raw fields are set on an AuxBlockFixture, Data() turns them into a block for a reader's Update,
// and the reader's getters are compared with the expected values. The fixture keeps its fields
// between blocks, so a test changes only what differs in the next one. The trigger tests mostly
// send blocks through Next, which moves the tick count on by one block per call. They first send
// two blocks with an old trigger, so that the stream is placed before a new trigger is tried.
TEST(AuxStatusReaderTest, DecodesEveryReading) {
  struct Case {
    uint16_t temperatureWord;
    float celsius;
  };
  const Case temperatures[] = {
      {100 << 2, 25.0f},               // bits 2-12 = 100
      {0x1000 | (1000 << 2), -6.0f},   // sign bit with 1000: -(1024 - 1000) x 0.25
      {0x1004, -255.75f},              // the most negative but one
      {0x0190, 25.0f},                 // bits 0-1 are not part of the value
      {0xE000 | (4 << 2), 1.0f},       // nor bits 13-15
  };
  for (const Case& c : temperatures) {
    AuxBlockFixture block;
    block.fields.temperature = c.temperatureWord;
    block.fields.supplyVoltage = 1000;
    block.fields.supplyCurrent = 600;
    block.fields.fanReading = 3200;
    block.fields.fanSetPoint = 40 * 16;
    // The dithering flag is a negative one: kNoDithering is not set here, so HasDithering must be
    // true although another flag is up.
    block.fields.statusWord = yq::aux::kAdcOverflow;
    yq::AuxStatusReader reader;
    reader.Update(block.Data());
    const yq::StatusReadings r = reader.Readings();
    // Quarter degrees are exact in a float, so plain equality holds; the decimal scales below
    // (1000 to 5.53, 600 to 1.2) round and need the tolerant comparison.
    EXPECT_EQ(r.temperature, c.celsius) << std::hex << c.temperatureWord;
    EXPECT_FLOAT_EQ(r.voltage, 5.53f);
    EXPECT_FLOAT_EQ(r.current, 1.2f);
    EXPECT_FLOAT_EQ(r.fanReading, 250.0f);
    EXPECT_FLOAT_EQ(r.fanSetPoint, 40.0f);
    EXPECT_EQ(r.statusWord, yq::aux::kAdcOverflow);
    EXPECT_TRUE(reader.HasDithering());
  }
}

TEST(AuxStatusReaderTest, BlockOutOfStepChangesNothing) {
  AuxBlockFixture block;
  block.fields.temperature = 100 << 2;
  block.fields.statusWord = yq::aux::kNoDithering;
  yq::AuxStatusReader reader;
  reader.Update(block.Data());

  block.fields.magic = yq::aux::kMagic ^ 1u;  // differs in the lowest bit only
  // Taken over, 40 << 2 would read as 10 degrees and the zero status word would turn dithering on,
  // so either change would show below.
  block.fields.temperature = 40 << 2;
  block.fields.statusWord = 0;
  reader.Update(block.Data());
  EXPECT_EQ(reader.Temperature(), 25.0f);
  EXPECT_FALSE(reader.HasDithering());
}

TEST(AuxStatusReaderTest, WarnsOfDriftBeyondTwoDegreesSinceReconfigure) {
  AuxBlockFixture block;
  yq::AuxStatusReader reader;
  const auto at = [&](float celsius) {
    block.fields.temperature = sim::yq::TemperatureWord(celsius);
    reader.Update(block.Data());
  };
  at(30.0f);
  reader.Reconfigure();
  at(32.0f);
  EXPECT_FALSE(reader.TempWarning()) << "exactly 2 degrees is no drift yet";
  at(32.25f);
  EXPECT_TRUE(reader.TempWarning());
  // 2.25 degrees below the reference of 30: drift counts in both directions.
  at(27.75f);
  EXPECT_TRUE(reader.TempWarning());
  // The last reading, 27.75, becomes the new reference, so the warning ends without another block.
  reader.Reconfigure();
  EXPECT_FALSE(reader.TempWarning());
}

// The delay is not proportional to the decimation: twice 1950 is 3900, not 3920, and twice 3920 is
// 7840, not 7880.
TEST(AuxTriggerReaderTest, PipelineDelayFollowsTheHardwareDecimation) {
  EXPECT_EQ(yq::aux::PipelineDelayTicks(1), 1950);
  EXPECT_EQ(yq::aux::PipelineDelayTicks(2), 3920);
  EXPECT_EQ(yq::aux::PipelineDelayTicks(4), 7880);
}

// Blocks 30720 ticks apart (15 packets at decimation 4); the data a block
// closes starts at the previous block's tick count plus the delay.
class TriggerStreamTest : public ::testing::Test {
 protected:
  static constexpr uint64_t kBlockTicks = 30720;
  // Must match the decimation passed to Configure in SetUp, or the expected offsets shift.
  static constexpr int64_t kDelay = 7880;

  void SetUp() override { reader.Configure(4); }

  // Before the call `ticks` is still the previous block's count, so a caller gets the start of the
  // coming block's data as ticks + kDelay.
  yq::AuxTriggerReader::Trigger Next(uint64_t triggerTicks) {
    ticks += kBlockTicks;
    block.fields.blockTicks = ticks;
    block.fields.triggerTicks = triggerTicks;
    reader.Update(block.Data());
    return reader.LastBlockTrigger();
  }

  yq::AuxTriggerReader reader;
  AuxBlockFixture block;
  uint64_t ticks = 1000000;
};

TEST_F(TriggerStreamTest, NewTriggerIsPlacedFromTheFirstSampleOfItsBlock) {
  EXPECT_FALSE(Next(500).triggered) << "the first block only places the stream";
  EXPECT_FALSE(Next(500).triggered) << "the unit's last trigger before the stream is remembered, not reported";
  // After two blocks `ticks` is 1061440, so the data start at 1069320 and the trigger at 1070554
  // has offset 1234.
  const uint64_t dataStart = ticks + kDelay;  // the next block's data
  const yq::AuxTriggerReader::Trigger t = Next(dataStart + 1234);
  EXPECT_TRUE(t.triggered);
  EXPECT_EQ(t.offsetTicks, 1234);
  EXPECT_FALSE(Next(dataStart + 1234).triggered) << "the same trigger is reported once";
}

TEST_F(TriggerStreamTest, TriggersOutsideTheBlocksDataAreDropped) {
  Next(500);
  Next(500);
  struct Case {
    int64_t offset;
    bool reported;
  };
  const Case cases[] = {
      {-1, false},  // before the block's data: a signed offset, not a huge position
      {0, true},
      {static_cast<int64_t>(kBlockTicks) - 1, true},
      {static_cast<int64_t>(kBlockTicks), false},  // the next block's first sample
      {-static_cast<int64_t>(ticks), false},
  };
  for (const Case& c : cases) {
    // Worked out before Next moves `ticks` on, and in signed arithmetic so that negative offsets
    // work. The five tick counts all differ, so no case is dropped merely as a repeat.
    const auto trigger = static_cast<uint64_t>(static_cast<int64_t>(ticks + kDelay) + c.offset);
    const yq::AuxTriggerReader::Trigger t = Next(trigger);
    EXPECT_EQ(t.triggered, c.reported) << c.offset;
    if (c.reported) {
      EXPECT_EQ(t.offsetTicks, c.offset);
    }
  }
}

TEST_F(TriggerStreamTest, ResetStartsOverAndBadBlocksAreIgnored) {
  Next(500);
  Next(500);
  reader.Reset();
  EXPECT_FALSE(Next(ticks + kBlockTicks + kDelay).triggered) << "after a reset the first block places the stream";

  block.fields.magic = yq::aux::kMagic ^ 1u;
  ticks += kBlockTicks;
  // The trigger is a new one, at 1122880 + 7880 + 10 = 1130770. The block before reported none, so
  // a trigger seen below could only come from this bad block.
  block.fields.triggerTicks = ticks + kDelay + 10;
  block.fields.blockTicks = ticks + kBlockTicks;
  reader.Update(block.Data());
  EXPECT_FALSE(reader.LastBlockTrigger().triggered);
}

}  // namespace
}  // namespace yq_test
