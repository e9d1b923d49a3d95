#include "dsp/variants/qra/fir_interp.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "dsp/variants/qra/polyphase_kernels.h"
#include "dsp/vector.h"
#include "platform/assert/always_assert.h"

namespace DSP {

namespace {

// Inputs interpolated per pass through the window buffer; the window (the
// history plus one chunk) is sized once in SetTaps.
constexpr int kChunk = 1024;

void CopySamples(const Cplx32f* src, Cplx32f* dst, int n) {
  if (n > 0) {
    std::memcpy(static_cast<void*>(dst), src, sizeof(Cplx32f) * static_cast<size_t>(n));
  }
}

}  // namespace

struct FIRInterp_32fc::Impl {
  int up = 0;     // U
  int count = 0;  // L
  int rows = 0;   // P = taps per phase, ceil(L / U)
  bool realTaps = true;
  Vector<float> phaseTaps;       // real taps: U taps per row
  Vector<Cplx32f> complexRows;   // complex taps: U taps per row
  Vector<Cplx32f> history;       // the last P − 1 inputs, oldest first
  Vector<Cplx32f> nextHistory;   // the same after the block being filtered
  Vector<Cplx32f> window;        // history, then one chunk of inputs

  int HistoryLength() const { return rows - 1; }

  // The n outputs' window is `older` samples of history, then `newer`
  // samples of the block (n + P − 1 in all).
  void Interpolate(const Cplx32f* older, int olderCount, const Cplx32f* newer, int newerCount, int n,
                   Cplx32f* out) {
    CopySamples(older, window.mem, olderCount);
    CopySamples(newer, window.mem + olderCount, newerCount);
    if (realTaps) {
      detail::InterpolateRealTaps(window.mem, n, phaseTaps.mem, rows, up, out);
    } else {
      detail::InterpolateComplexTaps_32fc(window.mem, n, complexRows.mem, rows, up, out);
    }
  }
};

FIRInterp_32fc::FIRInterp_32fc() : impl_(new Impl) {}

FIRInterp_32fc::~FIRInterp_32fc() = default;

void FIRInterp_32fc::SetTaps(const Cplx32f* taps, int tapsLen, int upFactor) {
  ALWAYS_ASSERT("dsp_fir_interp", taps);
  ALWAYS_ASSERT("dsp_fir_interp", tapsLen > 0);
  ALWAYS_ASSERT("dsp_fir_interp", upFactor > 0);
  Impl& f = *impl_;
  f.up = upFactor;
  f.count = tapsLen;
  f.rows = static_cast<int>((int64_t{tapsLen} + upFactor - 1) / upFactor);
  f.realTaps = std::all_of(taps, taps + tapsLen, [](const Cplx32f& h) { return h.im == 0.0f; });

  // Row r serves the window sample r places after the oldest, which meets
  // tap p + k·U with k = P − 1 − r; taps beyond L are the zero padding.
  const auto tap = [&](int r, int p) {
    const int64_t index = p + int64_t{f.rows - 1 - r} * upFactor;
    return index < tapsLen ? taps[index] : Cplx32f{0.0f, 0.0f};
  };
  if (f.realTaps) {
    f.phaseTaps.resize(int64_t{f.rows} * upFactor);
    f.complexRows.resize(0);
    for (int r = 0; r < f.rows; ++r) {
      for (int p = 0; p < upFactor; ++p) {
        f.phaseTaps.mem[int64_t{r} * upFactor + p] = tap(r, p).re;
      }
    }
  } else {
    f.complexRows.resize(int64_t{f.rows} * upFactor);
    f.phaseTaps.resize(0);
    for (int r = 0; r < f.rows; ++r) {
      for (int p = 0; p < upFactor; ++p) {
        f.complexRows.mem[int64_t{r} * upFactor + p] = tap(r, p);
      }
    }
  }
  f.window.resize(int64_t{f.HistoryLength()} + kChunk + detail::kInterpWindowSlack);
  // Only the slack is ever read before written: kept defined.
  std::memset(static_cast<void*>(f.window.mem), 0, sizeof(Cplx32f) * static_cast<size_t>(f.window.capacity));
  f.history.resize(f.HistoryLength());
  f.nextHistory.resize(f.HistoryLength());
  Flush();
}

int FIRInterp_32fc::FilterDelay() const { return impl_->count / 2; }

void FIRInterp_32fc::Flush() {
  if (impl_->HistoryLength() > 0) {
    std::memset(static_cast<void*>(impl_->history.mem), 0,
                sizeof(Cplx32f) * static_cast<size_t>(impl_->HistoryLength()));
  }
}

int FIRInterp_32fc::Filter(const Cplx32f* in, Cplx32f* out, int n) {
  Impl& f = *impl_;
  if (f.count < 1 || f.up < 1 || !in || !out) {
    return 0;
  }
  if (n < 1) {
    return 1;
  }
  const int m = f.HistoryLength();
  // The history the next block needs, taken before any output can replace
  // an input.
  if (n >= m) {
    CopySamples(in + (n - m), f.nextHistory.mem, m);
  } else {
    CopySamples(f.history.mem + n, f.nextHistory.mem, m - n);
    CopySamples(in, f.nextHistory.mem + (m - n), n);
  }
  // Chunks run from the end of the block back to its start. Outputs of the
  // chunk from input `start` land at start·U or later, so in place they only
  // replace inputs of that chunk (already copied into the window) or of
  // chunks done before, never an input a remaining chunk still reads.
  for (int end = n; end > 0;) {
    const int start = std::max(0, end - kChunk);
    const int lead = std::min(m, start);  // inputs before the chunk, from the block
    f.Interpolate(f.history.mem + lead, m - lead, in + (start - lead), lead + (end - start), end - start,
                  out + int64_t{start} * f.up);
    end = start;
  }
  // Both hold P − 1 samples; swapping the blocks allocates nothing.
  std::swap(f.history.mem, f.nextHistory.mem);
  return 1;
}

}  // namespace DSP
