#include "dsp/window.h"

#include <cmath>
#include <numbers>

#include "dsp/arithmetic.h"
#include "dsp/statistics.h"
#include "dsp/vector.h"
#include "platform/assert/always_assert.h"

namespace DSP {
namespace {

constexpr double kPi = std::numbers::pi;

// Fills w[i] = value(i) for i < n, guarding as every generator does.
template <typename T, typename ValueAt>
void Generate(T* w, int n, ValueAt value) {
  if (!w || n < 1) {
    return;
  }
  for (int i = 0; i < n; ++i) {
    w[i] = static_cast<T>(value(i));
  }
}

// Cosine-sum windows a0 − a1 c1 + a2 c2 − ..., where ck = cosine(2k·t) and
// t = πi/D. Flat top and Nuttall take their cosines in single precision (the
// argument narrowed to float): their published values depend on it.
template <size_t Terms, typename Cosine>
void CosineSum(double* w, int n, const double (&a)[Terms], Cosine cosine) {
  const double d = n - 1;
  Generate(w, n, [&](int i) {
    const double t = kPi * i / d;
    double sum = a[0];
    double sign = -1.0;
    for (size_t k = 1; k < Terms; ++k, sign = -sign) {
      sum += sign * a[k] * cosine(2.0 * static_cast<double>(k) * t);
    }
    return sum;
  });
}

constexpr auto kDoubleCosine = [](double x) { return std::cos(x); };
constexpr auto kSingleCosine = [](double x) {
  return static_cast<double>(std::cos(static_cast<float>(x)));
};

// Runs the double-precision builder into a temporary and narrows each value
// into w. n below 1 stops at the temporary's checks (resize, element access),
// before the type is looked at.
template <typename Out, typename Narrow>
void BuildThroughDouble(SpectrumWindowType type, Out* w, int n, Narrow narrow) {
  Vector<double> window;
  window.resize(n);
  BuildWindowFunction(type, &window[0], n);
  if (w) {
    for (int i = 0; i < n; ++i) {
      w[i] = narrow(window.mem[i]);
    }
  }
}

}  // namespace

void GetRectWindow(double* w, int n) {
  Generate(w, n, [](int) { return 1.0; });
}

void GetHammingWindow(double* w, int n) { CosineSum(w, n, {0.54, 0.46}, kDoubleCosine); }

void GetBlackmanWindow(double* w, int n) {
  CosineSum(w, n, {0.42659, 0.49656, 0.076849}, kDoubleCosine);
}

void GetHannWindow(double* w, int n) { CosineSum(w, n, {0.5, 0.5}, kDoubleCosine); }

void GetHannWindow(float* w, int n) {
  Generate(w, n, [n](int i) { return 0.5 * (1.0 - std::cos(2.0 * kPi * (i + 0.5) / n)); });
}

void GetFlatTopWindow(double* w, int n) {
  CosineSum(w, n, {1.0, 1.93, 1.29, 0.388, 0.028}, kSingleCosine);
}

void GetNutallWindow(double* w, int n) {
  CosineSum(w, n, {0.355768, 0.487396, 0.144232, 0.012604}, kSingleCosine);
}

void GetGaussian6dBWindow(double* w, double sigma, int n) {
  if (!w || n < 1) {
    return;
  }
  const double centre = (n - 1) / 2.0;
  const double width = 2.0 * n * sigma;
  const auto g = [&](int k) {
    const double x = (k - centre) / width;
    return std::exp(-x * x);
  };
  // The confined-Gaussian correction subtracts the two neighbouring copies of
  // the Gaussian, scaled so that the window's ends approach zero. Its reference
  // points −½, n − ½ and −½ − n are taken at the integers 0, n − 1 and −n.
  const double edge = g(0) / (g(n - 1) + g(-n));
  Generate(w, n, [&](int i) { return g(i) - edge * (g(i + n) + g(i - n)); });
}

void BuildWindowFunction(SpectrumWindowType type, double* w, int n) {
  switch (type) {
    case SpectrumWinFlatTop:
      return GetFlatTopWindow(w, n);
    case SpectrumWinNuttall:
      return GetNutallWindow(w, n);
    case SpectrumWinBlackman:
      return GetBlackmanWindow(w, n);
    case SpectrumWinHamming:
      return GetHammingWindow(w, n);
    case SpectrumWinGaussian6dB:
      return GetGaussian6dBWindow(w, 0.1, n);
    case SpectrumWinRect:
      return GetRectWindow(w, n);
  }
  ALWAYS_ASSERT("dsp", false);
}

void BuildWindowFunction(SpectrumWindowType type, float* w, int n) {
  BuildThroughDouble(type, w, n, [](double v) { return static_cast<float>(v); });
}

void BuildWindowFunction(SpectrumWindowType type, Cplx32f* w, int n) {
  BuildThroughDouble(type, w, n, [](double v) { return Cplx32f{static_cast<float>(v), 0.0f}; });
}

void BuildWindowFunction(SpectrumWindowType type, Cplx64f* w, int n) {
  BuildThroughDouble(type, w, n, [](double v) { return Cplx64f{v, 0.0}; });
}

double GetWindowBandwidth(SpectrumWindowType type) {
  switch (type) {
    case SpectrumWinFlatTop:
      return 3.7702;
    case SpectrumWinNuttall:
      return 2.0212;
    case SpectrumWinBlackman:
      return 1.73;
    case SpectrumWinHamming:
      return 1.3628;
    case SpectrumWinGaussian6dB:
      return 2.65;
    case SpectrumWinRect:
      return 1.0;
  }
  ALWAYS_ASSERT("dsp", false);
}

void NormalizeWindow(float* w, int n) {
  float sum = 0.0f;
  Sum_32f(w, n, &sum);
  MulC_32f_I(static_cast<float>(n) / sum, w, n);
}

void NormalizeWindow(double* w, int n) {
  double sum = 0.0;
  Sum_64f(w, n, &sum);
  MulC_64f(w, n / sum, w, n);
}

void NormalizeWindow(Cplx32f* w, int n) {
  if (!w || n < 1) {
    return;
  }
  Cplx32f sum{};
  Sum_32fc(w, n, &sum);
  const float scale = static_cast<float>(n) / sum.re;
  for (int i = 0; i < n; ++i) {
    w[i].re *= scale;
  }
}

void NormalizeToPeak(float peak, float* buf, int n) {
  ALWAYS_ASSERT("dsp", buf);
  float largest = 0.0f;
  Max_32f(buf, n, &largest);
  MulC_32f_I(peak / largest, buf, n);
}

void WinBlackmanStd_64f_I(double* buf, int n) {
  Vector<double> window;
  window.resize(n);
  GetBlackmanWindow(&window[0], n);
  Mul_64f(window.mem, buf, buf, n);
}

}  // namespace DSP
