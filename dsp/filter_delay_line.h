#pragma once

// Direct-form FIR state, internal to the library: the last taps - 1 inputs,
// followed by room for a chunk of new ones, so that the window of every output
// is one contiguous run of samples whatever the block boundaries.

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "dsp/vector.h"

namespace DSP::detail {

template <typename Sample>
class FirDelayLine {
 public:
  // Sizes the line for a filter of `taps` taps and clears the history; the
  // `slack` samples after each window's newest one stay readable, and zero
  // wherever they lie past the inputs (so a kernel may read a padded window).
  // Allocates; everything after runs in this memory.
  void Reset(int taps, int slack = 0) {
    history_ = std::max(taps - 1, 0);
    chunk_ = std::max(kMinChunk, taps);
    slack_ = slack;
    line_.resize(int64_t{history_} + chunk_ + slack_);
    std::memset(static_cast<void*>(line_.mem), 0, sizeof(Sample) * static_cast<size_t>(line_.capacity));
  }

  void Flush() {
    if (history_ > 0) {
      std::memset(static_cast<void*>(line_.mem), 0, sizeof(Sample) * static_cast<size_t>(history_));
    }
  }

  Sample* History() { return line_.mem; }

  // Runs n inputs through the line. For the block positions first,
  // first + step, ... below n, writes dot(window) to out consecutively, where
  // window points at the taps samples ending with that input (oldest first).
  // Returns the number written. out may equal in: a chunk is copied into the
  // line before any of its outputs is written.
  template <typename Dot>
  int Run(const Sample* in, int n, Sample* out, int64_t first, int step, Dot dot) {
    return RunBatched(in, n, out, first, step, [&](const Sample* window, int count, Sample* to) {
      for (int m = 0; m < count; ++m) {
        to[m] = dot(window + int64_t{m} * step);
      }
    });
  }

  // As Run, handing over the outputs of each chunk at once: outputs(window,
  // count, to) writes count outputs to `to`, the m-th from the window at
  // window + m * step. count is at most ChunkLength().
  template <typename Outputs>
  int RunBatched(const Sample* in, int n, Sample* out, int64_t first, int step, Outputs outputs) {
    Sample* line = line_.mem;
    int written = 0;
    int64_t next = first;
    for (int start = 0; start < n; start += chunk_) {
      const int count = std::min(chunk_, n - start);
      std::memcpy(static_cast<void*>(line + history_), in + start,
                  sizeof(Sample) * static_cast<size_t>(count));
      // Past a full chunk the slack is never written; after a short one it
      // holds older inputs, which a non-finite value would turn from zero
      // products into NaN.
      if (count < chunk_ && slack_ > 0) {
        std::memset(static_cast<void*>(line + history_ + count), 0, sizeof(Sample) * static_cast<size_t>(slack_));
      }
      if (next < start + count) {
        const auto kept = static_cast<int>((start + count - next + step - 1) / step);
        outputs(line + (next - start), kept, out + written);
        written += kept;
        next += int64_t{kept} * step;
      }
      std::memmove(static_cast<void*>(line), line + count,
                   sizeof(Sample) * static_cast<size_t>(history_));
    }
    return written;
  }

  // The most outputs one chunk hands over.
  int ChunkLength() const { return chunk_; }

 private:
  // New samples per pass; the history is moved once per pass, so a chunk well
  // above the history keeps that move cheap against the products.
  static constexpr int kMinChunk = 4096;

  int history_ = 0;
  int chunk_ = kMinChunk;
  int slack_ = 0;
  Vector<Sample> line_;
};

}  // namespace DSP::detail
