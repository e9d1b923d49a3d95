/*
 * Filters a stream with an FFT in place of a sum over the taps. Lay comes first and gives the
 * record its arrays, Start then turns the taps into a scaled spectrum and fetches the plans, and
 * Run multiplies that spectrum into the transform of each chunk. Between chunks and between calls
 * to Run, the saved inputs in history_line_ are what joins the pieces into one stream.
 */
#include "platform_on_dsp/ipp/overlap_save.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "dsp/arithmetic.h"
#include "platform_on_dsp/ipp/double_plans.h"

namespace platform::ipp {
namespace {

Ipp64fc ToComplex(double x) { return {x, 0.0}; }
Ipp64fc ToComplex(const Ipp64fc& x) { return x; }
void FromComplex(const Ipp64fc& y, double* out) { *out = y.re; }
void FromComplex(const Ipp64fc& y, Ipp64fc* out) { *out = y; }

fftw_complex* AsFftw(Ipp64fc* p) { return reinterpret_cast<fftw_complex*>(p); }

}  // namespace

OverlapSaveFir* OverlapSaveFir::Lay(BufferLayout& layout, int taps) {
  OverlapSaveFir* fir = layout.Take<OverlapSaveFir>();
  // For 100 taps the power of two is 128, so N is 512 and a chunk takes 512 - 99 = 413 new inputs.
  const int length = 4 * static_cast<int>(std::bit_ceil(static_cast<unsigned>(taps)));
  Ipp64fc* response = layout.Take<Ipp64fc>(static_cast<size_t>(length));
  Ipp64fc* work = layout.Take<Ipp64fc>(static_cast<size_t>(length));
  Ipp64fc* history = layout.Take<Ipp64fc>(static_cast<size_t>(taps));
  // In the sizing pass there is no record to write to, so the lengths above only serve to advance
  // the layout.
  if (fir) {
    fir->taps_ = taps;
    fir->length_ = length;
    fir->history_ = taps - 1;
    fir->response_ = response;
    fir->work_ = work;
    fir->history_line_ = history;
  }
  return fir;
}

template <typename Sample>
bool OverlapSaveFir::Start(const Sample* taps) {
  forward_ = SharedDoublePlan(length_, FFTW_FORWARD);
  inverse_ = SharedDoublePlan(length_, FFTW_BACKWARD);
  if (!forward_ || !inverse_) {
    return false;
  }
  std::fill(response_, response_ + length_, Ipp64fc{0.0, 0.0});
  for (int k = 0; k < taps_; ++k) {
    response_[k] = ToComplex(taps[k]);
  }
  fftw_execute_dft(forward_, AsFftw(response_), AsFftw(response_));
  // The inverse transform is not divided by N: the response carries 1 / N.
  DSP::MulC_64f(&response_[0].re, 1.0 / length_, &response_[0].re, 2 * length_);
  return true;
}

// The first taps - 1 results of each inverse transform are wrapped round by the circular
// convolution, so output is read from index history_ on. Saving from work_ + count also suits
// short chunks: with 5 taps and one new input, three old inputs and the new one are kept.
template <typename Sample>
void OverlapSaveFir::Run(const Sample* in, Sample* out, int n) {
  const int step = length_ - history_;
  for (int start = 0; start < n; start += step) {
    const int count = std::min(step, n - start);
    std::memcpy(work_, history_line_, sizeof(Ipp64fc) * static_cast<size_t>(history_));
    for (int i = 0; i < count; ++i) {
      work_[history_ + i] = ToComplex(in[start + i]);
    }
    // A short last chunk would otherwise carry leftovers of the previous transform into this one.
    std::fill(work_ + history_ + count, work_ + length_, Ipp64fc{0.0, 0.0});
    // The next history is taken before any output of this chunk is written:
    // out may be in.
    std::memcpy(history_line_, work_ + count, sizeof(Ipp64fc) * static_cast<size_t>(history_));
    fftw_execute_dft(forward_, AsFftw(work_), AsFftw(work_));
    DSP::Mul_64fc(work_, response_, work_, length_);
    fftw_execute_dft(inverse_, AsFftw(work_), AsFftw(work_));
    for (int i = 0; i < count; ++i) {
      FromComplex(work_[history_ + i], out + start + i);
    }
  }
}

template bool OverlapSaveFir::Start(const double*);
template bool OverlapSaveFir::Start(const Ipp64fc*);
template void OverlapSaveFir::Run(const double*, double*, int);
template void OverlapSaveFir::Run(const Ipp64fc*, Ipp64fc*, int);

}  // namespace platform::ipp
