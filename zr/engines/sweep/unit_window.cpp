/*
 * Builds a float window between zeros and converts it to fixed-point words.
 */
#include "zr/engines/sweep/unit_window.h"

#include <cstddef>

#include "dsp/convert.h"
#include "dsp/statistics.h"

namespace zr {

std::vector<int32_t> UnitWindow(DSP::SpectrumWindowType type, int length, int n, float& sum) {
  constexpr float kPeak = 0.9999f;
  constexpr int kScaleFactor = -17;
  std::vector<float> window(static_cast<std::size_t>(n), 0.0f);
  // Length must not exceed n, or the offset turns negative; 192 points in 256 leave 32 zeros on
  // each side.
  DSP::BuildWindowFunction(type, window.data() + (n - length) / 2, length);
  DSP::NormalizeToPeak(kPeak, window.data(), n);
  DSP::Sum_32f(window.data(), n, &sum);
  std::vector<int32_t> words(static_cast<std::size_t>(n));
  DSP::Convert_32f32s_Sfs(window.data(), words.data(), n, kScaleFactor);
  return words;
}

}  // namespace zr
