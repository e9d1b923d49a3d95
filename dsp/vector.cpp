#include "dsp/vector.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/sanitizers.h"

namespace {

// One cache line: every vector width up to 512 bits loads aligned from the
// start of a block, and two buffers never share a line.
constexpr size_t kBlockAlignment = 64;

// Blocks from this size on are mapped from the system on their own, and
// unmapped when freed. From the C library's heap they would stay resident
// once freed: after it has unmapped one large block, glibc serves blocks of
// up to 32 MiB from its heap, whose freed middle it keeps. A unit's rings and
// plans, tens of megabytes, allocated anew at each configuration and open,
// then left a process holding twice the memory its units use, growing as the
// heap fragmented. Under AddressSanitizer every block stays with its
// allocator, which checks the accesses and finds the leaks.
#if defined(VANTREL_ADDRESS_SANITIZER)
constexpr size_t kMappedFrom = SIZE_MAX;
#else
constexpr size_t kMappedFrom = size_t{1} << 20;
#endif

// Precedes every block, one alignment unit long so the block stays aligned.
struct alignas(kBlockAlignment) BlockHeader {
  size_t mappedBytes;  // the whole mapping, header included; 0: from the heap
};

void* HeapBlock(size_t bytes) {
  void* p = nullptr;
  if (posix_memalign(&p, kBlockAlignment, sizeof(BlockHeader) + bytes) != 0) {
    return nullptr;
  }
  static_cast<BlockHeader*>(p)->mappedBytes = 0;
  return static_cast<BlockHeader*>(p) + 1;
}

void* MappedBlock(size_t bytes) {
  const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t length = (sizeof(BlockHeader) + bytes + page - 1) / page * page;
  void* p = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) {
    return nullptr;
  }
  static_cast<BlockHeader*>(p)->mappedBytes = length;
  return static_cast<BlockHeader*>(p) + 1;
}

}  // namespace

void* AlignedMalloc(int64_t bytes) {
  // The header and the page rounding must not overflow the byte count.
  if (bytes <= 0 || static_cast<uint64_t>(bytes) > SIZE_MAX / 2) {
    return nullptr;
  }
  const auto size = static_cast<size_t>(bytes);
  return size >= kMappedFrom ? MappedBlock(size) : HeapBlock(size);
}

void AlignedFree(void* p) {
  if (p == nullptr) {
    return;
  }
  BlockHeader* header = static_cast<BlockHeader*>(p) - 1;
  if (header->mappedBytes != 0) {
    munmap(header, header->mappedBytes);
  } else {
    std::free(header);
  }
}

namespace DSP {

int16_t* Malloc_16s(int n) {
  return static_cast<int16_t*>(AlignedMalloc(static_cast<int64_t>(n) * 2));
}

void Free(void* p) { AlignedFree(p); }

}  // namespace DSP
