#pragma once

// The bytes a test process holds in heap allocations at the moment, for
// tests that check what a configuration keeps allocated. Under the
// sanitizers, their own allocator's count (the C library's statistics do not
// see its allocations).

#include <malloc.h>

#include <cstdint>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZR_TEST_SANITIZER_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZR_TEST_SANITIZER_HEAP 1
#endif
#endif

#ifdef ZR_TEST_SANITIZER_HEAP
#include <sanitizer/allocator_interface.h>
#endif

namespace zr_test {

using namespace zr;

// Allocated and not yet freed: the allocator's small blocks and its mapped
// large ones. The C library counts the small blocks of the main thread's
// arena only, so the allocations measured must be made on the main thread.
inline int64_t HeapBytesInUse() {
#ifdef ZR_TEST_SANITIZER_HEAP
  return static_cast<int64_t>(__sanitizer_get_current_allocated_bytes());
#else
  const struct mallinfo2 info = mallinfo2();
  return static_cast<int64_t>(info.uordblks + info.hblkhd);
#endif
}

}  // namespace zr_test
