#pragma once

// What every seed generator of a fuzz corpus does besides building its
// inputs: write one seed file into a target's folder, and take the corpus
// folder from its command line (`<generator> <corpus folder>`).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace platform_fuzz {

using SeedBytes = std::vector<std::uint8_t>;

inline void WriteSeed(const std::filesystem::path& folder, const std::string& name, const void* bytes,
                      std::size_t size) {
  std::filesystem::create_directories(folder);
  std::ofstream(folder / name, std::ios::binary)
      .write(static_cast<const char*>(bytes), static_cast<std::streamsize>(size));
}

inline void WriteSeed(const std::filesystem::path& folder, const std::string& name, const SeedBytes& bytes) {
  WriteSeed(folder, name, bytes.data(), bytes.size());
}

// The generator's main: `writeSeeds` fills the corpus folder named on the
// command line.
inline int SeedGeneratorMain(int argc, char** argv, void (*writeSeeds)(const std::filesystem::path& corpus)) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  writeSeeds(argv[1]);
  return 0;
}

}  // namespace platform_fuzz
