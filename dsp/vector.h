#pragma once

// Aligned allocation and the owned, non-growing sample buffer DSP::Vector.

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "platform/assert/always_assert.h"

// Returns a block of `bytes` bytes aligned for the widest vector loads, or null
// when the allocator fails or `bytes` is not positive. Release with AlignedFree.
// Blocks of a megabyte or more are mapped on their own and go back to the
// system when freed.
void* AlignedMalloc(int64_t bytes);

// Releases a block from AlignedMalloc; null is allowed.
void AlignedFree(void* p);

namespace DSP {

// n 16-bit samples (not zeroed) from AlignedMalloc; null when it fails.
int16_t* Malloc_16s(int n);

// Releases a block from Malloc_16s or AlignedMalloc; null is allowed.
void Free(void* p);

// An owning buffer of `capacity` elements of T. Contents are never initialised
// and never preserved: resize drops the old contents. Misuse (a negative size,
// an index outside the buffer) stops the program with an assertion, because it
// is a programming error of the caller, never a run-time condition.
//
// Invariant: mem is null exactly when capacity is 0. A failed allocation leaves
// the vector empty, so the next element access stops instead of writing
// through a null pointer.
template <typename T>
class Vector {
  static_assert(std::is_trivially_copyable_v<T>,
                "elements are moved with memcpy and never constructed");

 public:
  Vector() = default;

  Vector(const Vector& other) { *this = other; }

  Vector& operator=(const Vector& other) {
    if (this == &other) {
      return *this;
    }
    resize(other.capacity);
    if (capacity > 0) {
      std::memcpy(mem, other.mem, static_cast<size_t>(capacity) * sizeof(T));
    }
    return *this;
  }

  ~Vector() { clear(); }

  // Replaces the contents with n uninitialised elements; n = 0 empties it.
  void resize(int64_t n) {
    if (n < 0) {
      ALWAYS_ASSERT("dsp_vector", false);
    }
    clear();
    if (n == 0 || n > INT64_MAX / static_cast<int64_t>(sizeof(T))) {
      return;  // an impossible size is a failed allocation: stay empty
    }
    mem = static_cast<T*>(AlignedMalloc(n * static_cast<int64_t>(sizeof(T))));
    capacity = mem ? n : 0;
  }

  void clear() {
    if (mem) {
      ALWAYS_ASSERT("dsp_vector", capacity > 0);
      AlignedFree(mem);
      mem = nullptr;
      capacity = 0;
    }
  }

  // A negative index is refused as well as one past the end: either would
  // reach memory outside the block.
  T& operator[](int64_t pos) {
    ALWAYS_ASSERT("dsp_vector", pos >= 0);
    ALWAYS_ASSERT("dsp_vector", mem && pos < capacity);
    return mem[pos];
  }
  const T& operator[](int64_t pos) const { return const_cast<Vector&>(*this)[pos]; }

  T* mem = nullptr;
  int64_t capacity = 0;
};

}  // namespace DSP
