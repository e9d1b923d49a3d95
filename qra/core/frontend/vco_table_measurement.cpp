#include "qra/core/frontend/vco_table_measurement.h"

#include <cmath>
#include <iterator>

#include "qra/core/model/synthesizer.h"
#include "qra/core/qra_api.h"
#include "qra/core/transport/device_interface.h"

namespace qra {
namespace {

// The synthesizer's set-up for calibration: its run-time initialisation with
// the VCO calibration left to the chip.
constexpr uint32_t kCalibrationSetup[] = {
    0x002516, 0x002490, 0x4B0840, 0x2E07FC, 0x2DC0C2, 0x2C0F24, 0x2B0000, 0x2A0000, 0x273800, 0x261C9C,
    0x250504, 0x240032, 0x1F43EC, 0x0E1E70, 0x091604, 0x0700B2, 0x01080F, 0x002710, 0x002718};

constexpr uint32_t kFirstRow = 1870;
constexpr uint32_t kRowStep = 5;
// From here the VCO frequency (4k MHz) lies above the chip's range.
constexpr uint32_t kFirstRowOutOfRange = 3756;
constexpr double kFractionTolerance = 1.0 / 256.0;

struct Fraction {
  uint32_t num;
  uint32_t den;
};

// The fractional part r as num/den within 1/256, by bisection over halves,
// quarters, eighths, ...; no fraction at all below 2^-16.
Fraction PickFraction(double r) {
  if (r < std::ldexp(1.0, -16)) return {0, 0xFFFFFFFF};
  Fraction f{1, 2};
  while (std::fabs(static_cast<double>(f.num) / f.den - r) >= kFractionTolerance) {
    f.num = static_cast<double>(f.num) / f.den <= r ? 2 * f.num + 1 : 2 * f.num - 1;
    f.den *= 2;
  }
  return f;
}

}  // namespace

int MeasureVcoTable(std::vector<std::vector<uint32_t>>& table) {
  DeviceInterface usb;
  if (!usb.Connect(kVcoMeasurementSerial)) return qraOpenErr;
  table.clear();
  usb.ConfigLMXSPI(kCalibrationSetup, std::size(kCalibrationSetup));
  for (int row = 0; row < kVcoTableRows; ++row) {
    const uint32_t k = kFirstRow + kRowStep * static_cast<uint32_t>(row);
    if (k >= kFirstRowOutOfRange) {
      table.push_back({k, 0, 0, 0});
      continue;
    }
    const double x = 4.0 * k / kLmxPhaseDetectorMHz;
    const auto n = static_cast<uint32_t>(std::trunc(x));
    const Fraction f = PickFraction(x - n);
    usb.ReconfigLMXFreq(n, f.num, f.den);
    uint32_t core = 0, cap = 0, dacISet = 0;
    if (!usb.GetCBBVals(core, cap, dacISet)) {
      return usb.Failed() ? qraUSBTransferErr : qraInvalidOperationErr;
    }
    table.push_back({k, core, cap, dacISet});
  }
  return usb.Status();
}

}  // namespace qra
