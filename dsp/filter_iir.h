#pragma once

// IIR filter objects. Each keeps its state across blocks, so a stream filtered
// in blocks of any sizes gives the same output as the whole stream at once.
// State and arithmetic are in double in both classes. Setting taps allocates;
// filtering allocates nothing. One thread at a time per object. Without taps
// (never set, or a design outside its range) a filter passes its input
// through unchanged. A null pointer or a length below 1 does nothing.

#include <cstddef>
#include <type_traits>
#include <utility>
#include <vector>

#include "dsp/types.h"

namespace DSP {

namespace detail {

// Transposed direct form II of one section of any order.
class IirSection {
 public:
  // b and a hold order + 1 values each; both are divided by a[0].
  IirSection(const double* b, const double* a, int order);
  double Step(double x);
  // Step over a block; out may equal in.
  void Filter(const double* in, double* out, int len);

 private:
  std::vector<double> b_;
  std::vector<double> a_;
  std::vector<double> state_;
};

// A cascade of sections; empty is the identity.
class IirCascade {
 public:
  void Set(std::vector<IirSection> sections) { sections_ = std::move(sections); }
  bool Empty() const { return sections_.empty(); }
  double Step(double x);

  template <typename T>
  void Filter(const T* in, T* out, int len) {
    if (!in || !out || len < 1) {
      return;
    }
    if constexpr (std::is_same_v<T, double>) {
      // Section after section over the whole block: in double the values
      // between the sections are those that a sample carries through the
      // cascade, and each section keeps its state in locals for the block.
      if (!sections_.empty()) {
        sections_.front().Filter(in, out, len);
        for (size_t k = 1; k < sections_.size(); ++k) {
          sections_[k].Filter(out, out, len);
        }
        return;
      }
    }
    for (int i = 0; i < len; ++i) {
      out[i] = static_cast<T>(Step(in[i]));
    }
  }

 private:
  std::vector<IirSection> sections_;
};

}  // namespace detail

// Real single-precision IIR filter designed by SetTaps.
class IIR_32f {
 public:
  // Callers pass 0 (low-pass) and 1 (high-pass).
  enum FilterType : int { Lowpass = 0, Highpass = 1 };

  IIR_32f() = default;

  // A Butterworth low-pass or high-pass (by type) of the given order with its
  // -3 dB point at cutoff cycles per sample (0 < cutoff < 0.5), replacing the
  // filter and clearing its state. The ripple and the IIR kind are accepted
  // for the callers' sake and do not change the design: every design here is
  // Butterworth. An order below 1 or a cutoff outside the range leaves a
  // pass-through.
  void SetTaps(double cutoff, double ripple, int order, FilterType type, IIRFilterType kind);
  void SetTaps(double cutoff, double ripple, int order, FilterType type);

  // out may equal in.
  void Filter(float* in, float* out, int len);
  void Filter_I(float* buf, int len);

 private:
  detail::IirCascade cascade_;
};

// Real double-precision IIR filter with given coefficients.
class IIR_64f {
 public:
  IIR_64f() = default;
  // taps: order + 1 numerator values, then order + 1 denominator values
  // (divided by the first denominator value, which must not be 0).
  IIR_64f(int order, const double* taps);

  // out may equal in.
  void Filter(double* in, double* out, int len);
  void Filter_I(double* buf, int len);

 private:
  detail::IirCascade cascade_;
};

}  // namespace DSP
