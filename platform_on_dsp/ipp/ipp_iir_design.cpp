#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "platform_on_dsp/ipp/ipp_iir.h"

namespace {

using Complex = std::complex<double>;

// Left-half-plane poles of the order-N analog low-pass prototype with its
// cut-off at 1 rad/s, and the prototype's gain at zero frequency.
struct Prototype {
  std::vector<Complex> poles;
  double dcGain = 1.0;
};

Prototype Butterworth(int order) {
  Prototype p;
  for (int k = 1; k <= order; ++k) {
    const double theta = std::numbers::pi * (2 * k - 1) / (2.0 * order);
    p.poles.emplace_back(-std::sin(theta), std::cos(theta));
  }
  return p;
}

Prototype ChebyshevI(int order, double rippleDb) {
  const double epsilon = std::sqrt(std::pow(10.0, rippleDb / 10.0) - 1.0);
  const double v = std::asinh(1.0 / epsilon) / order;
  Prototype p;
  for (int k = 1; k <= order; ++k) {
    const double theta = std::numbers::pi * (2 * k - 1) / (2.0 * order);
    p.poles.emplace_back(-std::sinh(v) * std::sin(theta), std::cosh(v) * std::cos(theta));
  }
  // An even order starts at the ripple band's lower edge.
  p.dcGain = order % 2 == 0 ? 1.0 / std::sqrt(1.0 + epsilon * epsilon) : 1.0;
  return p;
}

// Coefficients of prod (1 - root z^-1), real since the roots come in
// conjugate pairs.
std::vector<double> PolynomialFromRoots(const std::vector<Complex>& roots) {
  std::vector<Complex> c(roots.size() + 1, Complex(0.0));
  c[0] = 1.0;
  for (size_t r = 0; r < roots.size(); ++r) {
    for (size_t k = r + 1; k > 0; --k) {
      c[k] -= roots[r] * c[k - 1];
    }
  }
  std::vector<double> real(c.size());
  for (size_t k = 0; k < c.size(); ++k) {
    real[k] = c[k].real();
  }
  return real;
}

// Value of sum c[k] z^-k at z = +1 or -1.
double ValueAt(const std::vector<double>& c, double z) {
  double sum = 0.0;
  double power = 1.0;
  for (double value : c) {
    sum += value * power;
    power /= z;
  }
  return sum;
}

IppStatus Design(double rFreq, double ripple, int order, double* taps, IppsIIRFilterType type,
                 bool highpass) {
  if (!taps) {
    return ippStsNullPtrErr;
  }
  if (!(rFreq > 0.0 && rFreq < 0.5)) {
    return ippStsFilterFrequencyErr;
  }
  if (order < 1 || order > kMaxIirOrder) {
    return ippStsIIROrderErr;
  }
  if (type != ippButterworth && !(type == ippChebyshev1 && ripple > 0.0)) {
    return ippStsBadArgErr;
  }
  const Prototype prototype =
      type == ippButterworth ? Butterworth(order) : ChebyshevI(order, ripple);
  // Bilinear transform s = 2 (z - 1) / (z + 1) with the cut-off prewarped.
  const double warped = 2.0 * std::tan(std::numbers::pi * rFreq);
  std::vector<Complex> poles;
  for (const Complex& p : prototype.poles) {
    const Complex s = highpass ? warped / p : warped * p;
    poles.push_back((2.0 + s) / (2.0 - s));
  }
  // The prototype's zeros at infinity map to z = -1 (low-pass) or, after the
  // high-pass substitution, to z = +1.
  const std::vector<Complex> zeros(static_cast<size_t>(order), Complex(highpass ? 1.0 : -1.0));
  std::vector<double> b = PolynomialFromRoots(zeros);
  const std::vector<double> a = PolynomialFromRoots(poles);
  // Scale to the prototype's gain where the pass band starts: z = 1 for the
  // low-pass, z = -1 (half the sample rate) for the high-pass.
  const double z = highpass ? -1.0 : 1.0;
  const double gain = prototype.dcGain * ValueAt(a, z) / ValueAt(b, z);
  for (int k = 0; k <= order; ++k) {
    taps[k] = b[static_cast<size_t>(k)] * gain;
    taps[order + 1 + k] = a[static_cast<size_t>(k)];
  }
  return ippStsNoErr;
}

}  // namespace

IppStatus ippsIIRGenLowpass_64f(Ipp64f rFreq, Ipp64f ripple, int order, Ipp64f* taps,
                                IppsIIRFilterType filterType) {
  return Design(rFreq, ripple, order, taps, filterType, false);
}

IppStatus ippsIIRGenHighpass_64f(Ipp64f rFreq, Ipp64f ripple, int order, Ipp64f* taps,
                                 IppsIIRFilterType filterType) {
  return Design(rFreq, ripple, order, taps, filterType, true);
}
