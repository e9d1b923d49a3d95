// The tracking-generator accessory's calibration image as its EEPROM or the
// cache file may hold it: the input is the 4096-byte image (zero-filled when
// shorter, the rest ignored). Whatever the bytes, both models' level and
// attenuator lookups at any frequency and at the levels the links allow
// stay inside the image, give numbers, and choose a setting the accessory
// has; the timebase factor stays a trim's worth from 1.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "platform/assert/always_assert.h"
#include "instrument/tg/tg_calibration.h"

namespace {

constexpr const char* kSource = "zr_tg_calibration";
// Hz: below, inside and beyond both models' ranges, and band edges.
constexpr double kFrequencies[] = {0.0,   10.0,  150e3, 999e3,  1e6,   16e6,  27.9e6, 28e6,
                                   140e6, 275e6, 1.1e9, 2.2e9,  3.2e9, 4.4e9, 7.2e9,  12.4e9, 20e9};
// dBm, as the links clamp them.
constexpr double kLevels[] = {-30.0, -20.5, -10.0};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  instrument::tg::CalImage image{};
  std::copy_n(data, std::min(size, image.size()), image.begin());
  static_cast<void>(instrument::tg::ImageHasCalibration(image));
  static_cast<void>(instrument::tg::ImageIsWideModel(image));
  ALWAYS_ASSERT(kSource, std::fabs(instrument::tg::ImageTimebaseFactor(image) - 1.0) <= 4e-6);
  for (const double hz : kFrequencies) {
    ALWAYS_ASSERT(kSource, std::isfinite(instrument::tg::NarrowLevelAtSettingZero(image, hz)));
    ALWAYS_ASSERT(kSource, std::isfinite(instrument::tg::WideLevelAtSettingZero(image, hz)));
    for (int setting = 0; setting < 64; ++setting) {
      ALWAYS_ASSERT(kSource, std::isfinite(instrument::tg::WideAttenuation(image, hz, setting)));
    }
    for (const double level : kLevels) {
      for (const int hint : {-1, 5}) {
        const int narrow = instrument::tg::NarrowAttenSetting(image, hz, level, hint);
        ALWAYS_ASSERT(kSource, narrow >= 0 && narrow < 32);
        const int wide = instrument::tg::WideAttenSetting(image, hz, level, hint);
        ALWAYS_ASSERT(kSource, wide >= 0 && wide < 64);
      }
    }
  }
  return 0;
}
