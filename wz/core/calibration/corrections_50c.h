#pragma once

// The correction object of the WZ50C (device type 2, board revisions 1 and 2)
// and the WZ50D (type 3). Their images (cal_image.h) hold RF tables per LO
// band of [attenuation step 4][gain 4][temperature 12] arrays, one IF table
// per band of 12 temperature rows on a 78125 Hz grid, IF slope polynomials
// per temperature and 20 MHz point, twelve calibration temperatures, trigger
// delays per temperature and band, and the two rough-gain tables the sweep
// command carries. The WZ50C adds a list of timebase corrections, the WZ50D
// a list of tuning words and temperature tuning offsets; the device writes
// new entries of both back to flash.
//
// One gain and one attenuation are chosen for the whole acquisition.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "wz/core/calibration/corrections.h"

namespace wz {

class Corrections50C final : public Corrections {
 public:
  static constexpr int kTemperatures = 12;
  static constexpr int kIfPoints = 384;
  static constexpr int kIfZeroPoint = 191;
  static constexpr double kIfGridStep = 78125.0;  // Hz
  static constexpr int kGridPoints = 310;         // 20 MHz points of the rough-gain and slope tables
  static constexpr int kSlopeCoefficients = 6;
  static constexpr int kTimebaseSlots = 256;
  static constexpr int kTuningWordSlots = 256;
  // The sweep command has room for this many (count, value) rough-gain pairs.
  static constexpr int kMaxRoughGainPairs = 128;

  struct RfTable {
    int32_t bandIndex;
    int32_t points;
    double start;  // Hz
    double stop;   // Hz
    double step;   // Hz; band 0: decades
    std::vector<float> values;
    const float* Array(int atten, int gain, int temperature) const;
  };

  // The tables of the model: type 2 with its board revision (revisions
  // other than 1 are revision 2), any other type the WZ50D.
  Corrections50C(int32_t deviceType, int32_t revision);

  bool Initialize(const uint8_t* image, size_t size) override;
  bool Configure(double temperature, const Settings& settings, const SweepInfo& sweep) override;
  int32_t GetGain(int32_t band) const override;
  int32_t GetAtten(int32_t band) const override;
  void BuildCorrectionArray(const Settings* settings, const SweepInfo* sweep, bool zeroSpan) override;
  void BuildIFCorrectionArray(const Settings* settings, const SweepInfo* sweep,
                              std::vector<double>& out) override;
  void ZeroCorrections() override;
  int32_t GetTriggerDelay(double f) const override;
  void ClearSelfCalConstants() override;
  void SetSelfCalConstants(const double* constants) override;

  // The parsers Initialize picks by device type.
  bool Initialize50C(const uint8_t* image);
  bool Initialize50D(const uint8_t* image);
  void FindMinCorrections();
  void SolveGainAtten50C(double temperature, double referenceLevel);

  // The three parts of a correction (dB) and their sum.
  double GetRFCorrection(int32_t band, double f) const;
  double GetIFCorrection(int32_t band, double offset) const;
  double GetSlopeCorrection(double f, double offset) const;
  double GetSingleCorrection(int32_t band, double center, double offset) const;
  // Tracking-generator sweeps at `gain` and attenuation step `atten`:
  // binsPerStep values per patch across its 20 MHz (the first patch from the
  // sweep's skip count on) into the correction array of sweep-length values.
  void BuildWZTGCorrectionArray(const Settings* settings, const SweepInfo* sweep, int binsPerStep, int gain,
                                int atten);
  // 2048 copies of band 0's RF value at f.
  void BuildBandZeroCorrectionArray(std::vector<double>& out, double f) const;

  // Rough gains: table A for gains 0 and 1, table B for 2 and 3.
  void SetRoughGains(const uint8_t* tableA, const uint8_t* tableB);
  static int32_t GetRoughGainIndex(double f);
  uint8_t GetRoughGain(double f) const;
  // The per-step rough gains of a sweep as (count, value) runs into `out`
  // (2 x kMaxRoughGainPairs bytes). False, with `out` unspecified, when the
  // patches need more runs than the command has room for.
  bool GetRoughGainArray(std::span<uint8_t, 2 * kMaxRoughGainPairs> out, const PatchInfo& patches,
                         int* pairCount) const;

  // WZ50C: stores `ratio` in the first free timebase slot and makes it the
  // oscillator ratio; the slot's byte offset in the image, -1 when full.
  int32_t AddTimebaseCorrection(double ratio);
  // WZ50D tuning words: free slots; add one (false when full); all 256.
  int32_t GetTuningWordSlotsAvailable50D() const;
  bool AddTuningWord50D(uint16_t word);
  void GetTuningWordArray50D(uint16_t* words) const;

  int32_t AttenIndex() const { return atten_; }
  int32_t DeviceType() const { return deviceType_; }
  const float* CalibrationTemperatures() const { return temps_.data(); }
  std::span<const uint8_t, kGridPoints> RoughGainTable(bool tableB) const {
    return tableB ? roughB_ : roughA_;
  }

 private:
  bool IsWZ50D() const { return deviceType_ == 3; }
  const RfTable& Rf(int32_t band) const;
  // Index of a frequency on the 20 MHz grid.
  static int GridIndex(double f) { return GetRoughGainIndex(f); }
  float V(int band, int point, int atten, int gain, double ref) const;
  bool TablesReadPlausible() const;
  void ReadTables(const uint8_t* image, size_t rfOffset, size_t ifOffset, size_t slopeOffset,
                  size_t temperatureOffset, int storedTemperatures, size_t triggerOffset);

  int32_t gain_ = 0;
  int32_t atten_ = 0;
  std::vector<RfTable> rf_;
  std::vector<double> ifCenters_;
  // [band][temperature][point]
  std::vector<std::array<std::array<float, kIfPoints>, kTemperatures>> if_;
  // [temperature][point][coefficient]
  std::vector<float> slopes_;
  // [temperature][band]
  std::vector<std::array<float, 14>> trigger_;
  std::array<float, kTemperatures> temps_{};
  // Per temperature: band and point of the smallest gain-3 value, band and
  // point of the smallest gain-0 value (attenuation step 1).
  std::array<std::array<int32_t, kTemperatures>, 4> minLocations_{};
  std::array<uint8_t, kGridPoints> roughA_{};
  std::array<uint8_t, kGridPoints> roughB_{};
  std::array<double, kSelfCalConstants> selfCal_{};
  std::array<double, kTimebaseSlots> timebase_{};
  std::array<uint16_t, kTuningWordSlots> tuningWords_{};
  const int32_t deviceType_;
  const int32_t revision_;
};

}  // namespace wz
