/*
 * Overlays two repeating client patterns on sample blocks. Setters and Impair share one mutex held
 * for the whole call, so a block sees the same pair of patterns from start to end. Each pattern
 * keeps its own position, so patterns of different lengths cycle independently.
 */
#include "qra/core/device/impairments.h"

#include <algorithm>

namespace qra {
namespace {

// Works in runs that end at the block's or the pattern's end. With 3 values, position 2 and n = 5
// the runs are 1, 3 and 1, leaving position 1. Position must be below the pattern size on entry,
// which Set ensures.
template <typename Op>
void Walk(std::vector<Cplx32f>& values, int& pos, Cplx32f* buf, int n, Op op) {
  if (values.empty()) return;
  const int size = static_cast<int>(values.size());
  int p = pos;
  for (int done = 0; done < n;) {
    const int c = std::min(n - done, size - p);
    for (int k = 0; k < c; ++k) buf[done + k] = op(buf[done + k], values[static_cast<size_t>(p + k)]);
    p += c;
    if (p == size) p = 0;
    done += c;
  }
  pos = p;
}

}  // namespace

void Impairments::Clear() {
  std::lock_guard lock(mutex_);
  // Resets the stored positions as well as the values.
  mul_ = {};
  add_ = {};
}

void Impairments::Set(Pattern& pattern, const Cplx32f* v, int n) {
  pattern.values.assign(v, v + n);
  if (pattern.pos >= n) pattern.pos = 0;
}

void Impairments::SetMul(const Cplx32f* v, int n) {
  if (v == nullptr || n < 1) return;
  std::lock_guard lock(mutex_);
  Set(mul_, v, n);
}

void Impairments::SetAdd(const Cplx32f* v, int n) {
  if (v == nullptr || n < 1) return;
  std::lock_guard lock(mutex_);
  Set(add_, v, n);
}

void Impairments::Impair(Cplx32f* buf, int n) {
  if (buf == nullptr || n < 1) return;
  std::lock_guard lock(mutex_);
  Walk(mul_.values, mul_.pos, buf, n, [](Cplx32f s, Cplx32f m) {
    return Cplx32f{s.re * m.re - s.im * m.im, s.re * m.im + s.im * m.re};
  });
  Walk(add_.values, add_.pos, buf, n,
       [](Cplx32f s, Cplx32f a) { return Cplx32f{s.re + a.re, s.im + a.im}; });
}

}  // namespace qra
