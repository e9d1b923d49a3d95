#include "dsp/filter_iir.h"

#include <cstddef>

#include "dsp/filter_iir_design.h"

namespace DSP {

namespace detail {
namespace {

// A section of order N over a block, its taps and state in locals that the
// compiler keeps in registers: through the members, every store of a sample
// or of the state would make the next sample load them again.
template <size_t N>
void FilterOrder(const double* taps, const double* feedback, double* state, const double* in, double* out,
                 int len) {
  double b[N + 1];
  double a[N + 1];
  double z[N + 1];
  for (size_t k = 0; k <= N; ++k) {
    b[k] = taps[k];
    a[k] = feedback[k];
    z[k] = state[k];
  }
  for (int i = 0; i < len; ++i) {
    const double x = in[i];
    const double y = b[0] * x + z[0];
    for (size_t k = 1; k <= N; ++k) {
      z[k - 1] = b[k] * x - a[k] * y + z[k];
    }
    out[i] = y;
  }
  for (size_t k = 0; k < N; ++k) {
    state[k] = z[k];
  }
}

}  // namespace

IirSection::IirSection(const double* b, const double* a, int order)
    : b_(b, b + order + 1), a_(a, a + order + 1), state_(static_cast<size_t>(order) + 1, 0.0) {
  const double a0 = a[0];
  for (double& v : b_) {
    v /= a0;
  }
  for (double& v : a_) {
    v /= a0;
  }
}

double IirSection::Step(double x) {
  // state_[k] holds the part of output n + k already known at sample n.
  const size_t order = b_.size() - 1;
  const double y = b_[0] * x + state_[0];
  for (size_t k = 1; k <= order; ++k) {
    state_[k - 1] = b_[k] * x - a_[k] * y + state_[k];
  }
  return y;
}

void IirSection::Filter(const double* in, double* out, int len) {
  // The designs here are of order 1 and 2, the callers' own of order 3.
  const double* b = b_.data();
  const double* a = a_.data();
  double* z = state_.data();
  switch (b_.size() - 1) {
    case 1: FilterOrder<1>(b, a, z, in, out, len); return;
    case 2: FilterOrder<2>(b, a, z, in, out, len); return;
    case 3: FilterOrder<3>(b, a, z, in, out, len); return;
    case 4: FilterOrder<4>(b, a, z, in, out, len); return;
    default: break;
  }
  for (int i = 0; i < len; ++i) {
    out[i] = Step(in[i]);
  }
}

double IirCascade::Step(double x) {
  for (IirSection& section : sections_) {
    x = section.Step(x);
  }
  return x;
}

}  // namespace detail

void IIR_32f::SetTaps(double cutoff, double, int order, FilterType type, IIRFilterType) {
  SetTaps(cutoff, 0.0, order, type);
}

void IIR_32f::SetTaps(double cutoff, double, int order, FilterType type) {
  std::vector<detail::IirSection> sections;
  for (const auto& c : detail::DesignButterworth(cutoff, order, type == Highpass)) {
    sections.emplace_back(c.b.data(), c.a.data(), static_cast<int>(c.b.size()) - 1);
  }
  cascade_.Set(std::move(sections));
}

void IIR_32f::Filter(float* in, float* out, int len) { cascade_.Filter(in, out, len); }

void IIR_32f::Filter_I(float* buf, int len) { cascade_.Filter(buf, buf, len); }

IIR_64f::IIR_64f(int order, const double* taps) {
  if (taps && order >= 0 && taps[order + 1] != 0.0) {
    std::vector<detail::IirSection> sections;
    sections.emplace_back(taps, taps + order + 1, order);
    cascade_.Set(std::move(sections));
  }
}

void IIR_64f::Filter(double* in, double* out, int len) { cascade_.Filter(in, out, len); }

void IIR_64f::Filter_I(double* buf, int len) { cascade_.Filter(buf, buf, len); }

}  // namespace DSP
