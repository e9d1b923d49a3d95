#pragma once

// A CalibrationLink that answers from images a test gives it, counts what it
// was asked, and fails on demand (an image that arrives short).

#include <cstdint>
#include <cstring>
#include <vector>

#include "kq/core/calibration/calibration_link.h"

namespace kq_test {

class ScriptedLink : public kq::CalibrationLink {
 public:
  std::vector<uint8_t> eeprom;  // 4096 bytes
  std::vector<uint8_t> block;   // the flash dump's block bytes
  bool failReads = false;
  bool timebaseLocked = false;

  int eepromReads = 0;
  int flashDumps = 0;
  std::vector<uint16_t> ocxoValues;
  std::vector<int> crossoverCodes;

  bool ReadEepromImage(uint8_t* out) override {
    ++eepromReads;
    if (failReads) return false;
    std::memcpy(out, eeprom.data(), eeprom.size());
    return true;
  }
  bool ReadFlashDump(uint8_t* eepromOut, uint8_t* blockOut, bool kq30) override {
    ++flashDumps;
    if (failReads) return false;
    if (!kq30) std::memcpy(eepromOut, eeprom.data(), eeprom.size());
    std::memcpy(blockOut, block.data(), block.size());
    return true;
  }
  void AdjustOcxo(uint16_t value) override { ocxoValues.push_back(value); }
  void SetBandCrossover(int code) override { crossoverCodes.push_back(code); }
  bool TimebaseLocked() override { return timebaseLocked; }
  int UnitReads() const { return eepromReads + flashDumps; }
};

}  // namespace kq_test
