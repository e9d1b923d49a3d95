#pragma once

// AuxStatusReader keeps what the last aux block said about the unit's health:
// supply and monitor readings, temperatures with the drift and
// high-temperature warnings, status flags, the data-loss count, GPIO inputs,
// SFP module readings, the LO readback word and the timebase DAC value.
//
// Threading: Update runs on whichever thread handles an aux block (an
// engine's data thread, or the caller's thread for idle queries), one thread
// at a time; Reconfigure runs on the caller's thread while no engine runs.
// Every value a caller reads is an atomic written once per block, so readers
// take no lock; a reader may see values of two consecutive blocks mixed.

#include <array>
#include <atomic>
#include <cstdint>

#include "zr/core/aux/aux_data.h"
#include "zr/core/settings/device_records.h"
#include "instrument/calibration/sensor_word.h"
#include "zr/core/zr_api.h"

namespace zr {

// Firmware version as an aux block's status word reports it.
struct AuxFirmwareVersion {
  int major = 0;
  int minor = 0;
  int revision = 0;
};

// USB models carry major and minor in their own words and the revision in the
// status word; networked models pack major and revision into the status word
// and report no minor number apart, so minor repeats major there.
AuxFirmwareVersion FirmwareVersionOf(const AuxData& block, bool networked);

class AuxStatusReader {
 public:
  // FPGA temperature above which the high-temperature warning is raised (degC).
  static constexpr double kHighTemperatureCelsius = 95.0;
  // Drift of the RF board temperature since the last Reconfigure (degC) that
  // raises the drift warning, and the drift below which it clears again; the
  // gap keeps the warning from flickering around one threshold.
  static constexpr double kDriftSetCelsius = 4.0;
  static constexpr double kDriftClearCelsius = 3.0;

  AuxStatusReader() = default;
  AuxStatusReader(const AuxStatusReader&) = delete;
  AuxStatusReader& operator=(const AuxStatusReader&) = delete;

  // Decodes one block. The caller has checked its magic and a nonzero status
  // word (a block without them must leave every value as it was).
  void Update(const AuxData& block);

  // Takes the present RF board temperature as the reference of the drift
  // warning and clears the warning: called at every configuration, so the
  // warning measures the drift since then.
  void Reconfigure();

  ZrDeviceDiagnostics Diagnostics() const;
  float RFBoardTemperature() const;  // degC
  zr::SFPDiagnostics SFPDiagnostics() const;
  uint8_t GPIOInputs() const { return gpioInputs_.load(std::memory_order_relaxed); }
  uint32_t LOReadback() const { return loReadback_.load(std::memory_order_relaxed); }
  uint16_t TimebaseDac() const { return timebaseDac_.load(std::memory_order_relaxed); }

  // The whole status flags word of the last block (aux::StatusFlag).
  uint32_t StatusFlags() const { return statusFlags_.load(std::memory_order_relaxed); }
  bool ADCOverflow() const { return HasFlag(aux::kAdcOverflow); }
  bool FastPathDataLoss() const { return HasFlag(aux::kFastPathDataLoss); }
  bool DataLoss() const { return HasFlag(aux::kDataLoss); }
  bool JESDNotReady() const { return HasFlag(aux::kJesdNotReady); }
  bool TimebaseDisciplined() const { return HasFlag(aux::kDisciplined); }

  bool TemperatureDrift() const { return temperatureDrift_.load(std::memory_order_relaxed); }
  bool HighTemperature() const { return highTemperature_.load(std::memory_order_relaxed); }
  // The loss count differs from the previous block's. Never true for the
  // first block the reader sees: there is nothing to compare with.
  bool LossCountChanged() const { return lossCountChanged_.load(std::memory_order_relaxed); }
  // What the I/Q streaming and I/Q sweep-list engines report as sample loss:
  // the data-loss flag, or a change of the loss count, which the unit also
  // uses to report a loss that the flag alone would miss.
  bool IQSampleLoss() const { return DataLoss() || LossCountChanged(); }

 private:
  // Positions of the diagnostic values, in the order of ZrDeviceDiagnostics.
  enum Diagnostic {
    kVoltage,
    kCurrent,
    kMonitorA,
    kMonitorB,
    kFpgaTemperature,
    kBoardTemperatureA,
    kBoardTemperatureB,
    kBoardTemperatureC,
    kRFBoardTemperature,
    kBoardTemperatureD,
    kDiagnosticCount
  };

  bool HasFlag(aux::StatusFlag flag) const { return (StatusFlags() & flag) != 0; }
  void UpdateLossCount(uint32_t statusFlags);
  void UpdateDrift(float rfBoardTemperature);
  void UpdateSFP(const uint16_t (&readings)[4]);

  std::array<std::atomic<float>, kDiagnosticCount> diagnostics_{};
  std::array<std::atomic<float>, 4> sfp_{};  // order of zr::SFPDiagnostics
  std::atomic<uint8_t> gpioInputs_{0};
  std::atomic<uint32_t> statusFlags_{0};
  std::atomic<bool> temperatureDrift_{false};
  std::atomic<bool> highTemperature_{false};
  std::atomic<bool> lossCountChanged_{false};
  // -1 until the first block; touched only by Update.
  int32_t lastLossCount_ = -1;
  std::atomic<uint32_t> loReadback_{0};
  std::atomic<uint16_t> timebaseDac_{0};
  std::atomic<float> driftReference_{0.0f};  // degC, RF board at the last Reconfigure
};

}  // namespace zr
