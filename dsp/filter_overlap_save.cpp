#include "dsp/filter_overlap_save.h"

#include <algorithm>

#include "dsp/arithmetic.h"
#include "dsp/copy.h"
#include "dsp/scalar.h"

namespace DSP::detail {

void OverlapSaveFir_32fc::Reset(const Cplx32f* taps, int count) {
  length_ = 4 * RoundUpPowerTwo(count);
  history_ = count - 1;
  forward_.Plan(length_, platform::fftw::Transform::kComplexForward, false);
  inverse_.Plan(length_, platform::fftw::Transform::kComplexInverse, true);
  response_.resize(length_);
  work_.resize(length_);
  spectrum_.resize(length_);
  Copy_32fc(taps, work_.mem, count);
  Zero_32fc(work_.mem + count, length_ - count);
  forward_.Execute(work_.mem, response_.mem);
  // The inverse transform is not divided by N; the taps' spectrum carries the
  // 1/N (a power of two, so the product is exact) and the blocks need no pass.
  ScaleComplex(1.0f / static_cast<float>(length_), response_.mem, length_);
  Flush();
}

void OverlapSaveFir_32fc::Flush() { Zero_32fc(work_.mem, length_); }

int OverlapSaveFir_32fc::Run(const Cplx32f* in, int n, Cplx32f* out, int64_t first, int step) {
  const int fresh = length_ - history_;
  Cplx32f* work = work_.mem;
  Cplx32f* spectrum = spectrum_.mem;
  int written = 0;
  int64_t next = first;
  for (int start = 0; start < n; start += fresh) {
    const int count = std::min(fresh, n - start);
    Copy_32fc(in + start, work + history_, count);
    // The tail never reaches the outputs kept, but stale values there could
    // be non-finite and would then spread through the whole transform.
    Zero_32fc(work + history_ + count, fresh - count);
    forward_.Execute(work, spectrum);
    Mul_32fc(spectrum, response_.mem, spectrum, length_);
    inverse_.Execute(spectrum, spectrum);
    for (; next < start + count; next += step) {
      out[written++] = spectrum[history_ + (next - start)];
    }
    Move_32fc(work + count, work, history_);
  }
  return written;
}

}  // namespace DSP::detail
