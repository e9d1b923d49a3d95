#pragma once

// A simulated WZ50 whose flash holds a calibration image made for it: the
// one way tests, fuzz targets and benchmarks plug a unit that opens with
// known corrections.

#include <cstdint>
#include <memory>

#include "sim/wz/cal_image_builder.h"
#include "sim/wz/usb_unit.h"

namespace sim::wz {

// Plugs a unit of `model` with serial number `serial`, fed `options` (its
// signal, faults), whose flash holds the image `image` describes; the model,
// serial and image fields of both are set here.
std::shared_ptr<UsbUnit> PlugCalibratedUnit(Model model, std::int32_t serial, UnitOptions options = {},
                                            CalImageOptions image = {});

}  // namespace sim::wz
