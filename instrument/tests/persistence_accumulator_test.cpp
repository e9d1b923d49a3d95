// The density and persistence images against frames worked by hand, the slot
// hand-over between the accumulating and the retrieving thread, and the pixel
// rows the real-time engines count.

#include "instrument/engines/realtime/persistence_accumulator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "instrument/engines/realtime/persistence_accumulator_pixels.h"

namespace instrument_test {

namespace {

// A tiny image: 2 columns of 3 rows, one float of trace.
constexpr int kWidth = 2;
// Height differs from width, so an image written with rows and columns swapped does not pass.
constexpr int kHeight = 3;
constexpr int kCells = kWidth * kHeight;

// Every field starts at -1, a value no expected result has, so an output that Retrieve leaves
// unwritten shows up as a mismatch.
struct Frame {
  int32_t number = -1;
  int64_t time = -1;
  std::vector<float> density = std::vector<float>(kCells, -1.0f);
  std::vector<float> persistence = std::vector<float>(kCells, -1.0f);
  float trace = -1.0f;
};

class AccumulatorTest : public ::testing::Test {
 protected:
  void Configure(int window, int slots, double decay = instrument::rtimage::kHardwareDecay) {
    // A new accumulator each time, so no window or slot contents carry over. The test that wants
    // them kept calls Configure on the existing object instead.
    accumulator_ = std::make_unique<instrument::PersistanceFrameAccumulator>(decay);
    accumulator_->Configure(window, slots, kWidth, kHeight, 1);
  }
  // One frame whose only hit is (column, row), or no hit at all.
  void Accumulate(int column = -1, int row = 0, int64_t time = 0, float trace = 0.0f) {
    std::vector<int32_t> hits(kCells, 0);
    // Hits go in column by column while images come out row by row: the hit (1, 0) is input index
    // 1 * 3 + 0 = 3 but output index 0 * 2 + 1 = 1.
    if (column >= 0) hits[column * kHeight + row] = 1;
    accumulator_->Accumulate(hits.data(), &trace, time);
  }
  void AccumulateAll(int32_t value) {
    const std::vector<int32_t> hits(kCells, value);
    const float trace = 0.0f;
    accumulator_->Accumulate(hits.data(), &trace, 0);
  }
  Frame Retrieve(float scale = 1.0f) {
    Frame f;
    accumulator_->Retrieve(&f.number, &f.time, f.density.data(), f.persistence.data(), &f.trace,
                           scale);
    return f;
  }
  // Row-major output: row r, column c.
  static float At(const std::vector<float>& image, int column, int row) {
    return image[row * kWidth + column];
  }

  std::unique_ptr<instrument::PersistanceFrameAccumulator> accumulator_;
};

TEST_F(AccumulatorTest, ConstantHitsSettleAtTheWindowLessOne) {
  Configure(4, 4);
  // With a window of 4, three frames count at a time. From the fourth frame on, each new hit is
  // balanced by the one that leaves, so the density stays at 3.
  const float expected[] = {1, 2, 3, 3, 3, 3};
  for (float e : expected) {
    AccumulateAll(1);
    const Frame f = Retrieve();
    for (int i = 0; i < kCells; ++i) {
      EXPECT_EQ(f.density[i], e) << "frame " << f.number;
      EXPECT_EQ(f.persistence[i], 1.0f);
    }
  }
}

TEST_F(AccumulatorTest, OneHitDecaysWhileInTheWindowThenVanishes) {
  struct Case {
    int window;
    double decay;
  };
  for (const Case& c : {Case{4, instrument::rtimage::kHardwareDecay}, Case{6, instrument::rtimage::kSoftwareDecay}}) {
    Configure(c.window, 8, c.decay);
    Accumulate(1, 2);
    float persistence = 1.0f;
    // Runs two frames past the last one that counts. For a window of 4, frames 0 to 2 show the
    // hit, and frames 3 and 4 must be exactly zero, not a decayed remainder.
    for (int frame = 0; frame < c.window + 1; ++frame) {
      if (frame > 0) Accumulate();
      const Frame f = Retrieve();
      const bool inWindow = frame < c.window - 1;
      EXPECT_EQ(At(f.density, 1, 2), inWindow ? 1.0f : 0.0f) << "frame " << frame;
      EXPECT_EQ(At(f.persistence, 1, 2), inWindow ? persistence : 0.0f) << "frame " << frame;
      EXPECT_EQ(At(f.persistence, 0, 2), 0.0f) << "another cell";
      // Multiplied in double and rounded to float at every step, because the images are compared
      // exactly; a power computed in one go could differ in the last bit.
      persistence = static_cast<float>(persistence * c.decay);
    }
  }
}

TEST_F(AccumulatorTest, ImagesComeOutRowMajorWithDensityScaledAndTraceAndTimeKept) {
  Configure(4, 4);
  Accumulate(1, 0, 1234, 7.5f);
  // The scale applies to density only: a single hit reads 0.25 there and still 1.0 in persistence.
  const Frame f = Retrieve(0.25f);
  EXPECT_EQ(f.number, 0);
  EXPECT_EQ(f.time, 1234);
  EXPECT_EQ(f.trace, 7.5f);
  for (int column = 0; column < kWidth; ++column) {
    for (int row = 0; row < kHeight; ++row) {
      const bool hit = column == 1 && row == 0;
      EXPECT_EQ(At(f.density, column, row), hit ? 0.25f : 0.0f);
      EXPECT_EQ(At(f.persistence, column, row), hit ? 1.0f : 0.0f);
    }
  }
}

TEST_F(AccumulatorTest, NullOutputsStillConsumeTheSlot) {
  Configure(4, 4);
  Accumulate(0, 0, 10);
  Accumulate(0, 0, 20);
  accumulator_->Retrieve(nullptr, nullptr, nullptr, nullptr, nullptr, 1.0f);
  // Time 20 shows that the call with null outputs used up the frame of time 10.
  EXPECT_EQ(Retrieve().time, 20);
}

TEST_F(AccumulatorTest, WriterLappingTheReaderGivesUpTheQueueAndWaitsForTheNextFrame) {
  Configure(4, 4);
  for (int i = 0; i < 4; ++i) Accumulate(-1, 0, i);
  Frame f;
  // The reader needs its own thread because Retrieve waits. Four frames in four slots already
  // count as a lap, so frames 0 to 3 are given up and the result is frame 4 whether the reader
  // starts before or after the next Accumulate.
  std::thread reader([&] { f = Retrieve(); });
  Accumulate(-1, 0, 4);
  reader.join();
  EXPECT_EQ(f.number, 4);
  EXPECT_EQ(f.time, 4);
}

TEST_F(AccumulatorTest, ConfiguringAgainWithTheSameSizesCarriesTheWindowOn) {
  Configure(4, 2);
  AccumulateAll(1);  // slot 0: density 1
  AccumulateAll(1);  // slot 1: density 2
  accumulator_->Configure(4, 2, kWidth, kHeight, 1);
  AccumulateAll(0);
  const Frame f = Retrieve();
  // Only the counters restart. The density is the kept 2, plus 0 for the new frame, less 1 for the
  // oldest, and the persistence is 1.0 decayed once.
  EXPECT_EQ(f.number, 0) << "counters start over";
  // Slot 1's density less the first frame, which leaves the kept ring now.
  EXPECT_EQ(f.density[0], 1.0f);
  EXPECT_EQ(f.persistence[0], 0.9f);
}

TEST_F(AccumulatorTest, ReaderOnAnotherThreadSeesEveryFrameInOrder) {
  Configure(40, 16);
  constexpr int kFrames = 2000;
  std::atomic<int> retrieved{0};
  std::thread reader([&] {
    for (int i = 0; i < kFrames; ++i) {
      const Frame f = Retrieve();
      EXPECT_EQ(f.number, i);
      EXPECT_EQ(f.time, i);
      // Stored only after the frame has been copied out, since the writer takes this count as
      // permission to go on.
      retrieved.store(i + 1);
    }
  });
  for (int i = 0; i < kFrames; ++i) {
    // The writer stays half a ring ahead at most: slots are not locked.
    while (i - retrieved.load() >= 8) std::this_thread::yield();
    // At most 8 of the 16 slots hold unread frames after this call, so the writer cannot lap the
    // reader and make it skip frames.
    Accumulate(i % kWidth, i % kHeight, i);
  }
  reader.join();
}

// ----------------------------------------------------------------- pixels

TEST(PixelRowsTest, LogValuesSpanTheFrameScaleBelowTheReference) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  struct Case {
    float value;  // dBm, image from -100 to 0 dBm
    int row;
  };
  // The expected rows are (value + 100) * 2.55, truncated and then held within 0 to 255. -99.7 dBm
  // gives 0.765 and stays in row 0, -99.5 gives 1.275 and lands in row 1, and NaN goes to row 0.
  const Case cases[] = {
      {-100.0f, 0}, {0.0f, 255},  {-50.0f, 127}, {-99.7f, 0}, {-99.5f, 1},
      {-140.0f, 0}, {20.0f, 255}, {-kInf, 0},    {kInf, 255}, {std::nanf(""), 0},
  };
  std::vector<float> values;
  for (const Case& c : cases) values.push_back(c.value);
  // Both versions must agree on every row. Ten values are a multiple of neither four nor eight, so
  // a remainder after full vectors is covered too.
  std::vector<int> sse(values.size(), -1), avx(values.size(), -1);
  instrument::sse41LogToPixel(values.data(), sse.data(), static_cast<int>(values.size()), 100.0f, 0.0f);
  instrument::avx2LogToPixel(values.data(), avx.data(), static_cast<int>(values.size()), 100.0f, 0.0f);
  for (size_t i = 0; i < values.size(); ++i) {
    EXPECT_EQ(sse[i], cases[i].row) << cases[i].value << " dBm";
    EXPECT_EQ(avx[i], cases[i].row) << cases[i].value << " dBm";
  }
}

TEST(PixelRowsTest, RowsStayInTheImageWhateverTheScale) {
  const float values[] = {-50.0f, 0.0f, 50.0f};
  // Zero offers no span to divide by, a negative scale turns the image over, and 1e-30 makes 50 dB
  // a ratio of 5e31, far beyond an int. Only the range is checked, since no particular row is
  // meaningful here.
  for (float scale : {0.0f, -10.0f, 1e-30f}) {
    int rows[3] = {-1, -1, -1};
    instrument::sse41LogToPixel(values, rows, 3, scale, 0.0f);
    for (int row : rows) {
      EXPECT_GE(row, 0) << "scale " << scale;
      EXPECT_LE(row, 255) << "scale " << scale;
    }
  }
}

TEST(PixelRowsTest, LinearValuesSpanZeroToTheReferenceInMillivolts) {
  // 0 dBm in 50 ohms is 223.6 mV.
  const float values[] = {0.0f, 111.8f, 223.6f, 300.0f};
  // 111.8 mV gives 127.5 and truncates to 127. The exact reference is 223.607 mV, so 223.6 falls
  // just short of 255 and lands in 254, while 300 is held at the top row.
  const int expected[] = {0, 127, 254, 255};
  int rows[4];
  instrument::sse41MagToPixel(values, rows, 4, 100.0f, 0.0f);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(rows[i], expected[i]) << values[i] << " mV";
}

TEST(PixelRowsTest, HitsLandInTheColumnOfTheirValue) {
  // Six values at two per column: columns 0, 1, 2.
  const int rows[] = {5, 5, 0, 255, 7, 5};
  std::vector<int32_t> hits(3 * instrument::rtimage::kFrameHeight, 0);
  instrument::rtimage::CountHits(rows, 1, 6, 2, hits.data());
  EXPECT_EQ(hits[0 * 256 + 5], 2);
  EXPECT_EQ(hits[1 * 256 + 0], 1);
  EXPECT_EQ(hits[1 * 256 + 255], 1);
  EXPECT_EQ(hits[2 * 256 + 7], 1);
  EXPECT_EQ(hits[2 * 256 + 5], 1);
  // The total catches hits counted in a cell that is not checked above.
  int total = 0;
  for (int32_t h : hits) total += h;
  EXPECT_EQ(total, 6);
}

TEST(PixelRowsTest, SetsOfSpectraCountAsEachWouldAlone) {
  // Three sets of 40 columns of three values and a partial column of two:
  // more columns than one band, so bands, sets and the tail all show.
  constexpr int kPerColumn = 3;
  constexpr int kCount = 40 * kPerColumn + 2;
  constexpr int kSets = 3;
  std::vector<int> rows(kSets * kCount);
  // A fixed seed with wrapping unsigned arithmetic gives the same rows on every run.
  uint32_t x = 99;
  for (int& row : rows) {
    x = x * 1664525u + 1013904223u;
    row = static_cast<int>(x >> 29);  // rows 0 .. 7, so that cells repeat
  }
  std::vector<int32_t> expected(41 * instrument::rtimage::kFrameHeight, 0);
  for (int k = 0; k < kSets; ++k) {
    // The column restarts with each set, so all sets add into the same 41 columns. The last two
    // values of a set, 120 and 121, fall in the partial column 40.
    for (int i = 0; i < kCount; ++i) ++expected[(i / kPerColumn) * instrument::rtimage::kFrameHeight + rows[k * kCount + i]];
  }
  std::vector<int32_t> hits(expected.size(), 0);
  instrument::rtimage::CountHits(rows.data(), kSets, kCount, kPerColumn, hits.data());
  EXPECT_EQ(hits, expected);
}

}  // namespace

}  // namespace instrument_test
