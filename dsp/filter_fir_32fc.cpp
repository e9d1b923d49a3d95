#include <algorithm>
#include <cstring>

#include "dsp/filter_fir.h"
#include "dsp/detail/fir_outputs.h"
#include "dsp/filter_overlap_save.h"
#include "dsp/resample.h"

namespace DSP {

namespace {

// Above this many taps a full-rate filter runs in FFT form.
constexpr int kMaxDirectTaps = 32;

// A decimating filter computes L taps per kept output in direct form, against
// a cost per input sample in FFT form that hardly depends on L. Measured on
// x86-64 with AVX-512 (bench_dsp), 2049 taps in blocks of 16384: the FFT form
// runs at about 7 ns per input, the direct form at about 0.04 ns per tap and
// kept output, so the direct form wins once the factor leaves fewer than
// about 190 taps per input.
constexpr int kMaxDirectTapsPerInput = 192;

}  // namespace

struct FIR_32fc::Impl {
  enum class Form { kDirect, kFft };

  int count = 0;
  int paddedFloats = 0;  // 2 × count, padded with zero taps for the kernel
  bool realTaps = true;
  std::vector<Cplx32f> taps;
  // Taps reversed (the window runs oldest first), each part duplicated into
  // both slots of a complex sample, so one pass over the interleaved window
  // gives the real and imaginary sums; zeros after them up to paddedFloats.
  Vector<float> reversedRe;
  Vector<float> reversedIm;
  detail::FirDelayLine<Cplx32f> direct;
  Vector<Cplx32f> imagSums;  // one chunk of the direct form's outputs
  detail::OverlapSaveFir_32fc fft;
  bool hasFft = false;
  Form active = Form::kDirect;

  // Outputs of the windows at window + m * step for m < n. Complex taps take
  // a second pass with the imaginary parts, kept in imagSums.
  void DirectOutputs(const Cplx32f* window, int n, int step, Cplx32f* out) {
    const float* x = reinterpret_cast<const float*>(window);
    const int64_t stride = 2 * int64_t{step};
    detail::FirOutputs(reversedRe.mem, 2 * count, x, stride, n, out);
    if (realTaps) {
      return;
    }
    // (Re h · Re x, Re h · Im x) in out, (Im h · Re x, Im h · Im x) here.
    detail::FirOutputs(reversedIm.mem, 2 * count, x, stride, n, imagSums.mem);
    for (int m = 0; m < n; ++m) {
      const Cplx32f byRe = out[m];
      const Cplx32f byIm = imagSums.mem[m];
      out[m] = {byRe.re - byIm.im, byRe.im + byIm.re};
    }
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
    return direct.RunBatched(in, n, out, first, step, [this, step](const Cplx32f* window, int kept, Cplx32f* to) {
      DirectOutputs(window, kept, step, to);
    });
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
  f.paddedFloats = (2 * len + detail::kFirTapPadding - 1) / detail::kFirTapPadding * detail::kFirTapPadding;
  f.reversedRe.resize(f.paddedFloats);
  f.reversedIm.resize(f.paddedFloats);
  std::fill(f.reversedRe.mem, f.reversedRe.mem + f.paddedFloats, 0.0f);
  std::fill(f.reversedIm.mem, f.reversedIm.mem + f.paddedFloats, 0.0f);
  for (int k = 0; k < len; ++k) {
    const Cplx32f& h = taps[len - 1 - k];
    f.reversedRe.mem[2 * k] = f.reversedRe.mem[2 * k + 1] = h.re;
    f.reversedIm.mem[2 * k] = f.reversedIm.mem[2 * k + 1] = h.im;
    f.realTaps = f.realTaps && h.im == 0.0f;
  }
  f.direct.Reset(len, (f.paddedFloats - 2 * len + detail::kFirWindowSlack) / 2);
  f.imagSums.resize(f.realTaps ? 0 : f.direct.ChunkLength());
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
