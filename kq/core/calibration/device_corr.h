#pragma once

// DeviceCorr: one model's calibration, parsed from the images the store
// (Corrections) holds. Answers the engines' questions: the level at which a
// full-scale signal arrives for a frequency, attenuation, gain, IF path and IF
// offset; the attenuation and gain for a reference level; the front-end band
// of a frequency; the timebase ratio; and (KQ30) the broadband amplitude.
//
// Attenuation and gain indices reach the tables from the engines, which take
// them from the settings' clamped choice or from GetBestGainAtten: each model
// still limits them to its tables, so that no index reads outside the images.

#include <cstdint>

#include "kq/core/kq_api.h"

namespace kq {

class CalibrationLink;

// The IF path of a lookup: 1 the 10.7 MHz-class IF, 0 the other.
using IFFreqType = int32_t;

class DeviceCorr {
 public:
  // `block` and `eeprom` are the store's buffers, not owned, filled before
  // Initialize.
  DeviceCorr(uint8_t* block, uint8_t* eeprom, kqDeviceType type)
      : deviceType(type), blockImage(block), eepromImage(eeprom) {}
  virtual ~DeviceCorr() = default;
  DeviceCorr(const DeviceCorr&) = delete;
  DeviceCorr& operator=(const DeviceCorr&) = delete;

  // Parses the images and, where the model needs it, sets the unit up.
  virtual kqStatus Initialize(CalibrationLink& link) = 0;
  // Whether the calibration block holds values a unit can have (the shared
  // rule of instrument/calibration/plausible_values.h), its erased entries
  // aside. A damaged block (a flash or cache file of random bytes, 1e300s
  // or zeros) would give NaN or infinite levels with every status a
  // success: the store treats it as absent. True for a model without a
  // block. Parses the block; Initialize parses it anew.
  virtual bool BlockPlausible() = 0;
  // dBm at which a full-scale signal arrives; band 0 low, > 0 high, < 0 by
  // frequency.
  virtual double GetCorrectionAt(double freq, int atten, int gain, IFFreqType ifType,
                                 double ifOffset, int band) = 0;
  virtual void GetBestGainAtten(double correction, double refLevel, int* atten, int* gain) = 0;
  virtual int GetBand(double freq) = 0;
  // Linear power from a broadband detector reading (KQ30 models; 0 otherwise).
  virtual double CalcBBAmp(double freq, int atten, int gainCode, int adc, bool unused) = 0;

  // The timebase ratio, and the switch to an external reference, which is
  // exact: no timebase correction applies once it is in use.
  double TimeBaseRatio() const { return timebaseRatio; }
  void SetTimeBaseExternal() { timebaseRatio = 1.0; }

  int32_t deviceType;
  uint8_t* blockImage;
  uint8_t* eepromImage;
  double temperature = 0.0;  // degrees C, set by Corrections::Config
  bool preamp = false;       // set by Corrections::Config
  // Wanted frequency f is tuned as f / ratio; a tuned f' is reported as f' x ratio.
  double timebaseRatio = 1.0;
};

// The ratio a 16-bit timebase word stands for: 1 + (w - 32768) x 1e-9.
constexpr double TimebaseRatioFromWord(uint16_t word) {
  return 1.0 + (static_cast<double>(word) - 32768.0) * 1e-9;
}

}  // namespace kq
