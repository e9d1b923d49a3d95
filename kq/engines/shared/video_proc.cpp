/*
 * Binds the shared video processor to double-precision vector primitives, mostly in place, and
 * compiles it once here.
 */
#include "kq/engines/shared/video_proc.h"

#include "platform_on_dsp/ipp/ipp.h"

namespace kq {

void VideoPrecision64::Conj(Ipp64fc* data, int n) { ippsConj_64fc(data, data, n); }
void VideoPrecision64::Copy(const double* src, double* dst, int n) { ippsCopy_64f(src, dst, n); }
void VideoPrecision64::Add(const double* src, double* srcDst, int n) { ippsAdd_64f_I(src, srcDst, n); }
// IPP subtracts its first operand from its second, so dst = b - a: a = 2 and b = 5 give 3.
void VideoPrecision64::Sub(const double* a, const double* b, double* dst, int n) { ippsSub_64f(a, b, dst, n); }
void VideoPrecision64::Scale(double factor, double* srcDst, int n) { ippsMulC_64f_I(factor, srcDst, n); }
void VideoPrecision64::Min(const double* src, double* srcDst, int n) { ippsMinEvery_64f_I(src, srcDst, n); }
void VideoPrecision64::Max(const double* src, double* srcDst, int n) { ippsMaxEvery_64f_I(src, srcDst, n); }
void VideoPrecision64::Zero(double* dst, int n) { ippsZero_64f(dst, n); }
// Natural logarithm; kTenLog10OfE turns it into dB, as 100 gives 4.605 and then 20 dB.
void VideoPrecision64::Ln(double* srcDst, int n) { ippsLn_64f_I(srcDst, n); }

// Pairs with the header's extern template, which stops other sources from instantiating the class
// themselves.
template class BasicVideoProc<VideoPrecision64>;

}  // namespace kq
