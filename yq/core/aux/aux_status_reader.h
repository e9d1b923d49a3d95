#pragma once

// AuxStatusReader keeps what the last aux block said about the unit's health:
// temperature, supply voltage and current, fan reading and set point, and the
// status word; and the temperature at the last configuration, against which
// the engines raise the drift warning (yqTempDrift).
//
// Threading: Update runs on whichever thread handles an aux block (an
// engine's USB thread, or the caller's thread for idle queries); the other
// members on the caller's and the engines' threads. One mutex guards the
// readings, so a reader always sees those of one block.

#include <cstdint>
#include <mutex>

#include "yq/core/aux/aux_data.h"
#include "instrument/calibration/sensor_word.h"

namespace yq {

// Degrees C of an aux temperature word.
inline float ConvertTempAuxToC(uint16_t raw) { return static_cast<float>(instrument::SensorWordToCelsius(raw)); }

struct StatusReadings {
  float temperature = 0.0f;  // degC
  float voltage = 0.0f;      // V
  float current = 0.0f;      // A
  float fanReading = 0.0f;
  float fanSetPoint = 45.0f;  // degC; the unit's own before its first block
  uint32_t statusWord = 0;    // aux::StatusBit
};

class AuxStatusReader {
 public:
  // Drift of the temperature since the last Reconfigure above which the
  // engines warn (degC).
  static constexpr float kDriftWarningCelsius = 2.0f;

  AuxStatusReader() = default;
  AuxStatusReader(const AuxStatusReader&) = delete;
  AuxStatusReader& operator=(const AuxStatusReader&) = delete;

  // Takes the readings of one block; a block without the aux magic changes
  // nothing.
  void Update(const AuxData& block);
  // The present temperature becomes the reference of the drift warning.
  void Reconfigure();

  StatusReadings Readings() const;
  float Temperature() const;
  // The temperature moved more than kDriftWarningCelsius since Reconfigure.
  bool TempWarning() const;
  // Status bit 0 clear: the unit dithers its converter.
  bool HasDithering() const;

 private:
  mutable std::mutex mutex_;
  StatusReadings readings_;      // guarded by mutex_
  float driftReference_ = 0.0f;  // guarded by mutex_
};

}  // namespace yq
