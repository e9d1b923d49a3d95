/*
 * Hands out aligned blocks by element count; both free functions release through the same
 * AlignedFree.
 */
#include "dsp/vector.h"
#include "platform_on_dsp/ipp/ipp_memory.h"

namespace {

template <typename T>
T* AllocateElements(int len) {
  if (len < 1) {
    return nullptr;
  }
  // Widened to 64 bits before multiplying, as a large count of 16-byte elements would overflow
  // int.
  return static_cast<T*>(AlignedMalloc(int64_t{len} * static_cast<int64_t>(sizeof(T))));
}

}  // namespace

void* ippMalloc(int bytes) { return AllocateElements<Ipp8u>(bytes); }
void ippFree(void* p) { AlignedFree(p); }

Ipp8u* ippsMalloc_8u(int len) { return AllocateElements<Ipp8u>(len); }
Ipp64f* ippsMalloc_64f(int len) { return AllocateElements<Ipp64f>(len); }
Ipp64fc* ippsMalloc_64fc(int len) { return AllocateElements<Ipp64fc>(len); }
void ippsFree(void* p) { AlignedFree(p); }

IppStatus ippInit() { return ippStsNoErr; }
