#include "dsp/convert_windowed_stride2.h"

#include <gtest/gtest.h>

#include <vector>

#include "dsp/convert.h"

namespace {

// Each stream equals the one-pass windowed conversion of every sample, taken
// at every second one, over lengths that cover the vector body and every
// tail; the last odd sample read is the block's last.
TEST(ConvertTest, StrideTwoStreamsEqualEverySecondWindowedSample) {
  for (int len = 1; len <= 40; ++len) {
    std::vector<int16_t> raw(static_cast<size_t>(2 * len));
    std::vector<float> window(static_cast<size_t>(len)), wide(raw.size()), whole(raw.size()), stream(window.size());
    for (int i = 0; i < 2 * len; ++i) raw[static_cast<size_t>(i)] = static_cast<int16_t>(i * 1373 - 32768);
    for (int phase = 0; phase < 2; ++phase) {
      for (int i = 0; i < len; ++i) {
        window[static_cast<size_t>(i)] = 0.1f + 0.37f * i;
        wide[static_cast<size_t>(2 * i + phase)] = window[static_cast<size_t>(i)];
      }
      DSP::ConvertWindowed_16s32f(raw.data(), wide.data(), whole.data(), 2 * len);
      DSP::ConvertWindowedStride2_16s32f(raw.data() + phase, window.data(), stream.data(), len);
      for (int i = 0; i < len; ++i) {
        ASSERT_EQ(stream[static_cast<size_t>(i)], whole[static_cast<size_t>(2 * i + phase)]) << len << " " << phase;
      }
    }
  }
}

}  // namespace
