/*
 * Maps spectrum values to pixel rows and counts how often each cell is hit. The log and magnitude
 * mappings share one linear map and differ only in the bottom level and gain they pass it.
 * CountHits uses rows as indices without checking them, so they must already lie within the frame.
 */
#include "zr/engines/shared/persistence_accumulator_pixels.h"

#include "dsp/level.h"
#include "zr/engines/shared/persistence_accumulator.h"

namespace {

constexpr float kTopRow = static_cast<float>(rtimage::kFrameHeight - 1);

// row = (value - bottom) x gain, truncated into 0..255. The comparisons are
// written so that NaN falls to row 0, and so that the loop vectorises.
void MapToRows(const float* values, int* rows, int count, float bottom, float gain) {
  for (int i = 0; i < count; ++i) {
    float x = (values[i] - bottom) * gain;
    x = x > 0.0f ? x : 0.0f;
    x = x < kTopRow ? x : kTopRow;
    rows[i] = static_cast<int>(x);
  }
}

// With reference -20 and scale 100, -120 gives row 0, -20 the top row, and -70 lands at 127.5,
// truncated to 127.
void LogToRows(const float* values, int* rows, int count, float frameScale, float frameReference) {
  MapToRows(values, rows, count, frameReference - frameScale, kTopRow / frameScale);
}

}  // namespace

void sse41LogToPixel(const float* values, int* rows, int count, float frameScale,
                     float frameReference) {
  LogToRows(values, rows, count, frameScale, frameReference);
}

void avx2LogToPixel(const float* values, int* rows, int count, float frameScale,
                    float frameReference) {
  LogToRows(values, rows, count, frameScale, frameReference);
}

void sse41MagToPixel(const float* values, int* rows, int count, float /*frameScale*/,
                     float frameReference) {
  float topMillivolts = frameReference;
  DSP::DBMtoMV(&topMillivolts, 1);
  MapToRows(values, rows, count, 0.0f, kTopRow / topMillivolts);
}

namespace rtimage {

void CountHits(const int* rows, int count, int valuesPerColumn, int32_t* hits) {
  // valuesPerColumn must be positive or the loop never advances. The last column may be short: 10
  // values at 4 per column split 4, 4, 2.
  for (int first = 0, column = 0; first < count; first += valuesPerColumn, ++column) {
    int32_t* cells = hits + static_cast<int64_t>(column) * kFrameHeight;
    const int end = first + valuesPerColumn < count ? first + valuesPerColumn : count;
    for (int i = first; i < end; ++i) ++cells[rows[i]];
  }
}

}  // namespace rtimage
