#pragma once

// Measures the VCO table of a unit still in production (serial number
// 11111111): the synthesizer is set up for calibration by direct SPI frames,
// then tuned to every 20 MHz row of VCO frequency, and the core, capacitor
// and DAC-current codes it locked with are read back. The result is one row
// {k, core, capacitor, DAC current} per VCO frequency 4k MHz, k = 1870,
// 1875, ... 3845 (396 rows, row j for table row j of QraCBBData); the rows
// from k = 3756 on lie above the VCO's range and hold zeros.
//
// Runs on the caller's thread, with a transport of its own; it blocks for
// the whole measurement (hundreds of SPI exchanges).

#include <cstdint>
#include <vector>

namespace qra {

constexpr int kVcoMeasurementSerial = 11111111;

// qraNoError with all 396 rows; qraOpenErr when the unit cannot be
// connected (table empty); qraUSBTransferErr when the transport failed and
// qraInvalidOperationErr when a row never locked: table then holds the rows
// measured before it.
int MeasureVcoTable(std::vector<std::vector<uint32_t>>& table);

}  // namespace qra
