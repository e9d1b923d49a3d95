/*
 * Turns trace values into amplitude rows and tallies those rows into an image's cells. The three
 * mapping functions differ only in the bottom level and gain they hand to one shared loop.
 * CountHits then uses each row directly as a cell offset within its column, so the clamping done
 * in the mapping is what keeps its increments inside that column.
 */
#include "instrument/engines/realtime/persistence_accumulator_pixels.h"

#include "dsp/level.h"
#include "instrument/engines/realtime/persistence_accumulator.h"

namespace instrument {

namespace {

constexpr float kTopRow = static_cast<float>(rtimage::kFrameHeight - 1);

// row = (value - bottom) x gain, truncated into 0..255. The comparisons are
// written so that NaN falls to row 0, and so that the loop vectorises.
void MapToRows(const float* values, int* rows, int count, float bottom, float gain) {
  for (int i = 0; i < count; ++i) {
    // A frame scale of 0 makes the gain infinite: a value above the bottom becomes infinity and is
    // cut to row 255, while one equal to it gives 0 x infinity, a NaN, and goes to row 0.
    float x = (values[i] - bottom) * gain;
    x = x > 0.0f ? x : 0.0f;
    x = x < kTopRow ? x : kTopRow;
    rows[i] = static_cast<int>(x);
  }
}

// With a scale of 100 and a reference of 0 the bottom is -100 and the gain 2.55, so a value of -50
// gives 127.5 and lands on row 127.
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

void CountHits(const int* rows, int spectra, int count, int valuesPerColumn, int32_t* hits) {
  constexpr int kBandColumns = 16;  // 16 KiB of cells
  // With count 10 and valuesPerColumn 4 there are two whole columns; values 8 and 9 go to a third,
  // for which hits must also have cells.
  const int columns = count / valuesPerColumn;
  for (int first = 0; first < columns; first += kBandColumns) {
    const int last = first + kBandColumns < columns ? first + kBandColumns : columns;
    for (int k = 0; k < spectra; ++k) {
      const int* set = rows + static_cast<int64_t>(k) * count;
      for (int j = 0; j < valuesPerColumn; ++j) {
        for (int c = first; c < last; ++c) {
          ++hits[static_cast<int64_t>(c) * kFrameHeight + set[static_cast<int64_t>(c) * valuesPerColumn + j]];
        }
      }
    }
  }
  // The values of a last, partial column.
  int32_t* cells = hits + static_cast<int64_t>(columns) * kFrameHeight;
  for (int k = 0; k < spectra; ++k) {
    const int* set = rows + static_cast<int64_t>(k) * count;
    for (int i = columns * valuesPerColumn; i < count; ++i) ++cells[set[i]];
  }
}

}  // namespace rtimage

}  // namespace instrument
