/*
 * Computes complex FFTs on FFTW plans using only caller-supplied memory. A caller first asks for
 * the buffer sizes, then has the set-up record placed in its own buffer, then transforms with a
 * separate work buffer. The sizing pass and the real pass go through the same layout helpers, so
 * the sizes reported match the bytes used. The record is only read while transforming; samples
 * pass through the work buffer.
 */
#include <cmath>
#include <cstring>

#include "dsp/arithmetic.h"
#include "platform_on_dsp/ipp/buffer_layout.h"
#include "platform_on_dsp/ipp/double_plans.h"
#include "platform_on_dsp/ipp/ipp_fft.h"

using platform::ipp::BufferLayout;

struct IppsFFTSpec_C_64fc {
  // Tells a set-up Init made from any other bytes.
  static constexpr uint32_t kMagic = 0x46465464;  // "dTFF"
  // Compared with kMagic before any other field is used, so the plans of a foreign record are
  // never executed.
  uint32_t magic;
  int n;
  double forwardScale;
  double inverseScale;
  // Borrowed: nothing here destroys the plans, so dropping the set-up buffer needs no further
  // release.
  fftw_plan forward;  // owned by the plan cache
  fftw_plan inverse;
};

namespace {

// The flags exclude one another: 1 | 2 = 3 matches none of the four and is refused.
bool FlagValid(int flag) {
  return flag == IPP_FFT_DIV_FWD_BY_N || flag == IPP_FFT_DIV_INV_BY_N ||
         flag == IPP_FFT_DIV_BY_SQRTN || flag == IPP_FFT_NODIV_BY_ANY;
}

IppStatus CheckOrderAndFlag(int order, int flag) {
  // The upper limit also keeps the work size within int: order 26 takes 2^26 * 16 = 1,073,741,824
  // bytes, while order 27 would reach 2^31.
  if (order < 0 || order > kMaxFftOrder) {
    return ippStsFFTOrderErr;
  }
  return FlagValid(flag) ? ippStsNoErr : ippStsFFTFlagErr;
}

IppsFFTSpec_C_64fc* LaySetup(BufferLayout& layout) { return layout.Take<IppsFFTSpec_C_64fc>(); }

// Shared by GetSize and Transform; a change made for only one of them would make the reported size
// wrong.
fftw_complex* LayWork(BufferLayout& layout, int n) {
  return reinterpret_cast<fftw_complex*>(layout.Take<Ipp64fc>(static_cast<size_t>(n)));
}

// The plans run in place on the aligned work area of the caller's buffer:
// one measured plan per direction serves every placement and alignment of the
// caller's arrays, at the cost of one copy in and one (scaling) copy out, small
// against the transform.
IppStatus Transform(const Ipp64fc* src, Ipp64fc* dst, const IppsFFTSpec_C_64fc* setup, Ipp8u* buffer,
                    bool forward) {
  if (!src || !dst || !setup || !buffer) {
    return ippStsNullPtrErr;
  }
  if (setup->magic != IppsFFTSpec_C_64fc::kMagic) {
    return ippStsContextMatchErr;
  }
  const int n = setup->n;
  BufferLayout layout(buffer);
  fftw_complex* work = LayWork(layout, n);
  // The whole input is copied before dst is written, which is what lets dst equal src.
  std::memcpy(work, src, sizeof(Ipp64fc) * static_cast<size_t>(n));
  // FFTW requires the new arrays to match the plan's placement and alignment, so the work area is
  // passed as both input and output.
  fftw_execute_dft(forward ? setup->forward : setup->inverse, work, work);
  const double scale = forward ? setup->forwardScale : setup->inverseScale;
  // Treats the n complex values as 2n doubles, scaling real and imaginary parts alike. A scale of
  // 1 still has to pass here, as this is also the copy to dst.
  DSP::MulC_64f(work[0], scale, &dst[0].re, 2 * n);
  return ippStsNoErr;
}

}  // namespace

IppStatus ippsFFTGetSize_C_64fc(int order, int flag, IppHintAlgorithm, int* specSize,
                                int* specBufferSize, int* bufferSize) {
  if (!specSize || !specBufferSize || !bufferSize) {
    return ippStsNullPtrErr;
  }
  const IppStatus status = CheckOrderAndFlag(order, flag);
  if (status != ippStsNoErr) {
    return status;
  }
  BufferLayout setup;
  LaySetup(setup);
  BufferLayout work;
  // 1 << order is in range only because the order was checked above.
  LayWork(work, 1 << order);
  *specSize = static_cast<int>(setup.Bytes());
  *specBufferSize = 0;
  *bufferSize = static_cast<int>(work.Bytes());
  return ippStsNoErr;
}

IppStatus ippsFFTInit_C_64fc(IppsFFTSpec_C_64fc** fftSpec, int order, int flag, IppHintAlgorithm,
                             Ipp8u* setup, Ipp8u*) {
  if (!fftSpec || !setup) {
    return ippStsNullPtrErr;
  }
  const IppStatus status = CheckOrderAndFlag(order, flag);
  if (status != ippStsNoErr) {
    return status;
  }
  const int n = 1 << order;
  const fftw_plan forward = platform::ipp::SharedDoublePlan(n, FFTW_FORWARD);
  const fftw_plan inverse = platform::ipp::SharedDoublePlan(n, FFTW_BACKWARD);
  // Tested before the buffer is touched, so a failed Init leaves both it and *fftSpec as they
  // were.
  if (!forward || !inverse) {
    return ippStsMemAllocErr;
  }
  BufferLayout layout(setup);
  IppsFFTSpec_C_64fc* s = LaySetup(layout);
  s->n = n;
  // For order 3, n = 8: dividing the forward transform gives scales 0.125 and 1; the square-root
  // flag gives about 0.3536 both ways, whose product is again 1/8.
  s->forwardScale = flag == IPP_FFT_DIV_FWD_BY_N ? 1.0 / n : 1.0;
  s->inverseScale = flag == IPP_FFT_DIV_INV_BY_N ? 1.0 / n : 1.0;
  if (flag == IPP_FFT_DIV_BY_SQRTN) {
    s->forwardScale = s->inverseScale = 1.0 / std::sqrt(static_cast<double>(n));
  }
  s->forward = forward;
  s->inverse = inverse;
  // Set last, once the fields Transform relies on are filled in.
  s->magic = IppsFFTSpec_C_64fc::kMagic;
  *fftSpec = s;
  return ippStsNoErr;
}

IppStatus ippsFFTFwd_CToC_64fc(const Ipp64fc* src, Ipp64fc* dst, const IppsFFTSpec_C_64fc* setup,
                               Ipp8u* buffer) {
  return Transform(src, dst, setup, buffer, true);
}

IppStatus ippsFFTInv_CToC_64fc(const Ipp64fc* src, Ipp64fc* dst, const IppsFFTSpec_C_64fc* setup,
                               Ipp8u* buffer) {
  return Transform(src, dst, setup, buffer, false);
}
