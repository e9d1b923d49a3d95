// The calibration images of every analyzer model under any damage, as the
// cache files (the qvx image, the block file) or the unit may deliver them.
// An input is:
//   byte 0: the device type (1 + byte modulo 4: KQ10A, KQ10B, and the two
//     KQ30 types);
//   then patches applied to what the two cache files of a calibrated unit
//     hold, the qvx image's 3128 bytes followed by the model's block file:
//     offset (u32, little-endian; taken modulo that size), length (u8), then
//     that many bytes (fewer when the input ends).
// The unit's calibration store then loads them as from the unit's flash
// (a damaged block counts as none) and sets the unit up as at open, and the
// lookups the engines make at any temperature, frequency, attenuation and
// gain must not read outside the images or turn a value the images made
// meaningless into an undefined integer; a sweep and a real-time image are
// then planned from it with the settings in the input's last
// kPlanSettingsBytes bytes (plan_checks.h).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "kq/core/calibration/cal_layout.h"
#include "kq/core/calibration/calibration_link.h"
#include "kq/core/calibration/corrections.h"
#include "kq/core/calibration/device_corr.h"
#include "kq/fuzz/plan_checks.h"
#include "kq/tests/calibration/cal_image_builder.h"
#include "platform/fuzz/byte_patches.h"
#include "platform/fuzz/settings_tail.h"

namespace {

// A unit whose flash holds the (patched) images, that takes the set-up and
// reports its reference locked.
class FlashImagesLink : public kq::CalibrationLink {
 public:
  FlashImagesLink(const std::vector<uint8_t>& eeprom, const std::vector<uint8_t>& block)
      : eeprom_(eeprom), block_(block) {}
  bool ReadFlashDump(uint8_t* eeprom, uint8_t* block, bool) override {
    std::copy(eeprom_.begin(), eeprom_.end(), eeprom);
    std::copy(block_.begin(), block_.end(), block);
    return true;
  }
  bool ReadEepromImage(uint8_t*) override { return false; }
  void AdjustOcxo(uint16_t) override {}
  void SetBandCrossover(int) override {}
  bool TimebaseLocked() override { return true; }

 private:
  const std::vector<uint8_t>& eeprom_;
  const std::vector<uint8_t>& block_;
};

struct Images {
  std::vector<uint8_t> eeprom;
  std::vector<uint8_t> block;
};

const Images& BaseImages(bool kq30) {
  static const Images kq10{kq_test::BuildKQ10Eeprom(), kq_test::BuildKQ10Block()};
  static const Images kq30Images{std::vector<uint8_t>(kq::kEepromImageBytes, 0xFF), kq_test::BuildKQ30Block()};
  return kq30 ? kq30Images : kq10;
}

// The lookups the engines make, straight on the model.
void CheckLookups(kq::DeviceCorr& model) {
  for (const double temperature : {-40.0, 10.0, 31.5, 95.0}) {
    for (const bool preamp : {false, true}) {
      model.temperature = temperature;
      model.preamp = preamp;
      for (const double freq : {0.0, 500e3, 100e6, 3e9, 8.3e9, 18e9, 30e9}) {
        const int band = model.GetBand(freq);
        for (const int atten : {0, 2, 3}) {
          for (const int gain : {0, 1, 3}) {
            for (const kq::IFFreqType ifType : {0, 1}) {
              const double correction = model.GetCorrectionAt(freq, atten, gain, ifType, 1e6, -1);
              static_cast<void>(model.GetCorrectionAt(freq, atten, gain, ifType, -3e6, band));
              int bestAtten = 0;
              int bestGain = 0;
              model.GetBestGainAtten(correction, -10.0, &bestAtten, &bestGain);
            }
          }
          static_cast<void>(model.CalcBBAmp(freq, atten, 1, 1000, false));
        }
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  platform_fuzz::SettingsTail settings(data, size, kq_fuzz::kPlanSettingsBytes);
  if (size == 0) return 0;
  const kqDeviceType type = 1 + data[0] % 4;
  const bool kq30 = type >= 3;
  static std::vector<uint8_t> eeprom(kq::kEepromImageBytes);
  static std::vector<uint8_t> block(kq::kBlockBufferBytes);
  const Images& base = BaseImages(kq30);
  std::copy(base.eeprom.begin(), base.eeprom.end(), eeprom.begin());
  std::fill(block.begin(), block.end(), 0);
  std::copy(base.block.begin(), base.block.end(), block.begin());
  const std::size_t blockFileBytes = kq30 ? kq::kKQ30BlockFileBytes : kq::kKQ10BlockFileBytes;
  platform_fuzz::ApplyPatches({{eeprom.data(), kq::kQvxFileBytes}, {block.data(), blockFileBytes}}, data + 1, size - 1);

  // As at open: a damaged block counts as none and the unit is not set up;
  // else the engines' lookups, then the plans.
  static kq::Corrections store;
  FlashImagesLink flash(eeprom, block);
  if (store.InitializeFromFlash(kq::UnitIdentity{1, true, type}, flash) != kqNoError) return 0;
  CheckLookups(*store.Model());
  kq_fuzz::CheckPlans(store, type, settings);
  return 0;
}
