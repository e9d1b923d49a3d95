#pragma once

// Maps the pages of a freshly allocated buffer now, by writing one byte a
// page, so that a stream's first pass through it does not take a page fault
// every 4 KiB on its data path. For storage whose contents are unspecified
// until the stream writes them: the bytes written read zero. One store a
// page, rather than clearing the whole buffer, also keeps a sanitizer's
// shadow of it untouched.

#include <cstddef>

inline void TouchPages(void* bytes, std::size_t count) {
  constexpr std::size_t kPageBytes = 4096;
  auto* p = static_cast<unsigned char*>(bytes);
  for (std::size_t at = 0; at < count; at += kPageBytes) p[at] = 0;
}
