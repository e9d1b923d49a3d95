/*
 * Patches a calibration image with the input's bytes and asserts that the correction lookups still
 * give finite numbers. A pristine image, cached per model, is copied into a work buffer and
 * damaged there. If it passes both corrections tests, it is loaded into one Corrections object,
 * which the temperature loop, the front end and the plan checks share in turn. The image type
 * selects the model at compile time.
 */
#include "platform/fuzz/byte_patches.h"
#include "zr/fuzz/calibration_fuzz.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <type_traits>

#include "platform/assert/always_assert.h"
#include "sim/zr/cal_image_builder.h"
#include "zr/core/calibration/cal_data.h"
#include "zr/core/calibration/corrections.h"
#include "zr/core/frontend/lorf.h"
#include "zr/core/frontend/zr80_frontend.h"
#include "zr/fuzz/plan_checks.h"

using namespace zr;

namespace zr_fuzz {
namespace {

constexpr const char* kCalibrationSource = "zr_calibration";
constexpr std::uint32_t kCalibrationDate = 1600000000;
constexpr int kFlatnessBins = 64;

template <typename Image>
constexpr bool kIsZR90 = std::is_same_v<Image, ZR90CalData>;

// The simulated unit's complete calibration, built once per process.
template <typename Image>
const Image& BaseImage() {
  // Each Image type gets its own static, filled on first use; the builder must supply at least
  // sizeof(Image) bytes for the copy.
  static const std::unique_ptr<Image> image = [] {
    sim::zr::CalImageBuilder builder(kIsZR90<Image> ? sim::zr::CalFamily::ZR90 : sim::zr::CalFamily::ZR80);
    builder.Flat().Date(kCalibrationDate).Version(2);
    auto bytes = std::make_unique<Image>();
    std::memcpy(bytes.get(), builder.Bytes().data(), sizeof(Image));
    return bytes;
  }();
  return *image;
}

// Samples the tables rather than walking them: a few low steps, one further up and the last valid
// one, steps - 1, each with both table lengths. Attenuation takes 0, 7, 14, 21 and 28.
void CheckLookups(const Corrections& corrections, int steps) {
  for (const int step : {0, 3, 4, 5, 100, steps - 1}) {
    for (const bool shortTable : {false, true}) {
      Cplx32f taps[Corrections::kIFTaps];
      double ifGainDb = 0.0;
      corrections.GetIFCorrections(step, taps, shortTable, ifGainDb);
      for (const Cplx32f& tap : taps) ALWAYS_ASSERT(kCalibrationSource, std::isfinite(tap.re) && std::isfinite(tap.im));
      for (int atten = 0; atten <= 30; atten += 7) {
        // The level offset every plan adds to the step's samples.
        const double offset = ifGainDb + corrections.GetRFCorrection(atten, step);
        ALWAYS_ASSERT(kCalibrationSource, std::isfinite(offset));
      }
    }
  }
  for (int filter = 0; filter < zr::kPreselFilters; filter += 5) {
    const DSP::Vector<float> presel = corrections.GetPreselCorrection(filter, 0.0, 1e6, kFlatnessBins);
    ALWAYS_ASSERT(kCalibrationSource, std::all_of(presel.mem, presel.mem + kFlatnessBins, [](float v) { return std::isfinite(v); }));
  }
  const DSP::Vector<float> flatness = corrections.GetLowFreqFlatness(50e3, 10e3, kFlatnessBins);
  ALWAYS_ASSERT(kCalibrationSource, std::all_of(flatness.mem, flatness.mem + kFlatnessBins, [](float v) { return std::isfinite(v); }));
  ALWAYS_ASSERT(kCalibrationSource, std::isfinite(corrections.GetPreselOffset(3)));
  ALWAYS_ASSERT(kCalibrationSource, std::isfinite(corrections.GetAmpGateBias()));
  // Only the call itself is exercised here; the result is not checked.
  static_cast<void>(corrections.GetFreqTuneOffset());
}

}  // namespace

template <typename Image>
void FuzzCalibrationImage(const std::uint8_t* data, std::size_t size) {
  platform_fuzz::SettingsTail settings(data, size, kPlanSettingsBytes);
  // The buffer is reused between inputs, so the full copy below must come before patching, or
  // damage from an earlier input would remain.
  static const std::unique_ptr<Image> image = std::make_unique<Image>();
  std::memcpy(image.get(), &BaseImage<Image>(), sizeof(Image));
  auto* bytes = reinterpret_cast<std::uint8_t*>(image.get());
  platform_fuzz::ApplyPatches({{bytes, zr::CalSizeUsed(kIsZR90<Image>)}}, data, size);

  static_cast<void>(zr::NewestCalDate(*image));
  Corrections corrections;
  corrections.SetDeviceType(kIsZR90<Image>);
  // When either test fails nothing is loaded, yet the lookups below must still return finite
  // numbers.
  if (zr::HasCorrections(bytes) && zr::HasPlausibleCorrections(*image)) {
    corrections.ManualLoadCorrections(image.get());
  }
  for (const float temperature : {-60.0f, 25.0f, 90.0f}) {
    corrections.UpdateTempState(temperature);
    CheckLookups(corrections, kIsZR90<Image> ? zr::kZR90Steps : zr::kZR80Steps);
  }
  FrontEnd frontEnd(corrections, kIsZR90<Image>);
  if constexpr (!kIsZR90<Image>) {
    // The LO tables come from the image whatever its corrections.
    ZR80ConfigLOHelper& lo = frontEnd.ZR80LOHelper();
    lo.LoadLOTablesFromCal(image.get());
    for (const double mhz : {3300.0, 5000.0, 13000.0}) static_cast<void>(lo.GetLOConfig(640, mhz, corrections));
  }
  // The corrections arrive as the loop left them, last updated for 90 degrees.
  CheckPlans(corrections, frontEnd, kIsZR90<Image>, settings);
}

// The template's body is in this source file, so other files can link only to the types
// instantiated here; a new image type needs its own line.
template void FuzzCalibrationImage<ZR80CalData>(const std::uint8_t*, std::size_t);
template void FuzzCalibrationImage<ZR90CalData>(const std::uint8_t*, std::size_t);

}  // namespace zr_fuzz
