/*
 * Turns the raw words of an aux block into physical units and warnings, each published through its
 * own atomic. Update does the decoding and the getters only load what it stored. Two warnings also
 * depend on earlier calls: the loss count is compared with the previous block's, and the drift is
 * measured from the RF board temperature that Reconfigure took from the last Update.
 */
#include "zr/core/aux/aux_status_reader.h"

#include <cmath>

namespace zr {

namespace {

// Relaxed order suffices because no value here is used to signal that another is ready.
constexpr auto kRelaxed = std::memory_order_relaxed;

// Raw FPGA temperature reading to degC.
constexpr double kFpgaCelsiusPerStep = 0.6767578125;
constexpr double kFpgaCelsiusOffset = -265.0;

// SFP readings: temperature in 1/256 degC, the others in 0.0001 V or mW.
constexpr double kSfpTemperatureSteps = 256.0;
constexpr double kSfpUnitSteps = 10000.0;

// 1100 mV at scale 11 gives 12.1; the supply current goes through the same formula.
float MonitorVolts(uint16_t millivolts, double scale) {
  return static_cast<float>(millivolts * scale / 1000.0);
}

}  // namespace

AuxFirmwareVersion FirmwareVersionOf(const AuxData& block, bool networked) {
  const uint32_t word = block.statusWord;
  if (networked) {
    // 0x00020005 gives major 2, minor 2, revision 5.
    const int major = static_cast<int>(word >> 16);
    return {major, major, static_cast<int>(word & 0xFFFF)};
  }
  return {block.firmwareMajor, block.firmwareMinor, static_cast<int>(word)};
}

void AuxStatusReader::Update(const AuxData& block) {
  timebaseDac_.store(block.timebaseDac, kRelaxed);
  gpioInputs_.store(static_cast<uint8_t>(block.gpioInputs & 0xFF), kRelaxed);
  loReadback_.store(block.loReadback, kRelaxed);
  statusFlags_.store(block.statusFlags, kRelaxed);
  UpdateLossCount(block.statusFlags);

  const uint16_t(&mv)[4] = block.monitorMillivolts;
  // The block's channel order is not that of Diagnostic: supply current comes last here but second
  // there.
  diagnostics_[kVoltage].store(MonitorVolts(mv[0], 11.0), kRelaxed);
  diagnostics_[kCurrent].store(MonitorVolts(mv[3], 2.0), kRelaxed);
  diagnostics_[kMonitorA].store(MonitorVolts(mv[2], 1.0), kRelaxed);
  diagnostics_[kMonitorB].store(MonitorVolts(mv[1], 5.0), kRelaxed);

  const double fpga = block.fpgaTemperatureRaw * kFpgaCelsiusPerStep + kFpgaCelsiusOffset;
  diagnostics_[kFpgaTemperature].store(static_cast<float>(fpga), kRelaxed);
  // Unlike drift, this has no hysteresis: raw 532 (95.04 degC) raises the warning, 531 (94.36
  // degC) clears it.
  highTemperature_.store(fpga > kHighTemperatureCelsius, kRelaxed);

  const uint16_t(&sensor)[4] = block.sensorWords;
  const auto celsius = [](uint16_t word) { return static_cast<float>(instrument::SensorWordToCelsius(word)); };
  diagnostics_[kBoardTemperatureA].store(celsius(sensor[2]), kRelaxed);
  diagnostics_[kBoardTemperatureB].store(celsius(sensor[3]), kRelaxed);
  diagnostics_[kBoardTemperatureC].store(celsius(sensor[1]), kRelaxed);
  const float rfBoard = celsius(sensor[0]);
  diagnostics_[kRFBoardTemperature].store(rfBoard, kRelaxed);
  diagnostics_[kBoardTemperatureD].store(celsius(block.temperatureWord), kRelaxed);

  UpdateDrift(rfBoard);
  UpdateSFP(block.sfpReadings);
}

void AuxStatusReader::UpdateLossCount(uint32_t statusFlags) {
  const auto count = static_cast<int32_t>((statusFlags >> aux::kLossCountShift) & aux::kLossCountMask);
  // Testing for inequality, not growth, keeps the wrap of the 8-bit count from 255 to 0 a change.
  if (lastLossCount_ >= 0) lossCountChanged_.store(count != lastLossCount_, kRelaxed);
  lastLossCount_ = count;
}

void AuxStatusReader::UpdateDrift(float rfBoardTemperature) {
  const double drift = std::fabs(double{driftReference_.load(kRelaxed)} - rfBoardTemperature);
  // With a reference of 40 degC, 44.5 raises the warning, 43.5 leaves it as it was and 42.5 clears
  // it. Cooling to 35.5 raises it too.
  if (temperatureDrift_.load(kRelaxed)) {
    if (drift < kDriftClearCelsius) temperatureDrift_.store(false, kRelaxed);
  } else if (drift > kDriftSetCelsius) {
    temperatureDrift_.store(true, kRelaxed);
  }
}

void AuxStatusReader::UpdateSFP(const uint16_t (&readings)[4]) {
  // The first reading doubles as the presence mark; without a module all four values become 0.
  // With one, 6400 reads as 25 degC.
  const bool present = readings[0] != aux::kNoSfpModule;
  for (size_t i = 0; i < sfp_.size(); ++i) {
    const double steps = i == 0 ? kSfpTemperatureSteps : kSfpUnitSteps;
    sfp_[i].store(present ? static_cast<float>(readings[i] / steps) : 0.0f, kRelaxed);
  }
}

void AuxStatusReader::Reconfigure() {
  driftReference_.store(RFBoardTemperature(), kRelaxed);
  temperatureDrift_.store(false, kRelaxed);
}

float AuxStatusReader::RFBoardTemperature() const {
  return diagnostics_[kRFBoardTemperature].load(kRelaxed);
}

ZrDeviceDiagnostics AuxStatusReader::Diagnostics() const {
  const auto d = [this](Diagnostic i) { return diagnostics_[i].load(kRelaxed); };
  // Filled by position, so the order must match the fields of ZrDeviceDiagnostics.
  return ZrDeviceDiagnostics{d(kVoltage),           d(kCurrent),           d(kMonitorA),
                             d(kMonitorB),          d(kFpgaTemperature),   d(kBoardTemperatureA),
                             d(kBoardTemperatureB), d(kBoardTemperatureC), d(kRFBoardTemperature),
                             d(kBoardTemperatureD)};
}

zr::SFPDiagnostics AuxStatusReader::SFPDiagnostics() const {
  return zr::SFPDiagnostics{sfp_[0].load(kRelaxed), sfp_[1].load(kRelaxed), sfp_[2].load(kRelaxed),
                            sfp_[3].load(kRelaxed)};
}

}  // namespace zr
