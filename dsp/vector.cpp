#include "dsp/vector.h"

#include <cstdlib>

namespace {

// One cache line: every vector width up to 512 bits loads aligned from the
// start of a block, and two buffers never share a line.
constexpr size_t kBlockAlignment = 64;

}  // namespace

void* AlignedMalloc(int64_t bytes) {
  if (bytes <= 0) {
    return nullptr;
  }
  void* p = nullptr;
  if (posix_memalign(&p, kBlockAlignment, static_cast<size_t>(bytes)) != 0) {
    return nullptr;
  }
  return p;
}

void AlignedFree(void* p) { std::free(p); }

namespace DSP {

int16_t* Malloc_16s(int n) {
  return static_cast<int16_t*>(AlignedMalloc(static_cast<int64_t>(n) * 2));
}

void Free(void* p) { AlignedFree(p); }

}  // namespace DSP
