#pragma once

// ZeroedArray: an engine's fixed-size buffer of trivial values (sample rows,
// traces), all zero when allocated. Value-initialising new zeroes the whole
// buffer in one memset: a vector's assign or resize stores element by
// element where the compiler does not turn the loop into a memset, and an
// engine's rows run to megabytes. The size never changes; a new size is a
// new array.

#include <cstddef>
#include <memory>
#include <type_traits>

namespace wz {

template <typename T>
class ZeroedArray {
  static_assert(std::is_trivial_v<T>, "value-initialising a trivial array is one memset");

 public:
  ZeroedArray() = default;
  // Throws std::bad_alloc when memory runs out.
  explicit ZeroedArray(size_t size) : data_(std::make_unique<T[]>(size)), size_(size) {}

  T* data() { return data_.get(); }
  const T* data() const { return data_.get(); }
  size_t size() const { return size_; }
  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }

 private:
  std::unique_ptr<T[]> data_;
  size_t size_ = 0;
};

}  // namespace wz
