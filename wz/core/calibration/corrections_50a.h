#pragma once

// The WZ50A's correction object. Its image (cal_image.h) holds six RF tables
// of [attenuation step 4][gain 4][temperature 8] arrays over frequency, four
// IF tables of 8 temperature rows over the IF, eight calibration
// temperatures, trigger delays per temperature and hardware band, and the
// reference-oscillator ratio. Gain and attenuation are chosen per software
// band (the five lolut50A entries); the 576 IF self-calibration constants
// come from Device50A's self-calibration.

#include <array>
#include <cstdint>
#include <vector>

#include "wz/core/calibration/corrections.h"

namespace wz {

class Corrections50A final : public Corrections {
 public:
  static constexpr int kBands = 5;
  static constexpr int kRfTables = 6;
  static constexpr int kIfTables = 4;
  static constexpr int kTemperatures = 8;
  static constexpr int kIfPoints = 301;
  static constexpr int kHardwareBands = 4;
  static constexpr double kSelfCalSpacing = 39062.5;  // Hz
  static constexpr double kSelfCalFirstOffset = -11.25e6;

  // One RF range: [attenuation][gain][temperature] arrays of `points`
  // values (dB) from `start`, `step` apart (table 0: decades from 10 kHz).
  struct RfTable {
    int32_t points;
    double start;
    double stop;
    double step;
    std::vector<float> values;
    const float* Array(int atten, int gain, int temperature) const;
    float* Array(int atten, int gain, int temperature);
  };

  Corrections50A();

  bool Initialize(const uint8_t* image, size_t size) override;
  bool Configure(double temperature, const Settings& settings, const SweepInfo& sweep) override;
  int32_t GetGain(int32_t band) const override;
  // 0, 10, 20 or 30 dB.
  int32_t GetAtten(int32_t band) const override;
  void BuildCorrectionArray(const Settings* settings, const SweepInfo* sweep, bool zeroSpan) override;
  void BuildIFCorrectionArray(const Settings* settings, const SweepInfo* sweep,
                              std::vector<double>& out) override;
  void ZeroCorrections() override;
  int32_t GetTriggerDelay(double f) const override;
  void ClearSelfCalConstants() override;
  void SetSelfCalConstants(const double* constants) override;

  // Automatic gain (and attenuation when that is automatic too) of `band`
  // for a span from start to stop.
  void GetBandGain(int32_t band, double start, double stop);
  // Total correction (dB) at RF centre + offset.
  double GetSingleCorrection(int32_t band, double center, double offset, double ifOffset) const;
  // The IF and self-calibration part of it.
  double GetIFCorrection(int32_t band, double offset, double ifOffset) const;
  // Tracking-generator sweeps: every band at `gain` and attenuation step
  // `atten`, and binsPerStep values per patch across its 20 MHz (the first
  // patch from the sweep's skip count on), into the correction array of
  // sweep-length values.
  void BuildWZTGCorrectionArray(const Settings* settings, const SweepInfo* sweep, int binsPerStep, int gain,
                                int atten);
  // Attenuation step (0..3, -1 automatic) of a band, as chosen.
  int32_t GetAttenIndex(int32_t band) const { return atten_[Clamp(band)]; }
  const double* SelfCalConstants() const { return selfCal_.data(); }
  const float* CalibrationTemperatures() const { return temps_.data(); }

 private:
  static size_t Clamp(int32_t band);
  const RfTable& TableFor(int32_t band, double f) const;
  // The self-calibration part alone, interpolated at an IF offset.
  double SelfCalAt(double offset) const;
  bool TablesReadPlausible() const;
  void ParseTriggerTable(const uint8_t* at);

  std::array<int32_t, kBands> gain_{};
  std::array<int32_t, kBands> atten_{};
  std::array<RfTable, kRfTables> rf_;
  // [table][temperature][point]
  std::array<std::array<std::array<float, kIfPoints>, kTemperatures>, kIfTables> if_{};
  std::array<std::array<float, kHardwareBands>, kTemperatures> trigger_{};
  std::array<float, kTemperatures> temps_{};
  std::array<double, kSelfCalConstants> selfCal_{};
};

}  // namespace wz
