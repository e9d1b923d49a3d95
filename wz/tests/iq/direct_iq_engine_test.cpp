// The raw I/Q engine: whole chunks of the stored samples as floats, with the
// triggers that fell into each chunk.

#include "wz/engines/iq/direct_iq_engine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "wz/core/wz_api.h"

namespace wz_test {
using namespace wz;
namespace {

constexpr int kDirectTransfer = IQEngineInterface::kTransferSamples;
constexpr int kDirectChunk = ChunkTable::kChunkSamples;

TEST(DirectIQEngine, ChunksCarryTheirSamplesAndTriggers) {
  DirectIQEngine engine;
  std::vector<int16_t> samples(kDirectTransfer);
  // Four transfers (1,196,032 samples): more than one chunk. Triggers at
  // stream positions 100 and 1,048,600 (the second chunk's, not the first's).
  for (int t = 0; t < 4; ++t) {
    for (int i = 0; i < kDirectTransfer; ++i) {
      samples[static_cast<size_t>(i)] = static_cast<int16_t>((t * kDirectTransfer + i) % 1000);
    }
    int32_t triggers[17] = {};
    if (t == 0) triggers[0] = 100;
    // A corrupt delay can put a position near the top of the 32-bit range:
    // it is dropped, not wrapped into the table.
    if (t == 1) triggers[0] = INT32_MAX - 10;
    if (t == 3) triggers[0] = 1048600 - 3 * kDirectTransfer;
    ASSERT_EQ(engine.Store(samples.data(), triggers, 5, 0, 80e6), 0);
  }
  std::vector<float> chunk(kDirectChunk);
  int32_t triggers[ChunkTable::kTriggersPerRow] = {};
  ASSERT_EQ(engine.Get_32f(chunk.data(), triggers), 0);
  EXPECT_FLOAT_EQ(chunk[999], 999 / 32768.0f);
  EXPECT_FLOAT_EQ(chunk[kDirectChunk - 1], ((kDirectChunk - 1) % 1000) / 32768.0f);
  EXPECT_EQ(triggers[0], 100);
  EXPECT_EQ(triggers[1], 0);

  // The second chunk is not complete yet: a stopping engine lets the reader go.
  engine.Stop();
  EXPECT_EQ(engine.Get_32f(chunk.data(), triggers), wzDeviceNotConfiguredErr);
}

}  // namespace
}  // namespace wz_test
