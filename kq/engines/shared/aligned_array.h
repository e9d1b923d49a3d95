#pragma once

// An owned array of aligned IPP memory (ippsMalloc), the form every buffer of
// the kq engines takes: allocated once when an object is built, never on a
// per-block path. Allocation failures throw vt_exception (it leaves the
// library only through the export boundary, which turns it into a status).

#include <utility>

#include "kq/core/support/vt_exception.h"
#include "platform_on_dsp/ipp/ipp_memory.h"

namespace kq {

template <typename T>
class AlignedArray {
 public:
  AlignedArray() = default;

  // n elements, not initialised; 0 gives an empty array. Throws for a
  // negative n and when the memory cannot be had.
  explicit AlignedArray(int n) : size_(n) {
    if (n < 0) {
      throw vt_exception("Invalid smart_array length in malloc()");
    }
    if (n > 0) {
      data_ = static_cast<T*>(ippMalloc(CheckedBytes(n)));
      if (!data_) {
        throw vt_exception("Smart Pointer Malloc Error");
      }
    }
  }

  ~AlignedArray() { ippFree(data_); }

  AlignedArray(AlignedArray&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  AlignedArray& operator=(AlignedArray&& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    return *this;
  }
  AlignedArray(const AlignedArray&) = delete;
  AlignedArray& operator=(const AlignedArray&) = delete;

  T* get() const { return data_; }
  T& operator[](int i) const { return data_[i]; }
  int size() const { return size_; }

 private:
  // ippMalloc counts bytes in an int.
  static int CheckedBytes(int n) {
    if (static_cast<long long>(n) * static_cast<long long>(sizeof(T)) > 0x7fffffffLL) {
      throw vt_exception("Smart Pointer Malloc Error");
    }
    return n * static_cast<int>(sizeof(T));
  }

  T* data_ = nullptr;
  int size_ = 0;
};

}  // namespace kq
