#pragma once

// Density and persistence images of real-time spectrum frames, shared by the
// real-time engines of the zr library (hardware and software) and the ones of
// the yq and wz libraries, which compile this file in.
//
// Image layout. A hit frame counts how often the spectra of one frame fell on
// each cell: an int32 image of width x height cells held column by column,
// cell (column c, row r) at c x height + r. A column is one frequency column,
// a row one amplitude row (row 0 is the lowest level; pixel rows come from
// persistence_accumulator_pixels.h). Callers receive images row-major:
// height rows of width values.
//
// From a stream of hit frames the engines build
// - the density image: the hits of each cell over a sliding window, kept as a
//   running sum. The window is a ring of W hit frames; each new frame's
//   density is the previous density plus the new hit frame minus the ring's
//   oldest frame, which the next frame overwrites. So the density covers the
//   newest W - 1 frames (a constant hit of 1 settles at W - 1);
// - the persistence image: 1.0 where the newest frame hit a cell; elsewhere
//   the previous frame's value times a decay while the density there is not
//   zero, and 0.0 from the frame on which the cell's last hit leaves the
//   window.
// W and the decay differ by engine (kHardwareDecay, kSoftwareDecay); the
// arithmetic is written once, here.

#include <atomic>
#include <cstdint>
#include <semaphore>
#include <vector>

namespace instrument {

namespace rtimage {

// Amplitude rows of every real-time image.
constexpr int kFrameHeight = 256;
// Persistence decay per frame: the accumulator and the zr hardware engine
// (0.9), the zr software engine and the yq and wz engines (0.92).
constexpr double kHardwareDecay = 0.9;
constexpr double kSoftwareDecay = 0.92;

// The ring of the last W hit frames behind a density window.
class HitFrameWindow {
 public:
  // depth frames of `cells` cells. Frames and cells that existed keep their
  // values, new ones are zero; the window index returns to 0. depth >= 1 (a
  // ring of one frame sums nothing: each frame enters and leaves at once).
  void Resize(int depth, int cells);

  int Depth() const { return static_cast<int>(frames_.size()); }
  // The frame at the window index: the place of the newest hit frame.
  int32_t* Newest() { return frames_[index_].data(); }
  // The oldest frame, at the index after the newest: it leaves the density
  // with the newest frame, and is the next one overwritten.
  const int32_t* Leaving() const { return frames_[NextIndex()].data(); }
  // The newest frame becomes part of the past: the index moves on.
  void Advance() { index_ = NextIndex(); }

 private:
  int NextIndex() const { return index_ + 1 == Depth() ? 0 : index_ + 1; }

  std::vector<std::vector<int32_t>> frames_;
  int index_ = 0;
};

// One step of the recurrence over `cells` cells:
//   density[i]     = prevDensity[i] + hits[i] - leaving[i]
//   persistence[i] = 1.0 where hits[i] >= 1; else 0.0 where density[i] is 0;
//                    else prevPersistence[i] x decay, the product formed in
//                    double and stored as float.
// prevDensity may be density (a running sum updated in place); leaving may be
// hits. Allocates nothing.
void AdvanceDensityAndPersistence(const int32_t* hits, const int32_t* leaving,
                                  const int32_t* prevDensity, int32_t* density,
                                  const float* prevPersistence, float* persistence, double decay,
                                  int cells);

// The density step alone, for engines that keep no persistence image:
//   density[i] = prevDensity[i] + hits[i] - leaving[i].
void AdvanceDensity(const int32_t* hits, const int32_t* leaving, const int32_t* prevDensity,
                    int32_t* density, int cells);

// Column-major image (width columns of height values) into a caller's
// row-major buffer (height rows of width values).
void ImageToRows(const float* columns, int width, int height, float* rows);
// As ImageToRows for a density image, each count multiplied by `scale` (hits
// to a fraction of the window's possible hits) in `scratch` (width x height
// floats) first.
void DensityToRows(const int32_t* density, float scale, int width, int height, float* scratch,
                   float* rows);

}  // namespace rtimage

// PersistanceFrameAccumulator: hit frames in, completed real-time images out
// through a ring of S output slots.
//
// Threading: one producer thread calls Accumulate, one consumer thread calls
// Retrieve; Configure runs while neither does. They hand slots over through
// the ready count (atomic) and a counting semaphore only: slot contents are
// not locked, so the reader must stay fewer than S slots behind. When the
// writer laps the reader, the queued frames are given up (ready count 0) and
// the reader waits for the next completed slot.
class PersistanceFrameAccumulator {
 public:
  explicit PersistanceFrameAccumulator(double decay = rtimage::kHardwareDecay);
  PersistanceFrameAccumulator(const PersistanceFrameAccumulator&) = delete;
  PersistanceFrameAccumulator& operator=(const PersistanceFrameAccumulator&) = delete;

  // Window depth W >= 1, slot count S >= 1, image width x height cells, trace
  // length (floats). Counters and slots start over at 0; storage that already
  // existed keeps its values, new storage is zero (so configuring again with
  // the same sizes carries the window on). Allocates; sizes below 1 stop with
  // an assertion.
  void Configure(int windowDepth, int slotCount, int width, int height, int traceLength);

  // One hit frame (width x height counts, column-major) with its trace
  // (trace length floats) and time stamp (ns since 1970) into the write slot.
  void Accumulate(const int32_t* hits, const float* trace, int64_t time);

  // Blocks until a completed slot is there, then copies it out and frees it:
  // its frame number (frames accumulated since Configure), time, density
  // (counts x `scale`) and persistence (row-major) and trace. A null pointer
  // skips that output; the slot is consumed either way.
  void Retrieve(int32_t* frameNumber, int64_t* time, float* density, float* persistence,
                float* trace, float scale);

 private:
  int Next(int slot) const { return slot + 1 == slotCount_ ? 0 : slot + 1; }

  const double decay_;
  int32_t frameCounter_ = 0;
  int slotCount_ = 0;
  int width_ = 0;
  int height_ = 0;
  int frameSize_ = 0;
  int traceLength_ = 0;
  int writeSlot_ = 0;
  // Written by the reader, compared by the writer.
  std::atomic<int> readSlot_{0};

  rtimage::HitFrameWindow window_;
  std::vector<int32_t> slotFrameNumbers_;
  std::vector<int64_t> slotTimes_;
  std::vector<std::vector<int32_t>> slotDensities_;
  std::vector<std::vector<float>> slotPersistences_;
  std::vector<std::vector<float>> slotTraces_;
  std::vector<float> scratch_;

  std::atomic<int32_t> readyCount_{0};
  std::counting_semaphore<> frameReady_{0};
};

}  // namespace instrument
