/*
 * Turns the raw words of an aux block into physical units and keeps only the newest set. Each
 * accepted block replaces the whole set under the mutex, and the getters copy out of it. The drift
 * check compares that set with a temperature saved by Reconfigure, so it means something only once
 * a block has arrived before that call.
 */
#include "yq/core/aux/aux_status_reader.h"

#include <cmath>

namespace yq {
namespace {

// Units of the readings' raw words.
constexpr double kVoltsPerCount = 0.00553;
constexpr double kAmpsPerCount = 0.002;
constexpr double kFanReadingPerCount = 0.078125;
constexpr double kFanSetPointCelsiusPerCount = 0.0625;

}  // namespace

void AuxStatusReader::Update(const AuxData& block) {
  if (block.magic != aux::kMagic) return;
  StatusReadings next;
  next.temperature = ConvertTempAuxToC(block.temperature);
  // A raw word of 1000 gives 5.53 V.
  next.voltage = static_cast<float>(block.supplyVoltage * kVoltsPerCount);
  next.current = static_cast<float>(block.supplyCurrent * kAmpsPerCount);
  next.fanReading = static_cast<float>(block.fanReading * kFanReadingPerCount);
  next.fanSetPoint = static_cast<float>(block.fanSetPoint * kFanSetPointCelsiusPerCount);
  next.statusWord = block.statusWord;
  // The conversion is done before locking, so readers wait only for the copy.
  std::lock_guard lock(mutex_);
  readings_ = next;
}

void AuxStatusReader::Reconfigure() {
  std::lock_guard lock(mutex_);
  driftReference_ = readings_.temperature;
}

StatusReadings AuxStatusReader::Readings() const {
  std::lock_guard lock(mutex_);
  return readings_;
}

float AuxStatusReader::Temperature() const {
  std::lock_guard lock(mutex_);
  return readings_.temperature;
}

bool AuxStatusReader::TempWarning() const {
  std::lock_guard lock(mutex_);
  // The comparison is strict and works both ways: from a reference of 40, 42 does not warn but
  // 37.5 does.
  return std::fabs(readings_.temperature - driftReference_) > kDriftWarningCelsius;
}

bool AuxStatusReader::HasDithering() const {
  std::lock_guard lock(mutex_);
  return (readings_.statusWord & aux::kNoDithering) == 0;
}

}  // namespace yq
