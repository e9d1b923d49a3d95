#pragma once

// Corrections owns the unit's calibration image and answers every
// calibration question of the measurement path: the temperature slot pair,
// the timebase tuning offset, the rough gain and RF correction of an LO step,
// the 31-tap IF correction filter the unit applies to its I and Q samples, and
// the amplitude correction of the lowest frequencies.
//
// The temperature interpolation is chosen by SetCurrentTemp (the device calls
// it before building a plan), so a plan is built with one fixed interpolation.
// Lookups never fail: steps (1..490), attenuator indices (0..6) and channels
// are clamped to the tables.
//
// Threading: no lock. Used from the configuring thread only; engines receive
// the computed gains and taps in their plans.

#include <cstdint>
#include <memory>
#include <vector>

#include "dsp/types.h"
#include "yq/core/calibration/yq70_cal_data.h"
#include "yq/core/yq_api.h"
#include "instrument/calibration/temperature_slots.h"

namespace yq {

class Corrections {
 public:
  static constexpr int kIFTaps = 31;

  // The neutral image, temperature mode, slot 0.
  Corrections();
  Corrections(const Corrections&) = delete;
  Corrections& operator=(const Corrections&) = delete;

  // Copies the whole image in. Returns yqNoError, yqNullPtrErr (nothing
  // changed) for a null image, or yqInvalidCalData when its tables are not
  // plausible (cal::HasPlausibleTables): the neutral image is taken
  // instead.
  YqStatus LoadCorrections(const YQ70CalData* cal);
  const YQ70CalData& Image() const { return *image_; }

  // Low 32 bits of the image's calibration date.
  uint32_t GetCalDate() const;

  // Mode yqCorrectionModeFixedIndex uses the correction index; any other value
  // follows the temperature. Both take effect at the next SetCurrentTemp.
  YqStatus SetCorrectionMode(YqCorrectionMode mode);
  // An index outside 0..6 is stored as the nearer end and yqSettingClamped
  // returned.
  YqStatus SetCorrectionIndex(int index);
  YqStatus GetDeviceTempRange(YqTempRange& range) const;

  // Chooses the slot pair for `celsius` (fixed-index mode: the correction
  // index, and the temperature is not stored).
  void SetCurrentTemp(float celsius);
  float GetCurrentTemp() const { return currentTemp_; }
  int SlotIndex() const { return slot_.index; }
  double SlotFraction() const { return slot_.fraction; }

  // The newest timebase tuning value and its date; both untouched when the
  // image holds none.
  void GetNewestTuningValue(uint16_t& value, uint64_t& date) const;
  // Timebase DAC counts to add at the current temperature (truncated).
  int GetFreqTuneOffset() const;

  uint8_t GetRoughGain(int step) const;
  // dB at attenuator index `atten`.
  float GetRFCorrection(int atten, int step) const;

  // The IF correction filter of a sweep step: as below with channel step x 8
  // (the step clamped first).
  void GetIFCorrections(int step, Cplx32f* taps, double& gainDb) const;
  // The 31 IF correction taps of `step` and their gain correction in dB
  // (-20 log10 of the tap sum's magnitude after scaling to the centre tap).
  // A `channel` of the 3.84 MHz I/Q grid that is not a multiple of 8 moves
  // the imbalance of IF point 4 (the stream's centre) to that channel's.
  // Calibration values that make no filter give the pass-through filter and
  // 0 dB.
  void GetIFCorrections(int step, int channel, Cplx32f* taps, double& gainDb) const;

  // dB corrections of the sweep bins start + k x binSize (Hz) below 8.7 MHz,
  // from the fixed low-frequency curve: at most `count` values, ending at the
  // first bin at or above 8.7 MHz.
  std::vector<float> GetLowFreqAmplitudeCorrections(double start, double binSize, int count) const;

 private:
  float Mix(float lower, float upper) const;

  std::unique_ptr<YQ70CalData> image_;
  YqCorrectionMode mode_ = yqCorrectionModeSensor;
  int correctionIndex_ = 0;
  float currentTemp_ = 0.0f;
  instrument::caltemp::Slot slot_;
};

}  // namespace yq
