#pragma once

// Maps the pages of a freshly allocated buffer now, by writing one byte a
// page, so that a stream's first pass through it does not take a page fault
// every 4 KiB on its data path. For storage whose contents are unspecified
// until the stream writes them: the bytes written read zero. One store a
// page, rather than clearing the whole buffer, also keeps a sanitizer's
// shadow of it untouched.
//
// The whole 2 MiB extents inside the buffer are first offered to the kernel
// as transparent huge pages: a ring of tens of megabytes then takes a few
// dozen faults instead of thousands, and its stream fewer TLB misses. Where
// huge pages are off the advice is ignored and the pages map as before.
// The advice stays with the address range: where the C library later hands
// the freed range out again in smaller blocks (its heap, not a mapping of
// its own), those too may map as huge pages, which costs memory, not
// correctness. A refused advice leaves errno as the caller had it.

#include <sys/mman.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace instrument {

inline void TouchPages(void* bytes, std::size_t count) {
  constexpr std::size_t kPageBytes = 4096;
  constexpr std::uintptr_t kHugePageBytes = std::uintptr_t{2} << 20;
  auto* p = static_cast<unsigned char*>(bytes);
  const auto begin = reinterpret_cast<std::uintptr_t>(p);
  const std::uintptr_t firstHuge = (begin + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
  const std::uintptr_t endHuge = (begin + count) & ~(kHugePageBytes - 1);
  if (endHuge > firstHuge) {
    const int callerErrno = errno;
    madvise(reinterpret_cast<void*>(firstHuge), endHuge - firstHuge, MADV_HUGEPAGE);
    errno = callerErrno;
  }
  for (std::size_t at = 0; at < count; at += kPageBytes) p[at] = 0;
}

}  // namespace instrument
