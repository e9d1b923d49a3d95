#include "kq/engines/realtime/realtime_image_pixels.h"

#include <cmath>

namespace kq {
namespace {

constexpr float kTopRow = 255.0f;
// 0 dBm into 50 ohms is 223.6 mV: 20 log10(223.6).
constexpr double kDbmToDbMillivolts = 46.9897;

// row = round((value - bottom) x gain), held to 0..255. Clamping before the
// rounding keeps -inf (the log of an empty bin) and huge values in range.
void MapToRows(const Ipp32f* src, Ipp32s* dst, int n, float bottom, float gain) {
  for (int i = 0; i < n; ++i) {
    float x = (src[i] - bottom) * gain;
    x = x > 0.0f ? x : 0.0f;
    x = x < kTopRow ? x : kTopRow;
    dst[i] = static_cast<Ipp32s>(std::lrint(x));
  }
}

}  // namespace

void logToPixel(const Ipp32f* src, Ipp32s* dst, int n, float ref, float scale) {
  MapToRows(src, dst, n, ref - scale, 100.0f / scale * 2.56f);
}

void magToPixel(const Ipp32f* src, Ipp32s* dst, int n, float ref, float /*scale*/) {
  const double topMillivolts = std::pow(10.0, (ref + kDbmToDbMillivolts) / 20.0);
  MapToRows(src, dst, n, 0.0f, static_cast<float>(255.0 / topMillivolts));
}

}  // namespace kq
