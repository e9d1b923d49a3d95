#pragma once

// Lays out a state record and its arrays inside one caller-supplied byte
// buffer, the way the IPP-style Init calls place their state: the record holds
// only pointers into the buffer, so freeing the buffer frees everything and no
// destructor has to run. The same layout code sizes the buffer (GetSize calls)
// and fills it (Init calls), so the two cannot disagree.

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

namespace platform::ipp {

// Every piece starts on this boundary, which FFTW's aligned plans need.
constexpr size_t kPieceAlignment = 64;

class BufferLayout {
 public:
  // Sizing only: Take returns null and counts.
  BufferLayout() = default;
  // Fills `base`, which holds at least Bytes() of a sizing pass; the buffer
  // itself need not be aligned.
  explicit BufferLayout(void* base) : base_(static_cast<unsigned char*>(base)) {
    if (base_) {
      const auto address = reinterpret_cast<uintptr_t>(base_);
      skip_ = (kPieceAlignment - address % kPieceAlignment) % kPieceAlignment;
    }
  }

  // Room for count values of T (trivially destructible: nothing ever destroys
  // them), value-initialised when filling.
  template <typename T>
  T* Take(size_t count = 1) {
    static_assert(std::is_trivially_destructible_v<T>, "freeing the buffer must free the piece");
    const size_t offset = used_;
    used_ += (count * sizeof(T) + kPieceAlignment - 1) / kPieceAlignment * kPieceAlignment;
    if (!base_) {
      return nullptr;
    }
    T* piece = reinterpret_cast<T*>(base_ + skip_ + offset);
    for (size_t i = 0; i < count; ++i) {
      new (piece + i) T{};
    }
    return piece;
  }

  // The buffer size that holds what was taken, with room to align its start.
  size_t Bytes() const { return used_ + kPieceAlignment - 1; }

 private:
  unsigned char* base_ = nullptr;
  size_t skip_ = 0;
  size_t used_ = 0;
};

}  // namespace platform::ipp
