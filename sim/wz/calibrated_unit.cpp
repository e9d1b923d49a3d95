/*
 * Builds an image for the requested model and serial and plugs a unit that carries it.
 */
#include "sim/wz/calibrated_unit.h"

#include <utility>

#include "sim/wz/usb_identity.h"

namespace sim::wz {

std::shared_ptr<UsbUnit> PlugCalibratedUnit(Model model, std::int32_t serial, UnitOptions options,
                                            CalImageOptions image) {
  image.model = model;
  image.serial = serial;
  options.model = model;
  // The image takes the serial as a number, the unit as text.
  options.serial = SerialText(serial);
  options.calibrationImage = BuildCalibrationImage(image);
  return UsbUnit::Plug(std::move(options));
}

}  // namespace sim::wz
