// zrAdmin exports of the calibration images and corrections: presence,
// manual load, copies of the image, the correction switches, and the IF
// correction filter computed from an image alone.

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "zr/core/calibration/cal_data.h"
#include "zr/core/calibration/corrections.h"
#include "zr/core/transport/device_interface.h"
#include "zr/core/api/zr_api_frame.h"

// The exports stay at global scope, as C functions; what they call is the
// library's.
using namespace zr;

namespace {

// Taps leave as integers of the unit's FIR fields: 1.0 is 131071. The three
// centre taps have 18-bit fields, the others 16-bit ones.
constexpr double kTapScale = 131071.0;
constexpr int kFirstCentreTap = 30;
constexpr int kLastCentreTap = 32;
constexpr int32_t kCentreTapLimit = 131071;
constexpr int32_t kOuterTapLimit = 32768;


// Truncation toward zero, saturated to the int32 range: the image comes
// from the caller, and a damaged one must not make the conversion undefined.
int32_t TruncateTap(double value) {
  constexpr double kMax = std::numeric_limits<int32_t>::max();
  constexpr double kMin = std::numeric_limits<int32_t>::min();
  if (std::isnan(value)) return 0;
  if (value >= kMax) return std::numeric_limits<int32_t>::max();
  if (value <= kMin) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

template <typename Image>
ZrStatus IFCorrectionFilter(const Image* cal, int index, float temperature, bool flag, int* taps,
                            bool& inRange, int lastStep) {
  if (cal == nullptr || taps == nullptr) return zrNullPtrErr;
  if (static_cast<unsigned>(index) > static_cast<unsigned>(lastStep) || !std::isfinite(temperature)) {
    return zrInvalidParameterErr;
  }
  inRange = true;
  return Guarded([&] {
    const auto corrections = std::make_unique<Corrections>();
    corrections->ManualLoadCorrections(cal);
    corrections->UpdateTempState(temperature);
    Cplx32f filter[Corrections::kIFTaps];
    double unusedGainDb = 0.0;
    corrections->GetIFCorrections(index, filter, flag, unusedGainDb);
    for (int k = 0; k < Corrections::kIFTaps; ++k) {
      const bool centre = k >= kFirstCentreTap && k <= kLastCentreTap;
      const int32_t limit = centre ? kCentreTapLimit : kOuterTapLimit;
      for (int part = 0; part < 2; ++part) {
        const double value = (part == 0 ? filter[k].re : filter[k].im) * kTapScale;
        const int32_t tap = TruncateTap(value);
        taps[2 * k + part] = tap;
        if (tap < -limit || tap > limit) inRange = false;
      }
    }
    return zrNoError;
  });
}

template <typename Image>
ZrStatus CopyCalData(int device, Image* cal, const Image& (Corrections::*image)() const) {
  return WithDevice(device, [&](Device& d) {
    if (cal == nullptr) return zrNullPtrErr;
    std::memcpy(static_cast<void*>(cal), &(d.Corrections().*image)(), sizeof(Image));
    return zrNoError;
  });
}

template <typename Image>
ZrStatus LoadCorrections(int device, const Image* cal) {
  return WithDevice(device, [&](Device& d) {
    if (cal == nullptr) return zrNullPtrErr;
    // An engine's threads read the corrections (the timebase offset with
    // every aux block): they are replaced only while none runs.
    if (d.HasEngine()) return zrInvalidConfigurationErr;
    return static_cast<ZrStatus>(d.Corrections().ManualLoadCorrections(cal));
  });
}

}  // namespace

ZrStatus zrAdminDeviceHasCorrections(int device, bool* hasPretest, bool* hasCorrections) {
  return WithDevice(device, [&](Device& d) {
    if (hasPretest == nullptr || hasCorrections == nullptr) return zrNullPtrErr;
    const uint8_t* image = d.Transport().CalibrationImage().data();
    *hasPretest = zrCalDoesPretestDataExist(image);
    *hasCorrections = zrCalDoesCorrectionsExist(image);
    return zrNoError;
  });
}

ZrStatus zrAdminManualLoadCorrections(int device, const ZR80CalData* cal) { return LoadCorrections(device, cal); }

ZrStatus zrAdminManualLoadCorrections(int device, const ZR90CalData* cal) { return LoadCorrections(device, cal); }

ZrStatus zrAdminGetCalData(int device, ZR80CalData* cal) {
  return CopyCalData(device, cal, &Corrections::ZR80Image);
}

ZrStatus zrAdminGetCalData(int device, ZR90CalData* cal) {
  return CopyCalData(device, cal, &Corrections::ZR90Image);
}

ZrStatus zrAdminSetCorrectionMode(int device, ZrCorrectionMode mode) {
  return WithDevice(device, [&](Device& d) {
    if (Above(mode, zrCorrectionModeFixedIndex)) return zrInvalidParameterErr;
    return static_cast<ZrStatus>(d.Corrections().SetCorrectionMode(mode));
  });
}

ZrStatus zrAdminSetCorrectionIndex(int device, int index) {
  return WithDevice(device, [&](Device& d) {
    return static_cast<ZrStatus>(d.Corrections().SetCorrectionIndex(index));
  });
}

ZrStatus zrAdminGetIFCorrectionFilter(ZR80CalData* cal, int index, float temperature, bool flag, int* taps,
                                      bool& inRange) {
  return IFCorrectionFilter(cal, index, temperature, flag, taps, inRange, zr::kZR80Steps - 1);
}

ZrStatus zrAdminGetIFCorrectionFilter(ZR90CalData* cal, int index, float temperature, bool flag, int* taps,
                                      bool& inRange) {
  return IFCorrectionFilter(cal, index, temperature, flag, taps, inRange, zr::kZR90Steps - 1);
}
