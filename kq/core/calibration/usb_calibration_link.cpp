// The store's unit reads and the KQ30 set-up over the analyzer's command link.
// Kept apart from corrections.cpp so that the store's own code links without
// the transport.

#include "kq/core/calibration/calibration_link.h"
#include "kq/core/calibration/corrections.h"
#include "kq/core/transport/usb_interface.h"

namespace kq {
namespace {

class UsbCalibrationLink final : public CalibrationLink {
 public:
  explicit UsbCalibrationLink(USBInterface& link) : link_(link) {}

  bool ReadEepromImage(uint8_t* eeprom) override { return link_.ReadQvxFile(eeprom); }
  bool ReadFlashDump(uint8_t* eeprom, uint8_t* block, bool kq30) override {
    return link_.ReadBinFile(eeprom, block, kq30);
  }
  void AdjustOcxo(uint16_t dacValue) override { link_.KQ30AdjustOCXO(dacValue); }
  void SetBandCrossover(int code) override { link_.Set23Xover(code); }
  bool TimebaseLocked() override { return link_.CheckKQ30Timebase(); }

 private:
  USBInterface& link_;
};

}  // namespace

kqStatus Corrections::Initialize(const UnitIdentity& unit, USBInterface* link) {
  UsbCalibrationLink calibrationLink(*link);
  return Initialize(unit, calibrationLink);
}

}  // namespace kq
