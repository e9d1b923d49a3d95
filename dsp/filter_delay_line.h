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
  // Sizes the line for a filter of `taps` taps and clears the history.
  // Allocates; everything after runs in this memory.
  void Reset(int taps) {
    history_ = std::max(taps - 1, 0);
    chunk_ = std::max(kMinChunk, taps);
    line_.resize(int64_t{history_} + chunk_);
    Flush();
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
    Sample* line = line_.mem;
    int written = 0;
    int64_t next = first;
    for (int start = 0; start < n; start += chunk_) {
      const int count = std::min(chunk_, n - start);
      std::memcpy(static_cast<void*>(line + history_), in + start,
                  sizeof(Sample) * static_cast<size_t>(count));
      for (; next < start + count; next += step) {
        out[written++] = dot(line + (next - start));
      }
      std::memmove(static_cast<void*>(line), line + count,
                   sizeof(Sample) * static_cast<size_t>(history_));
    }
    return written;
  }

 private:
  // New samples per pass; the history is moved once per pass, so a chunk well
  // above the history keeps that move cheap against the products.
  static constexpr int kMinChunk = 4096;

  int history_ = 0;
  int chunk_ = kMinChunk;
  Vector<Sample> line_;
};

}  // namespace DSP::detail
