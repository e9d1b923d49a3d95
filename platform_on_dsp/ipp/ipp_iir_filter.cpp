/*
 * Runs a single-precision IIR filter with its arithmetic in double. One layout routine serves both
 * sizing and Init, so the record and its three arrays fit the size reported. Init divides the taps
 * by a0, and each run call feeds samples one by one through Step, whose delay values stay in the
 * record for the next block.
 */
#include "platform_on_dsp/ipp/buffer_layout.h"
#include "platform_on_dsp/ipp/ipp_iir.h"

using platform::ipp::BufferLayout;

// Transposed direct form II in double: the state is `order` values, and a
// low cut-off (the audio high-pass sits at a few ten-thousandths of the rate)
// keeps its precision.
struct IppsIIRState_32f {
  int order;
  double* b;  // order + 1, divided by a0
  double* a;  // order + 1, divided by a0
  double* z;  // order

  // The output comes first, from z[0]; the delays then move down in ascending k, since z[k - 1]
  // needs the old z[k]. Order 1 with b = {0.5, 0.5}, a = {1, 0} and z[0] = 0: input 1 gives 0.5
  // and leaves z[0] = 0.5, so a following 0 also gives 0.5.
  double Step(double x) {
    const double y = b[0] * x + z[0];
    for (int k = 1; k < order; ++k) {
      z[k - 1] = b[k] * x - a[k] * y + z[k];
    }
    z[order - 1] = b[order] * x - a[order] * y;
    return y;
  }
};

namespace {

IppsIIRState_32f* Lay(BufferLayout& layout, int order) {
  IppsIIRState_32f* s = layout.Take<IppsIIRState_32f>();
  double* b = layout.Take<double>(static_cast<size_t>(order) + 1);
  double* a = layout.Take<double>(static_cast<size_t>(order) + 1);
  double* z = layout.Take<double>(static_cast<size_t>(order));
  // While only sizing there is no record to fill in.
  if (s) {
    *s = {order, b, a, z};
  }
  return s;
}

}  // namespace

IppStatus ippsIIRGetStateSize_32f(int order, int* bufferSize) {
  if (!bufferSize) {
    return ippStsNullPtrErr;
  }
  if (order < 1 || order > kMaxIirOrder) {
    return ippStsIIROrderErr;
  }
  BufferLayout sizing;
  Lay(sizing, order);
  *bufferSize = static_cast<int>(sizing.Bytes());
  return ippStsNoErr;
}

IppStatus ippsIIRInit_32f(IppsIIRState_32f** state, const Ipp32f* taps, int order,
                          const Ipp32f* dlyLine, Ipp8u* buffer) {
  if (!state || !taps || !buffer) {
    return ippStsNullPtrErr;
  }
  if (order < 1 || order > kMaxIirOrder) {
    return ippStsIIROrderErr;
  }
  if (taps[order + 1] == 0.0f) {
    return ippStsDivByZeroErr;
  }
  for (int k = 0; dlyLine && k < order; ++k) {
    if (dlyLine[k] != 0.0f) {
      return ippStsBadArgErr;
    }
  }
  BufferLayout layout(buffer);
  IppsIIRState_32f* s = Lay(layout, order);
  // Held in double so the quotients keep double precision. Taps {1, 1, 2, 1} of order 1 have a0 =
  // taps[2] = 2, giving b = {0.5, 0.5} and a = {1, 0.5}; Step never reads a[0].
  const double a0 = taps[order + 1];
  for (int k = 0; k <= order; ++k) {
    s->b[k] = taps[k] / a0;
    s->a[k] = taps[order + 1 + k] / a0;
  }
  *state = s;
  return ippStsNoErr;
}

IppStatus ippsIIR_32f(const Ipp32f* src, Ipp32f* dst, int len, IppsIIRState_32f* state) {
  if (!src || !dst || !state) {
    return ippStsNullPtrErr;
  }
  if (len < 1) {
    return ippStsSizeErr;
  }
  for (int i = 0; i < len; ++i) {
    // src[i] is read before dst[i] is written, so filtering in place works.
    dst[i] = static_cast<Ipp32f>(state->Step(src[i]));
  }
  return ippStsNoErr;
}

IppStatus ippsIIR_32f_I(Ipp32f* srcDst, int len, IppsIIRState_32f* state) {
  return ippsIIR_32f(srcDst, srcDst, len, state);
}
