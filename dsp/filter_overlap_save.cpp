#include "dsp/filter_overlap_save.h"

#include <algorithm>

#include "dsp/arithmetic.h"
#include "dsp/copy.h"
#include "dsp/scalar.h"

namespace DSP::detail {

void OverlapSaveFir_32fc::Reset(const Cplx32f* taps, int count) {
  const int largest = 4 * RoundUpPowerTwo(count);
  history_ = count - 1;
  work_.resize(largest);
  spectrum_.resize(largest);
  for (int k = 0; k < kSizes; ++k) {
    Size& size = sizes_[k];
    size.length = largest >> k;
    size.forward.Plan(size.length, platform::fftw::Transform::kComplexForward, false);
    size.inverse.Plan(size.length, platform::fftw::Transform::kComplexInverse, true);
    size.response.resize(size.length);
    Copy_32fc(taps, work_.mem, count);
    Zero_32fc(work_.mem + count, size.length - count);
    size.forward.Execute(work_.mem, size.response.mem);
    // The inverse transform is not divided by its length; the taps' spectrum
    // carries that factor (a power of two, so the product is exact) and the
    // blocks need no pass.
    ScaleComplex(1.0f / static_cast<float>(size.length), size.response.mem, size.length);
  }
  Flush();
}

void OverlapSaveFir_32fc::Flush() { Zero_32fc(work_.mem, sizes_[0].length); }

const OverlapSaveFir_32fc::Size& OverlapSaveFir_32fc::SizeFor(int remaining) const {
  for (int k = kSizes - 1; k > 0; --k) {
    if (sizes_[k].length - history_ >= remaining) {
      return sizes_[k];
    }
  }
  return sizes_[0];
}

int OverlapSaveFir_32fc::Run(const Cplx32f* in, int n, Cplx32f* out, int64_t first, int step) {
  Cplx32f* work = work_.mem;
  Cplx32f* spectrum = spectrum_.mem;
  int written = 0;
  int64_t next = first;
  for (int start = 0; start < n;) {
    const Size& size = SizeFor(n - start);
    const int fresh = size.length - history_;
    const int count = std::min(fresh, n - start);
    Copy_32fc(in + start, work + history_, count);
    // The tail never reaches the outputs kept, but stale values there could
    // be non-finite and would then spread through the whole transform.
    Zero_32fc(work + history_ + count, fresh - count);
    size.forward.Execute(work, spectrum);
    Mul_32fc(spectrum, size.response.mem, spectrum, size.length);
    size.inverse.Execute(spectrum, spectrum);
    for (; next < start + count; next += step) {
      out[written++] = spectrum[history_ + (next - start)];
    }
    Move_32fc(work + count, work, history_);
    start += count;
  }
  return written;
}

}  // namespace DSP::detail
