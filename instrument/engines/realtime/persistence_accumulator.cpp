/*
 * Turns a stream of hit frames into density and persistence images and queues them for a reader.
 * Accumulate stores the frame in the window, derives both images from the slot written just
 * before, then offers the new slot through the ready count and the semaphore. Retrieve waits on
 * those two, transposes the images for its caller and moves the read slot on. Configure has to
 * come first, since it sizes the storage both use.
 */
#include "instrument/engines/realtime/persistence_accumulator.h"

#include <algorithm>

#include "dsp/reorder.h"
#include "platform/assert/always_assert.h"

namespace instrument {

namespace rtimage {
namespace {

constexpr const char* kPersistenceAccumulatorSource = "persistence_accumulator";

}  // namespace

void HitFrameWindow::Resize(int depth, int cells) {
  ALWAYS_ASSERT(kPersistenceAccumulatorSource, depth >= 1 && cells >= 1);
  frames_.resize(static_cast<size_t>(depth));
  for (auto& frame : frames_) frame.resize(static_cast<size_t>(cells));
  index_ = 0;
}

void AdvanceDensityAndPersistence(const int32_t* hits, const int32_t* leaving,
                                  const int32_t* prevDensity, int32_t* density,
                                  const float* prevPersistence, float* persistence, double decay,
                                  int cells) {
  for (int i = 0; i < cells; ++i) {
    const int32_t d = prevDensity[i] + hits[i] - leaving[i];
    density[i] = d;
    // Tested before the density: in a window of one frame the hits leave as they enter, so d can
    // be 0 for a cell that was just hit.
    if (hits[i] >= 1) {
      persistence[i] = 1.0f;
    } else if (d == 0) {
      persistence[i] = 0.0f;
    } else {
      // At a decay of 0.9 a cell hit once shows 1.0, then 0.9, then 0.81, while that hit is still
      // in the window.
      persistence[i] = static_cast<float>(static_cast<double>(prevPersistence[i]) * decay);
    }
  }
}

void AdvanceDensity(const int32_t* hits, const int32_t* leaving, const int32_t* prevDensity,
                    int32_t* density, int cells) {
  for (int i = 0; i < cells; ++i) density[i] = prevDensity[i] + hits[i] - leaving[i];
}

void ImageToRows(const float* columns, int width, int height, float* rows) {
  // The source's "rows" are the image's columns: width of them, height long.
  DSP::Transpose_32f_C1R(columns, height * static_cast<int>(sizeof(float)), rows,
                         width * static_cast<int>(sizeof(float)), Size_i32{height, width});
}

void DensityToRows(const int32_t* density, float scale, int width, int height, float* scratch,
                   float* rows) {
  const int cells = width * height;
  for (int i = 0; i < cells; ++i) scratch[i] = static_cast<float>(density[i]) * scale;
  ImageToRows(scratch, width, height, rows);
}

}  // namespace rtimage

PersistanceFrameAccumulator::PersistanceFrameAccumulator(double decay) : decay_(decay) {}

void PersistanceFrameAccumulator::Configure(int windowDepth, int slotCount, int width, int height,
                                            int traceLength) {
  ALWAYS_ASSERT(rtimage::kPersistenceAccumulatorSource, windowDepth >= 1 && slotCount >= 1);
  ALWAYS_ASSERT(rtimage::kPersistenceAccumulatorSource, width >= 1 && height >= 1 && traceLength >= 1);
  slotCount_ = slotCount;
  width_ = width;
  height_ = height;
  frameSize_ = width * height;
  traceLength_ = traceLength;
  frameCounter_ = 0;
  writeSlot_ = 0;
  readSlot_.store(0, std::memory_order_relaxed);
  // Permits left in frameReady_ are not drained here; Retrieve absorbs them because it checks this
  // count after every wake-up.
  readyCount_.store(0, std::memory_order_relaxed);

  const auto slots = static_cast<size_t>(slotCount);
  const auto cells = static_cast<size_t>(frameSize_);
  window_.Resize(windowDepth, frameSize_);
  slotFrameNumbers_.resize(slots);
  slotTimes_.resize(slots);
  slotDensities_.resize(slots);
  slotPersistences_.resize(slots);
  slotTraces_.resize(slots);
  for (size_t s = 0; s < slots; ++s) {
    slotDensities_[s].resize(cells);
    slotPersistences_[s].resize(cells);
    slotTraces_[s].resize(static_cast<size_t>(traceLength));
  }
  scratch_.resize(cells);
}

void PersistanceFrameAccumulator::Accumulate(const int32_t* hits, const float* trace,
                                             int64_t time) {
  const int write = writeSlot_;
  const int prev = write == 0 ? slotCount_ - 1 : write - 1;
  // Counted for frames given up in a lap too, so the reader sees a jump in the numbers.
  slotFrameNumbers_[write] = frameCounter_++;
  slotTimes_[write] = time;

  int32_t* newest = window_.Newest();
  std::copy_n(hits, frameSize_, newest);
  // Each slot builds on the one before it, so this runs for every frame, whether or not a reader
  // collects it.
  rtimage::AdvanceDensityAndPersistence(
      newest, window_.Leaving(), slotDensities_[prev].data(), slotDensities_[write].data(),
      slotPersistences_[prev].data(), slotPersistences_[write].data(), decay_, frameSize_);
  std::copy_n(trace, traceLength_, slotTraces_[write].data());
  window_.Advance();

  writeSlot_ = Next(write);
  // With 4 slots and the reader at 0, three frames queue up; the fourth brings the write slot back
  // to 0 and empties the queue. The next frame then lands in the read slot, where the reader
  // resumes.
  if (writeSlot_ == readSlot_.load(std::memory_order_acquire)) {
    // The writer has lapped the reader: what was queued is being overwritten.
    readyCount_.store(0, std::memory_order_release);
  } else {
    // Raised before the permit is posted: a reader woken first would find no slot, use up the
    // permit and sleep on with a frame queued.
    readyCount_.fetch_add(1, std::memory_order_acq_rel);
    frameReady_.release();
  }
}

void PersistanceFrameAccumulator::Retrieve(int32_t* frameNumber, int64_t* time, float* density,
                                           float* persistence, float* trace, float scale) {
  // Posts outlive a lap (the count was reset without taking them back), so a
  // wake-up only counts when a slot is really queued.
  do {
    frameReady_.acquire();
  } while (readyCount_.load(std::memory_order_acquire) < 1);
  readyCount_.fetch_sub(1, std::memory_order_acq_rel);

  const int read = readSlot_.load(std::memory_order_relaxed);
  if (frameNumber) *frameNumber = slotFrameNumbers_[read];
  if (time) *time = slotTimes_[read];
  if (trace) std::copy_n(slotTraces_[read].data(), traceLength_, trace);
  if (density) {
    rtimage::DensityToRows(slotDensities_[read].data(), scale, width_, height_, scratch_.data(),
                           density);
  }
  if (persistence) {
    rtimage::ImageToRows(slotPersistences_[read].data(), width_, height_, persistence);
  }
  // Moved only after the copying, so that until then the writer's lap check still compares against
  // the slot being read.
  readSlot_.store(Next(read), std::memory_order_release);
}

}  // namespace instrument
