// Calibration images of both generators under any damage, as the flash or a
// cache file may hold them, at any temperature the unit's status word may
// report. An input is:
//   byte 0: the model (bit 0: QRA80);
//   bytes 1 and 2: the status word (little-endian) whose temperature the
//     lookups are made at;
//   then patches applied to a calibrated image of the simulated generator:
//     offset (u32, little-endian; taken modulo the image size), length (u8),
//     then that many bytes (fewer when the input ends).
// The image goes the way a unit's image goes at open (a cache file is taken
// only when its checksum holds, the flash image whatever it holds); then
// every lookup a setting change makes must give a usable number, so that a
// stored value that is not one never reaches a sample or a control word.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>

#include "platform/assert/always_assert.h"
#include "platform/fuzz/byte_patches.h"
#include "qra/core/calibration/cal_images.h"
#include "qra/core/calibration/calibration.h"
#include "qra/core/transport/status_read.h"
#include "sim/qra/cal_image_builder.h"

namespace {

constexpr const char* kSource = "qra_calibration";
constexpr int kTaps = 16;

template <typename Image>
constexpr bool kIsQra80 = std::is_same_v<Image, qra::Qra80CalData>;

// A signed image whose values vary by slot, so that the lookups interpolate.
template <typename Image>
const Image& BaseImage() {
  static const std::unique_ptr<Image> image = [] {
    sim::qra::CalImageBuilder builder(kIsQra80<Image> ? sim::qra::Model::QRA80 : sim::qra::Model::QRA50);
    builder.Defaults().Date(20260101);
    for (int slot = 0; slot < 6; ++slot) builder.Temperature(slot, -10.0f + 15.0f * static_cast<float>(slot));
    for (int config = 0; config < 4; ++config) builder.AmplitudeEverywhere(config, -40.0f + 10.0f * config);
    builder.IQOffset(2, 10, 3.5f, -2.0f).Flatness(2, 10, 16, 1.1f).ImbalancePhase(2, 10, 16, 0.01f);
    builder.DacEntry(1, 42700);
    if (kIsQra80<Image>) builder.Sign();
    auto bytes = std::make_unique<Image>();
    std::memcpy(static_cast<void*>(bytes.get()), builder.Bytes().data(), sizeof(Image));
    return bytes;
  }();
  return *image;
}

bool Finite(const Cplx32f& v) { return std::isfinite(v.re) && std::isfinite(v.im); }

void CheckLookups(qra::Calibration& calibration) {
  for (const double hz : {100e3, 30e6, 1e9, 5.99e9, 12e9, 20e9, 25e9}) {
    calibration.SetFrequency(hz);
    for (const double dBm : {-120.0, -20.0, 0.0, 20.0}) {
      const qra::RFLevelConfig config = calibration.GetRFConfig(dBm);
      ALWAYS_ASSERT(kSource, config.gain >= 0 && config.gain <= 3 && config.atten >= 0 && config.atten <= 15);
      ALWAYS_ASSERT(kSource, config.scale >= 0.0 && config.scale <= 1.0);
    }
    for (const int atten : {-1, 0, 7, 16}) {
      static_cast<void>(calibration.GetIQOffset16sc(atten));
      ALWAYS_ASSERT(kSource, Finite(calibration.GetIQOffset32fc(atten)));
    }
    for (const double offset : {-40e6, -25.5e6, -1e6, 0.0, 7.3e6, 16e6, 40e6}) {
      ALWAYS_ASSERT(kSource, std::isfinite(calibration.GetAmplFlatness(offset)));
      ALWAYS_ASSERT(kSource, std::isfinite(calibration.GetImbalanceAmp(offset)));
      ALWAYS_ASSERT(kSource, std::isfinite(calibration.GetImbalancePhase(offset)));
    }
  }
  Cplx32f tapsA[kTaps];
  Cplx32f tapsB[kTaps];
  double ampAvg = 0.0;
  double phaseAvg = 0.0;
  calibration.GetImageRejectFilters(tapsA, tapsB, 50e6, ampAvg, phaseAvg);
  for (int k = 0; k < kTaps; ++k) ALWAYS_ASSERT(kSource, Finite(tapsA[k]) && Finite(tapsB[k]));
  ALWAYS_ASSERT(kSource, std::isfinite(ampAvg) && std::isfinite(phaseAvg));
  static_cast<void>(calibration.GetDACCountsPerPPM());
  static_cast<void>(calibration.GetDACSetting());
  ALWAYS_ASSERT(kSource, calibration.DACWritesAvailable() >= 0);
}

template <typename Image>
void Fuzz(uint16_t statusWord, const uint8_t* data, std::size_t size) {
  static const std::unique_ptr<Image> image = std::make_unique<Image>();
  std::memcpy(static_cast<void*>(image.get()), &BaseImage<Image>(), sizeof(Image));
  platform_fuzz::ApplyPatches({{reinterpret_cast<uint8_t*>(image.get()), sizeof(Image)}}, data, size);
  if constexpr (kIsQra80<Image>) static_cast<void>(image->ChecksumValid());

  static qra::Calibration calibration;
  calibration.SetDeviceType(kIsQra80<Image> ? QRA80 : QRA50);
  calibration.SetCalData(*image);
  calibration.SetTemp(qra::StatusWord::Decode(statusWord).celsius);
  CheckLookups(calibration);
  // The maintenance tools pin a slot.
  calibration.SetAdjustMode(true, 5);
  CheckLookups(calibration);
  calibration.SetAdjustMode(false, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const uint16_t statusWord = static_cast<uint16_t>(data[1] | data[2] << 8);
  if ((data[0] & 1) != 0) {
    Fuzz<qra::Qra80CalData>(statusWord, data + 3, size - 3);
  } else {
    Fuzz<qra::Qra50CalData>(statusWord, data + 3, size - 3);
  }
  return 0;
}
