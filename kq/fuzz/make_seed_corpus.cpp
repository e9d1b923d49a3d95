// Writes the seed corpus of the kq fuzz target:
//   kq_fuzz_seeds <corpus folder>
// Each seed picks a device type and damages the cache files of a calibrated
// unit (calibration_fuzz.cpp) where a file or a flash dump may be damaged:
// erased values at the start and end of the images. Run it again when the
// image layout changes, and commit the result; the seeds are small on
// purpose.

#include <cstdint>
#include <string>

#include "kq/core/calibration/cal_layout.h"
#include "platform/fuzz/seed_writer.h"

namespace {

namespace fs = std::filesystem;
using platform_fuzz::SeedBytes;

constexpr uint8_t kKQ10A = 0;
constexpr uint8_t kKQ10B = 1;
constexpr uint8_t kKQ30 = 3;
constexpr uint32_t kBlockAt = kq::kQvxFileBytes;  // the block file follows the qvx image

// Appends one patch of `length` erased bytes.
SeedBytes& Erase(SeedBytes& seed, uint32_t offset, uint8_t length) {
  for (int b = 0; b < 4; ++b) seed.push_back(static_cast<uint8_t>(offset >> (8 * b)));
  seed.push_back(length);
  seed.insert(seed.end(), length, 0xFF);
  return seed;
}

void WriteSeeds(const fs::path& corpus) {
  const fs::path folder = corpus / "kq_calibration";
  for (uint8_t type = 0; type < 4; ++type) {
    platform_fuzz::WriteSeed(folder, "intact_type_" + std::to_string(type + 1), SeedBytes{type});
  }
  SeedBytes kq10a{kKQ10A};
  platform_fuzz::WriteSeed(folder, "kq10a_erased_qvx_head", Erase(kq10a, 0, 64));
  SeedBytes kq10b{kKQ10B};
  Erase(kq10b, kBlockAt, 16);
  platform_fuzz::WriteSeed(folder, "kq10b_erased_block_values",
                           Erase(kq10b, kBlockAt + 3581 * 8 * 5 + 80, 16));
  SeedBytes kq30{kKQ30};
  Erase(kq30, kBlockAt + 47634 * 6, 32);
  platform_fuzz::WriteSeed(folder, "kq30_erased_block_and_trailer",
                           Erase(kq30, kBlockAt + static_cast<uint32_t>(kq::kKQ30BlockFileBytes) - 8, 8));
}

}  // namespace

int main(int argc, char** argv) { return platform_fuzz::SeedGeneratorMain(argc, argv, WriteSeeds); }
