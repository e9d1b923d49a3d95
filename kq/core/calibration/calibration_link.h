#pragma once

// What the calibration store and the model corrections ask of the analyzer:
// the two image reads and the KQ30 reference set-up. The device hands the
// store its link, which LinkCalibration adapts to this; the store's
// decisions and the models' set-up are thereby tested against a scripted
// link without a unit.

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

// A link of either build of the library as the store sees it. Link is the
// link's own class, so that its own flash dump is the one read.
template <class Link>
class LinkCalibration final : public CalibrationLink {
 public:
  explicit LinkCalibration(Link& link) : link_(link) {}

  bool ReadEepromImage(uint8_t* eeprom) override { return link_.ReadQvxFile(eeprom); }
  bool ReadFlashDump(uint8_t* eeprom, uint8_t* block, bool kq30) override {
    return link_.ReadBinFile(eeprom, block, kq30);
  }
  void AdjustOcxo(uint16_t dacValue) override { link_.KQ30AdjustOCXO(dacValue); }
  void SetBandCrossover(int code) override { link_.Set23Xover(code); }
  bool TimebaseLocked() override { return link_.CheckKQ30Timebase(); }

 private:
  Link& link_;
};

}  // namespace kq
