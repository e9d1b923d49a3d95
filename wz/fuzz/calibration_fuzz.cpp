#include "wz/fuzz/calibration_fuzz.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "sim/wz/cal_image_builder.h"

namespace wz_fuzz {

std::vector<uint8_t> PatchedImage(sim::wz::Model model, const uint8_t* data, std::size_t size) {
  static std::map<sim::wz::Model, std::vector<uint8_t>> bases;
  auto base = bases.find(model);
  if (base == bases.end()) {
    sim::wz::CalImageOptions options;
    options.model = model;
    options.timebaseCorrections = {1.0000002};
    base = bases.emplace(model, sim::wz::BuildCalibrationImage(options)).first;
  }
  std::vector<uint8_t> image = base->second;
  constexpr std::size_t kHeader = 5;
  while (size >= kHeader) {
    std::uint32_t offset = 0;
    std::memcpy(&offset, data, sizeof offset);
    const std::size_t at = offset % image.size();
    const std::size_t length = std::min({std::size_t{data[4]}, size - kHeader, image.size() - at});
    std::memcpy(image.data() + at, data + kHeader, length);
    data += kHeader + length;
    size -= kHeader + length;
  }
  return image;
}

}  // namespace wz_fuzz
