#pragma once

// The panel's calibration store and level model: reads the unit's qvx
// calibration file ("%.8d.qvx") and calibration block file ("D%.8d.bin")
// from the working directory and answers, for a frequency and a front-end
// setting, the input level (dBm) that drives the IF digitizer to full scale.
// Read-only once loaded; the sweeps call it from their thread.

#include <array>
#include <cstdint>
#include <istream>

#include "panel/core/temperature_corrections.h"

namespace panel {

constexpr int kEepromImageBytes = 4096;
constexpr int kQvxFileBytes = 3128;
constexpr int kFlatnessPoints = 51;
// Statuses of ReadCalData.
constexpr int kTemperatureFileMissing = 98;
constexpr int kCalFileMissing = 99;

class CVTCorrections : public CTemperatureCorrections {
 public:
  CVTCorrections();

  // Presets the first 2552 bytes of the image to 0x80 (no correction).
  void SetDefaults();
  // Loads both files (the block file only with useTemperatureCal) and
  // decodes the flatness tables and the timebase. 0, or 98 when the block
  // file is missing or short, 99 when the qvx file is (99 wins).
  int ReadCalData(void* usb);
  // 1 when the whole qvx file was read into the image, 0 otherwise (the
  // image then keeps its bytes).
  int LoadCalFile();
  int LoadTemperatureFile();
  // LoadCalFile() on the contents of an opened file (a stream that failed
  // to open reads as an empty file).
  int ReadCalFile(std::istream& file);
  // ReadCalData's last step: the flatness tables and the timebase from the
  // image as it stands.
  void DecodeCalImage();

  // Sample rate (Hz) of sample clock 0, 1 or another, on this unit's timebase.
  double GetNATSPAN(int clock) const;
  // Full-scale input level (dBm) at freq (Hz) for gain index 0 low, 1 mid,
  // 2 high, attenuation index 0..3, preamplifier and IF path.
  double CalcIFClip(double freq, int gain, int atten, bool preamp, bool if2_9) const;
  double GetTempCorr(double temperature, double freq, int gain, int atten, bool preamp, bool if2_9) const {
    return GetTemperatureCorrection(temperature, freq, gain, atten, preamp, if2_9);
  }
  // Linear power factor undoing the decimating filter's droop at offset (Hz)
  // from the IF centre.
  static double GetDecimatorFlatness(int decimation, double offset);

  // The tracking generator's qvx file ("TG%.8d.qvx" of tgSerialNumber) into
  // tgImage: 1 when all of it was read, 0 otherwise (tgImage then keeps its
  // bytes).
  int LoadTGCalFile();
  // LoadTGCalFile() on the contents of an opened file.
  int ReadTGCalFile(std::istream& file);
  // The tracking generator's attenuator setting (0..31) whose level at freq
  // (Hz) comes nearest to level (dB); current wins ties within 0.1 dB.
  int GetBestAttenSetting(double freq, double level, int current) const;

  // Self-test powers (dBm): of one 16384-sample capture, and the largest of
  // three broadband level readings around 150 MHz. usb is the link.
  double GetUSBKQPower(void* usb) const;
  double GetBBPower(void* usb) const;

  // Unsigned byte and little-endian 16-bit value of the image.
  int Byte(int offset) const { return eepromImage[static_cast<std::size_t>(offset)]; }
  int U16(int offset) const { return Byte(offset) | Byte(offset + 1) << 8; }

  std::array<uint8_t, kEepromImageBytes> eepromImage{};
  std::array<uint8_t, kEepromImageBytes> tgImage{};
  int32_t tgSerialNumber = 0;
  double timebaseRatio = 1.0;
  std::array<double, kFlatnessPoints> flatness10_7{};
  std::array<double, kFlatnessPoints> flatness2_9{};
  double temperature = 25.0;
  int32_t serialNumber = 0;
  bool useTemperatureCal = false;
};

}  // namespace panel
