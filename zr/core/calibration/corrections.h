#pragma once

// Corrections turns a unit's calibration image into the numbers the plans
// and front-end generators need: temperature state, level corrections per LO
// step and attenuation, the 63-tap IF correction filter of each step,
// preselector and low-frequency flatness corrections, timebase tuning values
// and the ZR90 front-end settings.
//
// Threading: no lock. The device's configure calls (caller's thread) use it;
// engine threads never do.
//
// Every lookup stays inside the active image: steps and table indices are
// clamped to what the model calibrates. A blank or damaged image gives neutral
// corrections (0 dB, pass-through taps), never NaN.

#include <cstdint>
#include <memory>
#include <utility>

#include "dsp/types.h"
#include "dsp/vector.h"
#include "zr/core/calibration/cal_data.h"
#include "instrument/calibration/temperature_slots.h"
#include "zr/core/zr_api.h"

namespace zr {

struct RFConfig;

class Corrections {
 public:
  static constexpr int kIFTaps = 63;

  Corrections();  // both images neutral, ZR80 active, sensor mode
  Corrections(const Corrections&) = delete;
  Corrections& operator=(const Corrections&) = delete;

  void SetDeviceType(bool isZR90);
  bool IsZR90() const { return isZR90_; }

  // Copies the calibration proper (image bytes 0x40000 onward; header and
  // pretest record stay) and selects that family. -4 for a null image.
  int ManualLoadCorrections(const ZR80CalData* image);
  int ManualLoadCorrections(const ZR90CalData* image);

  // The images themselves, for the front-end tables and for the device, which
  // copies the ZR90 pretest record in.
  const ZR80CalData& ZR80Image() const { return *zr80_; }
  const ZR90CalData& ZR90Image() const { return *zr90_; }
  ZR90CalData& MutableZR90Image() { return *zr90_; }

  // Temperature state: mode 1 fixes the calibration index, any other mode
  // follows the sensor. Both take effect at the next UpdateTempState.
  int SetCorrectionMode(ZrCorrectionMode mode);  // 0
  int SetCorrectionIndex(int index);             // 0, or 1 when clamped to 0..10
  void UpdateTempState(float temperatureC);
  float CurrentTemp() const { return currentTemp_; }
  int CurrentTempIndex() const { return tempIndex_; }     // 0..9
  float CurrentTempFrac() const { return static_cast<float>(tempFrac_); }  // 0..1 towards index + 1

  // Overrides one ZR80 charge-pump byte. False (nothing written) for an index
  // outside 0..2624 or a temperature index outside 0..10.
  bool CalSetChargePump(unsigned index, int t, uint8_t value);

  // Newest calibration or timebase date of the active image, seconds since 1970.
  uint32_t CalDate() const;

  // RF attenuation in dB (0..30) for the RF configuration.
  int GetBestRFAtten(const RFConfig& config) const;
  void GetBestRFConfig(const RFConfig& config, int& atten) const;

  // Level correction (dB) of LO step `step` at attenuation attenDb.
  float GetRFCorrection(int attenDb, int step) const;

  // The 63 complex IF correction taps of a step (real part: one channel, imag:
  // the other) and the gain (dB) the plans add to their level offset.
  void GetIFCorrections(int step, Cplx32f* taps, bool shortTable, double& gainDb) const;

  // Rough-gain byte (0..255) of the step.
  int GetRoughGain(int step) const;

  // Preselector correction (dB, flatness included) of n >= 1 bins from
  // `startHz`, binSizeHz apart, through filter 0..10.
  DSP::Vector<float> GetPreselCorrection(int filter, double startHz, double binSizeHz, int n) const;
  // Low-frequency flatness (dB) of n >= 1 bins; zeros when startHz > 500 kHz.
  DSP::Vector<float> GetLowFreqFlatness(double startHz, double binSizeHz, int n) const;
  // Mean correction (dB) of a preselector filter at the current temperature index.
  float GetPreselOffset(int filter) const;

  // Timebase: the newest DAC value and its time (outputs untouched when the
  // table is empty); a new entry in the first free place (false when full,
  // memory only); the temperature offset to add to the DAC value.
  void GetNewestTuningValue(uint16_t& dac, uint64_t& time) const;
  bool AddNewTimebaseCorrection(uint16_t dac, uint64_t time);
  int GetFreqTuneOffset() const;

  // ZR90 front-end values (ZR80: the neutral results stated per function).
  float GetAmpGateBias() const;                       // V; ZR80 -2.0
  void GetAttenVVA(float* vva) const;                 // 461 dB values; ZR80 nothing
  void GetBand5ImbalanceCorrection(double freqHz, int& value) const;
  void GetBand6ImbalanceCorrection(double freqHz, int& a, int& b) const;
  std::pair<int32_t, int32_t> GetLOFT(int step) const;  // ZR80 (0, 0)
  void SetLOFT(int a, int b);                            // override, lasts for the object
  void GetIFOutputCorrection(double freqHz, int& a, int& b) const;
  void SetIFOutputCorrections(const int* a, const int* b);  // 40 each; ZR80 nothing

 private:
  // Reads a value at temperature rows t and t + 1 and mixes them.
  template <typename Read>
  float Interpolate(Read read) const;
  int LastStep() const;
  int ClampStep(int step) const;

  std::unique_ptr<ZR80CalData> zr80_;
  std::unique_ptr<ZR90CalData> zr90_;
  bool isZR90_ = false;
  ZrCorrectionMode mode_ = zrCorrectionModeSensor;
  int correctionIndex_ = 0;
  float currentTemp_ = 0.0f;
  int tempIndex_ = 0;
  double tempFrac_ = 0.0;
  bool loftOverride_ = false;
  int32_t loftA_ = 0;
  int32_t loftB_ = 0;
};

template <typename Read>
float Corrections::Interpolate(Read read) const {
  return instrument::caltemp::Mix(read(tempIndex_), read(tempIndex_ + 1), CurrentTempFrac());
}

}  // namespace zr
