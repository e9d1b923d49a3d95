#pragma once

// Corrections10: the calibration of the KQ10 models. Type 2 combines the
// EEPROM image (amplitude, preamplifier and IF tables, IF-clip words, the
// timebase word) with the 16-temperature calibration block, interpolated
// bilinearly in frequency and temperature about the reference block 6.
// Type 1 (EEPROM image alone) uses fixed constants where type 2 reads
// measured values, and has no preamplifier.

#include <array>
#include <memory>

#include "kq/core/calibration/device_corr.h"

namespace kq {

class Corrections10 : public DeviceCorr {
 public:
  static constexpr int kBlocks = 16;
  static constexpr int kLowBandPoints = 150;   // 1 MHz grid
  static constexpr int kHighBandPoints = 426;  // 10 MHz grid from 150 MHz
  static constexpr int kAttenSteps = 4;
  static constexpr int kReferenceBlock = 6;

  Corrections10(uint8_t* block, uint8_t* eeprom, kqDeviceType type);
  ~Corrections10() override;

  bool IsKQ10A() const { return deviceType == 1; }

  // Parses the block (type 2) and takes the timebase ratio from the EEPROM
  // image; sends nothing to the unit. Always 0.
  kqStatus Initialize(CalibrationLink& link) override;
  double GetCorrectionAt(double freq, int atten, int gain, IFFreqType ifType, double ifOffset,
                         int band) override;
  void GetBestGainAtten(double correction, double refLevel, int* atten, int* gain) override;
  bool BlockPlausible() override;
  // 1 from 150 MHz up, else 0.
  int GetBand(double freq) override;
  double CalcBBAmp(double, int, int, int, bool) override { return 0.0; }

 private:
  // One temperature block of the calibration file, rearranged.
  struct TemperatureBlock {
    std::array<std::array<double, kAttenSteps>, kLowBandPoints> low;
    std::array<std::array<double, kAttenSteps>, kHighBandPoints> high;
    std::array<double, kHighBandPoints> preamp;
    std::array<double, kLowBandPoints> ifLow;
    std::array<double, kHighBandPoints> ifHigh;
    double temperature;
  };
  using Blocks = std::array<TemperatureBlock, kBlocks>;

  void ParseKQ10Bin();
  // Erased entries of the parsed tables take the reference block's value, or
  // no correction where that is erased too (erased_entries.h).
  void FillErasedEntries();
  bool IsLowBand(double freq, int band) const;
  double CalcKQ10BTemperatureCorrection(double freq, int atten, IFFreqType ifType, int band) const;
  double CalcKQ10BRawIFClip(int gain, bool lowBand) const;
  double CalcKQ10BLowBandCorrection(double freq, int atten) const;
  double CalcKQ10BHighBandCorrection(double freq, int atten) const;
  double CalcKQ10BIFClip(double freq, int atten, int gain, IFFreqType ifType, int band) const;
  double GetIFCorrection(IFFreqType ifType, double ifOffset) const;
  double E(int offset) const { return eepromImage[offset]; }
  double W(int offset) const;

  std::unique_ptr<Blocks> blocks_;
};

}  // namespace kq
