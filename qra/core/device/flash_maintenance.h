#pragma once

// The maintenance operations on a unit's flash areas (the FX3 firmware, the
// calibration image, the VCO table) and the timebase DAC log. Flash answers
// the host only in SPI mode: each operation switches it on first (returning
// that failure at once) and off again at the end. An operation stops at the
// first failed page or sector; what was written before stays written.
//
// Results are the device's statuses: qraNoError or qraUSBTransferErr, and
// the failure of SPI mode; the flash stays as the unit's transport left it.

#include <cstdint>

#include "qra/core/calibration/cal_images.h"
#include "qra/core/device/qra_device.h"
#include "qra/core/frontend/vco_table.h"

namespace qra {

int ClearFx3(Device& device);
// has: page 0 or page 256 holds anything.
int HasFx3(Device& device, bool& has);

// The sectors of the model's calibration image.
int ClearAdjustments(Device& device);
// has: the first page of any calibration sector holds anything (a sector
// programmed only past its first page does not count).
int HasAdjustments(Device& device, bool& has);
// The image's pages from page 512 on; writing does not erase first.
int ReadAdjustments(Device& device, Qra50CalData& image);
int ReadAdjustments(Device& device, Qra80CalData& image);
int WriteAdjustments(Device& device, const Qra50CalData& image);
int WriteAdjustments(Device& device, const Qra80CalData& image);

int ClearVcoTable(Device& device);
int HasVcoTable(Device& device, bool& has);
int WriteVcoTable(Device& device, const QraCBBData& table);

// Appends `code` to the DAC log of the image in use: in its first free
// entry, written to flash, then used at once. The unit's calibration cache
// is removed either way, so the next open reads flash again.
// qraInvalidOperationErr, with nothing written, when the log is full.
int WriteNewDACToFlash(Device& device, uint16_t code);

}  // namespace qra
