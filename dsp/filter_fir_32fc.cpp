#include <cstring>

#include "dsp/filter_fir.h"
#include "dsp/filter_kernels.h"
#include "dsp/filter_overlap_save.h"
#include "dsp/resample.h"

namespace DSP {

namespace {

// Above this many taps a full-rate filter runs in FFT form.
constexpr int kMaxDirectTaps = 32;

// A decimating filter computes L taps per kept output in direct form, against
// a cost per input sample in FFT form that hardly depends on L. Measured on
// x86-64 with AVX2 (bench_dsp), 2049 taps: the FFT form runs at about 17 ns
// per input, the direct form at about 0.09 ns per tap and kept output, so the
// direct form wins once the factor leaves fewer than about 190 taps per input.
constexpr int kMaxDirectTapsPerInput = 192;

}  // namespace

struct FIR_32fc::Impl {
  enum class Form { kDirect, kFft };

  int count = 0;
  bool realTaps = true;
  std::vector<Cplx32f> taps;
  // Taps reversed (the window runs oldest first), each part duplicated into
  // both slots of a complex sample, so one pass over the interleaved window
  // gives the real and imaginary sums.
  Vector<float> reversedRe;
  Vector<float> reversedIm;
  detail::FirDelayLine<Cplx32f> direct;
  detail::OverlapSaveFir_32fc fft;
  bool hasFft = false;
  Form active = Form::kDirect;

  Cplx32f DirectOutput(const Cplx32f* window) const {
    const float* x = reinterpret_cast<const float*>(window);
    float re = 0.0f;
    float im = 0.0f;
    detail::MultiplyAccumulatePairs_32f(reversedRe.mem, x, 2 * count, &re, &im);
    if (realTaps) {
      return {re, im};
    }
    float imRe = 0.0f;  // sum of Im h times Re x
    float imIm = 0.0f;  // sum of Im h times Im x
    detail::MultiplyAccumulatePairs_32f(reversedIm.mem, x, 2 * count, &imRe, &imIm);
    return {re - imIm, im + imRe};
  }

  // Switching form hands the history over, so mixing full-rate and
  // decimating calls on one stream stays exact.
  void Use(Form form) {
    if (form == active) {
      return;
    }
    Cplx32f* from = active == Form::kDirect ? direct.History() : fft.History();
    Cplx32f* to = form == Form::kDirect ? direct.History() : fft.History();
    std::memcpy(static_cast<void*>(to), from, sizeof(Cplx32f) * static_cast<size_t>(count - 1));
    active = form;
  }

  int Run(const Cplx32f* in, int n, Cplx32f* out, int64_t first, int step) {
    const bool direct_cheaper =
        !hasFft || (step > 1 && int64_t{count} <= int64_t{kMaxDirectTapsPerInput} * step);
    Use(direct_cheaper ? Form::kDirect : Form::kFft);
    if (active == Form::kFft) {
      return fft.Run(in, n, out, first, step);
    }
    return direct.Run(in, n, out, first, step,
                      [this](const Cplx32f* window) { return DirectOutput(window); });
  }
};

FIR_32fc::FIR_32fc() : impl_(new Impl) {}

FIR_32fc::FIR_32fc(const Cplx32f* taps, int len) : FIR_32fc() { SetTaps(taps, len); }

FIR_32fc::~FIR_32fc() = default;

void FIR_32fc::SetTaps(const Cplx32f* taps, int len) {
  if (!taps || len < 1) {
    return;
  }
  Impl& f = *impl_;
  f.count = len;
  f.taps.assign(taps, taps + len);
  f.realTaps = true;
  f.reversedRe.resize(2 * int64_t{len});
  f.reversedIm.resize(2 * int64_t{len});
  for (int k = 0; k < len; ++k) {
    const Cplx32f& h = taps[len - 1 - k];
    f.reversedRe.mem[2 * k] = f.reversedRe.mem[2 * k + 1] = h.re;
    f.reversedIm.mem[2 * k] = f.reversedIm.mem[2 * k + 1] = h.im;
    f.realTaps = f.realTaps && h.im == 0.0f;
  }
  f.direct.Reset(len);
  f.hasFft = len > kMaxDirectTaps;
  if (f.hasFft) {
    f.fft.Reset(taps, len);
  }
  f.active = Impl::Form::kDirect;
}

std::vector<Cplx32f> FIR_32fc::GetTaps() const { return impl_->taps; }

int FIR_32fc::FilterDelay() const { return impl_->count / 2; }

void FIR_32fc::Flush() {
  if (impl_->count > 0) {
    impl_->direct.Flush();
    if (impl_->hasFft) {
      impl_->fft.Flush();
    }
  }
}

int FIR_32fc::Filter(const Cplx32f* in, Cplx32f* out, int len) {
  if (!in || !out || len < 1) {
    return 1;
  }
  if (impl_->count == 0) {
    std::memmove(static_cast<void*>(out), in, sizeof(Cplx32f) * static_cast<size_t>(len));
    return 1;
  }
  impl_->Run(in, len, out, 0, 1);
  return 1;
}

int FIR_32fc::FilterSampleDown(const Cplx32f* src, int srcLen, Cplx32f* dst, int* dstLen,
                               int factor, int* phase) {
  if (!src || !dst || !dstLen || !phase || factor < 1) {
    return 0;
  }
  if (impl_->count == 0) {
    SampleDown_32fc(src, srcLen, dst, dstLen, factor, phase);
    return 1;
  }
  const int p = *phase;
  const bool keep = p >= 0 && p < factor;
  // A first position at srcLen keeps nothing but still runs the history on.
  const int written = impl_->Run(src, srcLen, dst, keep ? p : srcLen, factor);
  if (keep) {
    *dstLen = written;
    *phase = srcLen > 0 ? (p + factor - srcLen % factor) % factor : p;
  }
  return 1;
}

}  // namespace DSP
