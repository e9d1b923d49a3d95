#pragma once

// Corrections30: the calibration of the KQ30 models, all of it from the
// 12-temperature calibration block (the EEPROM image is not used). Lookups
// interpolate the IF-clip tables between two of blocks 4..10 by temperature.
// Initialize also sets the unit up from the block: the reference oscillator's
// DAC value, the crossover between front-end bands 3 and 4, and (when the
// unit runs on a locked reference) an exact timebase.

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <span>

#include "kq/core/calibration/device_corr.h"

namespace kq {

class Corrections30 : public DeviceCorr {
 public:
  static constexpr int kBlocks = 12;
  static constexpr int kColumns = 5;  // attenuation/IF-path columns of the IF-clip rows
  static constexpr int kReferenceBlock = 6;

  Corrections30(uint8_t* block, uint8_t* eeprom, kqDeviceType type);
  ~Corrections30() override;

  // Parses the block, programs the unit (OCXO value, band crossover) and
  // checks its reference. Always 0.
  kqStatus Initialize(CalibrationLink& link) override;
  double GetCorrectionAt(double freq, int atten, int gain, IFFreqType ifType, double ifOffset,
                         int band) override;
  void GetBestGainAtten(double correction, double refLevel, int* atten, int* gain) override;
  int GetBand(double freq) override { return GetFSCorrectionBand(freq); }
  double CalcBBAmp(double freq, int atten, int gainCode, int adc, bool unused) override;
  bool BlockPlausible() override;

  int GetFSCorrectionBand(double freq) const;
  double CrossoverFrequency() const { return crossoverFreq_; }
  int CrossoverCode() const { return crossoverCode_; }

 private:
  struct LevelPoint {
    uint16_t adc = 0;
    float level = 0.0f;  // dBm
    bool Erased() const { return !std::isfinite(level); }
  };
  using ClipRow = std::array<float, kColumns>;
  // One temperature block of the calibration file, rearranged.
  struct TemperatureBlock {
    std::array<float, 52> ifResponse0;
    std::array<float, 52> ifResponse1;
    std::array<ClipRow, 6 + 6 + 30 + 24 + 401 + 351 + 351 + 376 + 376> clipRows;
    std::array<LevelPoint, 1286> broadband;       // 10 MHz grid from 200 MHz
    std::array<LevelPoint, 100> broadbandNarrow;  // 3 MHz grid from 8.3 GHz
    std::array<LevelPoint, 21> lowGainCurve;
    std::array<LevelPoint, 16> highGainCurve;
    float gain1Offset;
    float temperature;
  };
  struct Tables {
    std::array<TemperatureBlock, kBlocks> blocks;
    uint16_t ocxoDac;
    uint16_t timebaseWord;
  };
  struct TemperaturePair {
    int lo;
    int hi;
    float v;  // weight of hi
  };

  void ParseKQ30Bin();
  // Erased entries of the parsed tables take the reference block's value, or
  // no correction where that is erased too (erased_entries.h). The broadband
  // levels are filled once made relative, in RemoveDetectorLevels.
  void FillErasedEntries();
  void RemoveDetectorLevels();
  void FindCrossover();
  TemperaturePair TemperatureBlocks() const;
  double CalcIFClip30SingleTemp(double freq, int gain, int atten, int band, IFFreqType ifType,
                                int t) const;
  double CalcKQ30IFClip(double freq, int atten, int gain, IFFreqType ifType, int band) const;
  double GetIFCorrection(IFFreqType ifType, double ifOffset) const;
  // A detector curve's level (dBm) at an ADC reading, linear between points.
  static float DetectorLevel(std::span<const LevelPoint> curve, int adc);
  double GetBBFreqOfsSingleTemp(float freq, int t) const;

  double crossoverFreq_ = 0.0;
  int crossoverCode_ = 0;
  std::unique_ptr<Tables> tables_;
};

}  // namespace kq
