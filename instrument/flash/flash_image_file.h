#pragma once

// Reading a flash image file that a maintenance tool names.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace instrument {

// The raw bytes of the file at `path`, opened exactly as given (no shell, no
// search path). At most expectedSize + 1 bytes are read, so that a file of the
// wrong size costs no more memory than a right one and is still recognised:
// callers refuse any result whose size is not expectedSize. Empty when the
// path is null or the file cannot be opened or read.
std::vector<uint8_t> GetFileContents(const char* path, size_t expectedSize);

}  // namespace instrument
