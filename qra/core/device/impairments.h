#pragma once

// Client impairments applied to every output block before it becomes sample
// words: a cyclic multiply, then a cyclic add, each pattern continuing across
// blocks where the previous block stopped.
//
// Thread-safe: client threads replace the patterns while the transmit thread
// applies them (a continuous wave keeps running while the client changes
// them), so each pattern is swapped in whole under a mutex and never resized
// under the reader. A new pattern shorter than the stored position starts
// from its beginning.

#include <mutex>
#include <vector>

#include "dsp/types.h"

namespace qra {

class Impairments {
 public:
  void Clear();
  // Nothing for a null pattern or n < 1.
  void SetMul(const Cplx32f* v, int n);
  void SetAdd(const Cplx32f* v, int n);
  // Nothing for a null buffer or n < 1.
  void Impair(Cplx32f* buf, int n);

 private:
  struct Pattern {
    std::vector<Cplx32f> values;
    int pos = 0;
  };
  static void Set(Pattern& pattern, const Cplx32f* v, int n);

  std::mutex mutex_;
  Pattern mul_;  // guarded by mutex_
  Pattern add_;  // guarded by mutex_
};

}  // namespace qra
