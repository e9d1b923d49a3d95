/*
 * Reads a file into memory with one bounded fread, the unique_ptr closing it on every return path.
 */
#include "instrument/flash/flash_image_file.h"

#include <cstdio>
#include <memory>

namespace instrument {

std::vector<uint8_t> GetFileContents(const char* path, size_t expectedSize) {
  if (path == nullptr) return {};
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path, "rb"), &std::fclose);
  if (!file) return {};
  std::vector<uint8_t> bytes(expectedSize + 1);
  const size_t got = std::fread(bytes.data(), 1, bytes.size(), file.get());
  // An error part way discards what was read, so callers never get truncated data.
  if (std::ferror(file.get())) return {};
  bytes.resize(got);
  return bytes;
}

}  // namespace instrument
