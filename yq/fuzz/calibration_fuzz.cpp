// The YQ70 calibration image under any damage, as the flash or the cache file
// may hold it (the cache file is the image byte for byte). An input is a list
// of patches applied to a signed image of the simulated unit whose tables
// vary by slot and step: offset (u32, little-endian; taken modulo the part of
// the image the tables cover, so that the checksum word and the tables
// behind it can both be reached), length (u8), then that many bytes (fewer
// when the input ends).
// The image then goes the way a unit's image goes at open: a cache file is
// taken only when it passes its check, a flash image whenever it holds a
// calibration (a damaged one serves the session that reports it), and the
// device loads it when it holds a calibration. Whatever the bytes, the
// temperature slot pair stays inside the tables, every IF filter a plan
// sends is made of numbers, and a sweep and an I/Q stream planned from it
// with the settings in the input's last kPlanSettingsBytes bytes tune only
// steps whose corrections are numbers (plan_checks.h).

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/assert/always_assert.h"
#include "platform/fuzz/byte_patches.h"
#include "sim/yq/cal_image_builder.h"
#include "yq/fuzz/plan_checks.h"
#include "yq/core/calibration/yq70_cal_data.h"
#include "yq/core/calibration/corrections.h"

namespace {

constexpr const char* kSource = "yq_calibration";
// Everything before the reserved tail: header, tuning list and tables.
constexpr std::size_t kPatchedBytes = offsetof(YQ70CalData, reserved3);

// A dated, signed image with tuning values, slot temperatures in rising
// order and IF, RF and channel values that differ by slot and step, so that
// the lookups interpolate.
const YQ70CalData& BaseImage() {
  static const std::unique_ptr<YQ70CalData> image = [] {
    sim::yq::CalImageBuilder builder;
    builder.Flat().Date(1700000000).TuningValue(0, 31000, 1600000000).TuningValue(1, 31200, 1700000100);
    builder.TuningValue(2, yq::cal::kTuningListEnd, 0);
    for (int slot = 0; slot < yq::cal::kSlots; ++slot) {
      builder.FreqTuneOffset(slot, static_cast<int16_t>(-30 + 10 * slot));
      for (const int step : {1, 100, 490}) {
        builder.RFCorrection(slot, 2, step, 0.5f * static_cast<float>(slot));
        for (int k = 0; k < yq::cal::kIFPoints; ++k) {
          builder.IFPoint(slot, step, k, 1.0f + 0.01f * static_cast<float>(k), 0.002f * static_cast<float>(slot),
                          -0.1f * static_cast<float>(k));
        }
      }
      builder.Channel(slot, 803, 1.02f, 0.01f);
    }
    builder.Sign();
    auto bytes = std::make_unique<YQ70CalData>();
    std::memcpy(bytes.get(), builder.Bytes().data(), sizeof(YQ70CalData));
    return bytes;
  }();
  return *image;
}

bool Finite(const Cplx32f& tap) { return std::isfinite(tap.re) && std::isfinite(tap.im); }

void CheckLookups(const yq::Corrections& corrections) {
  ALWAYS_ASSERT(kSource, corrections.SlotIndex() >= 0 && corrections.SlotIndex() < yq::cal::kSlots - 1);
  ALWAYS_ASSERT(kSource, corrections.SlotFraction() >= 0.0 && corrections.SlotFraction() <= 1.0);
  static_cast<void>(corrections.GetFreqTuneOffset());
  for (const int step : {0, 100, 491}) {
    static_cast<void>(corrections.GetRoughGain(step));
    for (const int atten : {-1, 2, 7}) static_cast<void>(corrections.GetRFCorrection(atten, step));
    // The sweep step's own filter and one of an I/Q channel between steps.
    for (const int channel : {8 * step, 8 * step + 3}) {
      Cplx32f taps[yq::Corrections::kIFTaps];
      double gainDb = 0.0;
      corrections.GetIFCorrections(step, channel, taps, gainDb);
      ALWAYS_ASSERT(kSource, std::all_of(taps, taps + yq::Corrections::kIFTaps, Finite));
      ALWAYS_ASSERT(kSource, std::isfinite(gainDb));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  platform_fuzz::SettingsTail settings(data, size, yq_fuzz::kPlanSettingsBytes);
  static const std::unique_ptr<YQ70CalData> image = std::make_unique<YQ70CalData>();
  std::memcpy(image.get(), &BaseImage(), sizeof(YQ70CalData));
  platform_fuzz::ApplyPatches({{reinterpret_cast<std::uint8_t*>(image.get()), kPatchedBytes}}, data, size);

  static_cast<void>(yq::cal::IsValidImage(*image));
  static_cast<void>(yq::cal::NewestDate(*image));
  static_cast<void>(yq::cal::TempRange(*image));
  std::uint16_t value = 0;
  std::uint64_t date = 0;
  static_cast<void>(yq::cal::NewestTuningValue(*image, value, date));

  // A device starts from the neutral image and loads the unit's only when
  // it holds a calibration.
  static const std::unique_ptr<YQ70CalData> neutral = [] {
    auto built = std::make_unique<YQ70CalData>();
    yq::cal::BuildNeutralImage(*built);
    return built;
  }();
  static yq::Corrections corrections;
  corrections.LoadCorrections(yq::cal::HasCorrections(*image) ? image.get() : neutral.get());
  corrections.SetCorrectionMode(yqCorrectionModeSensor);
  for (const float celsius : {-60.0f, 7.5f, 59.9f, 95.0f}) {
    corrections.SetCurrentTemp(celsius);
    CheckLookups(corrections);
  }
  corrections.SetCorrectionMode(yqCorrectionModeFixedIndex);
  corrections.SetCorrectionIndex(6);
  corrections.SetCurrentTemp(25.0f);
  CheckLookups(corrections);
  yq_fuzz::CheckPlans(corrections, settings);
  return 0;
}
