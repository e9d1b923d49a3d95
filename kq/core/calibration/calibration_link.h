#pragma once

// What the calibration store and the model corrections ask of the analyzer:
// the two image reads and the KQ30 reference set-up. The device hands the
// store its USBInterface, which usb_calibration_link.cpp adapts to this; the
// store's decisions and the models' set-up are thereby tested against a
// scripted link without a unit.

#include <cstdint>

namespace kq {

class CalibrationLink {
 public:
  virtual ~CalibrationLink() = default;
  // The 4096-byte EEPROM image. False unless all of it arrived intact.
  virtual bool ReadEepromImage(uint8_t* eeprom) = 0;
  // The flash dump: KQ10 -> EEPROM image and 458752 block bytes; KQ30 ->
  // 577536 block bytes. False unless the whole dump arrived.
  virtual bool ReadFlashDump(uint8_t* eeprom, uint8_t* block, bool kq30) = 0;
  // KQ30 reference oscillator tuning value.
  virtual void AdjustOcxo(uint16_t dacValue) = 0;
  // KQ30 crossover code between front-end bands 3 and 4.
  virtual void SetBandCrossover(int code) = 0;
  // KQ30: the unit runs on a locked reference (false also when it did not answer).
  virtual bool TimebaseLocked() = 0;
};

}  // namespace kq
