#pragma once

// The correction object of one open WZ50: it turns the unit's calibration
// image into interpolation tables, picks gain and attenuation for each
// acquisition and builds the per-bin amplitude corrections the engines apply.
// One derived class per model family (Corrections50A, Corrections50C); the
// device creates it at construction and owns it.
//
// Threading: configured and read on the caller's thread by the plans; the
// engines read the correction array only while no plan rebuilds it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "wz/core/settings/settings.h"
#include "wz/core/settings/sweep_plan_records.h"

namespace wz {

class Corrections {
 public:
  static constexpr int kSelfCalConstants = 576;
  static constexpr int kTuningOffsets = 12;

  virtual ~Corrections() = default;
  Corrections(const Corrections&) = delete;
  Corrections& operator=(const Corrections&) = delete;

  // Parses the image of `size` bytes; true when it holds calibration data.
  // An image shorter than the model's layout holds none.
  virtual bool Initialize(const uint8_t* image, size_t size) = 0;
  // Temperature pair and gain/attenuation for the coming acquisition.
  virtual bool Configure(double temperature, const Settings& settings, const SweepInfo& sweep) = 0;
  virtual int32_t GetGain(int32_t band) const = 0;
  virtual int32_t GetAtten(int32_t band) const = 0;
  // One value per bin of every patch into the correction array (dB, or
  // amplitude ratios when the settings are linear); `zeroSpan`: one constant
  // over the sweep length where the model supports it.
  virtual void BuildCorrectionArray(const Settings* settings, const SweepInfo* sweep, bool zeroSpan) = 0;
  // An FFT-wide correction vector for the I/Q paths.
  virtual void BuildIFCorrectionArray(const Settings* settings, const SweepInfo* sweep,
                                      std::vector<double>& out) = 0;
  virtual void ZeroCorrections() = 0;
  // The unit's trigger latency (samples) at frequency f.
  virtual int32_t GetTriggerDelay(double f) const = 0;
  virtual void ClearSelfCalConstants() = 0;
  // Copies kSelfCalConstants values; null is ignored.
  virtual void SetSelfCalConstants(const double* constants) = 0;

  // The reference oscillator's ratio to its nominal frequency. A crystal
  // reference is off by a few ppm, a worn one by tens: +-1000 ppm is far
  // beyond any unit, and keeps the plans' bin sizes and step counts within
  // their grids (a ratio of 0, infinity or NaN divides frequencies into
  // indices no table has).
  static constexpr double kMaxOscDeviation = 1e-3;
  static bool IsPlausibleOscRatio(double ratio) {
    return ratio >= 1.0 - kMaxOscDeviation && ratio <= 1.0 + kMaxOscDeviation;
  }
  double GetOscRatio() const { return oscRatio_; }
  // The caller has checked IsPlausibleOscRatio.
  void SetOscRatio(double ratio) { oscRatio_ = ratio; }
  // The last Initialize found values no unit can have (NaN, infinities,
  // levels beyond +-100 dB, an implausible oscillator ratio) and dropped
  // them: damaged tables count as absent, a damaged ratio as 1.0.
  bool DiscardedDamage() const { return discardedDamage_; }
  uint16_t GetWZ50DBaseTuningValue() const { return baseTuningWord_; }
  void SetWZ50DBaseTuningValue(uint16_t word) { baseTuningWord_ = word; }
  // The base tuning word plus the temperature offset interpolated at the
  // temperature of the last Configure, modulo 2^16.
  uint16_t GetWZ50DTempTuningValue() const;
  const std::vector<double>& GetCorrectionArray() const { return correctionArray_; }

  int32_t TemperatureIndex() const { return tempIndex_; }
  float TemperatureFraction() const { return tempFraction_; }

 protected:
  Corrections() = default;

  // Picks the calibration-temperature pair around `temperature`: below
  // temps[0] index 0 and fraction 0; temps[k] <= T < temps[k + 1] for
  // k < pairs gives index k and the fraction between them; at or above
  // temps[pairs] index `top` and fraction 1 (the upper row of the pair).
  void SelectTemperaturePair(double temperature, const float* temps, int pairs, int top);
  // Amplitude ratios of dB values, in place.
  static void ToLinear(double* values, size_t count);
  // Whether RF and IF tables (dB) and the calibration temperatures hold
  // values a unit can have.
  static bool TablesPlausible(const std::vector<std::span<const float>>& dbTables,
                              std::span<const float> temperatures);
  // An implausible ratio read from an image becomes 1.0, noted as damage.
  void TakeImageOscRatio(double ratio);

  double temperature_ = 0.0;
  double referenceLevel_ = 0.0;
  int32_t tempIndex_ = 0;
  float tempFraction_ = 0.0f;
  double oscRatio_ = 1.0;
  bool discardedDamage_ = false;
  uint16_t baseTuningWord_ = 40000;
  std::array<int16_t, kTuningOffsets> tempTuningOffsets_{};
  std::vector<double> correctionArray_;
};

}  // namespace wz
