// The aux trigger reader: ring entries new in each block, measured from the
// previous block's sample counter plus the configured trigger delay.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "zr/core/aux/aux_data.h"
#include "zr/core/aux/aux_trigger_reader.h"
#include "zr/tests/aux/scripted_aux_block.h"

namespace zr_test {

using namespace zr;

namespace {

constexpr size_t kTriggerWriteIndex = 16;
constexpr size_t kTriggerRing = 2048;

// An aux block with the given ring write index and sample counter, and ring
// entries at the given positions.
struct TriggerBlock {
  ScriptedAuxBlock block;
  TriggerBlock(uint32_t writeIndex, uint32_t sampleCounter, std::vector<std::pair<int, uint32_t>> entries = {}) {
    block.Put32(kTriggerWriteIndex, writeIndex);
    block.Put32(ScriptedAuxBlock::kSampleCounter, sampleCounter);
    for (const auto& [index, value] : entries) block.Put32(kTriggerRing + 4 * static_cast<size_t>(index), value);
  }
  const AuxData& Data() { return block.Data(); }
};

std::vector<uint32_t> Collected(const AuxTriggerReader& reader) {
  return {reader.Triggers(), reader.Triggers() + reader.TriggerCount()};
}

TEST(AuxTriggerReaderTest, FirstBlockOnlyPlacesTheReader) {
  AuxTriggerReader reader;
  reader.Update(TriggerBlock(5, 1000, {{4, 900}}).Data());
  EXPECT_EQ(reader.TriggerCount(), 0u);
  reader.Update(TriggerBlock(6, 2000, {{5, 1500}}).Data());
  EXPECT_EQ(Collected(reader), std::vector<uint32_t>{500});
}

TEST(AuxTriggerReaderTest, CollectsAroundTheEndOfTheRingInRingOrder) {
  AuxTriggerReader reader;
  reader.Update(TriggerBlock(510, 10000).Data());
  reader.Update(TriggerBlock(2, 20000, {{510, 10001}, {511, 10002}, {0, 10003}, {1, 9000}}).Data());
  // The last one precedes the base: it wraps modulo 2^32.
  EXPECT_EQ(Collected(reader), (std::vector<uint32_t>{1, 2, 3, 0xFFFFFFFF - 999}));
  reader.Update(TriggerBlock(2, 30000).Data());
  EXPECT_EQ(reader.TriggerCount(), 0u);
  reader.Update(TriggerBlock(3, 40000, {{2, 30100}}).Data());
  EXPECT_EQ(Collected(reader), std::vector<uint32_t>{100});  // base advanced with the empty block
}

TEST(AuxTriggerReaderTest, DelayIsTheTriggerOffsetPlusTheUnitsPipeline) {
  struct Case {
    bool usb;
    ZrIQStreamSampleRate rate;
    int decimation;
    uint32_t delay;
  };
  for (const Case c : {Case{true, zrIQStreamSampleRateNative, 4, 20480u - 208u},
                       Case{true, zrIQStreamSampleRateNative, 1, 5120u - 208u},
                       Case{false, zrIQStreamSampleRateNative, 8, 10240u - 167u},
                       Case{true, zrIQStreamSampleRateLTE, 1, 4166u - 422u}}) {
    AuxTriggerReader reader;
    reader.UpdateTriggerDelay(c.usb, c.rate, c.decimation);
    EXPECT_EQ(reader.TriggerDelay(), c.delay);
    reader.Update(TriggerBlock(0, 1000).Data());
    reader.Update(TriggerBlock(1, 5000, {{0, 1000 + c.delay + 77}}).Data());
    EXPECT_EQ(Collected(reader), std::vector<uint32_t>{77});
  }
}

TEST(AuxTriggerReaderTest, ResetTakesTheReaderOffTheRing) {
  AuxTriggerReader reader;
  reader.UpdateTriggerDelay(true, zrIQStreamSampleRateNative, 1);
  reader.Update(TriggerBlock(0, 1000).Data());
  reader.Reset();
  EXPECT_EQ(reader.TriggerDelay(), 0u);
  reader.Update(TriggerBlock(3, 2000, {{0, 1}, {1, 2}, {2, 3}}).Data());
  EXPECT_EQ(reader.TriggerCount(), 0u);
}

TEST(AuxTriggerReaderTest, BlocksNotFromASoundUnitChangeNothing) {
  AuxTriggerReader reader;
  reader.Update(TriggerBlock(0, 1000).Data());
  reader.Update(TriggerBlock(1, 2000, {{0, 1100}}).Data());
  TriggerBlock badMagic(2, 3000, {{1, 2100}});
  badMagic.block.Put32(0, 0x12345678);
  reader.Update(badMagic.Data());
  // A write index past the ring would walk the reader forever.
  reader.Update(TriggerBlock(512, 3000).Data());
  reader.Update(TriggerBlock(0xFFFFFFFF, 3000).Data());
  EXPECT_EQ(Collected(reader), std::vector<uint32_t>{100});
  reader.Update(TriggerBlock(2, 3000, {{1, 2100}}).Data());
  EXPECT_EQ(Collected(reader), std::vector<uint32_t>{100});
}

}  // namespace

}  // namespace zr_test
