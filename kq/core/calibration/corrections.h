#pragma once

// Corrections: one analyzer's calibration store. At open it finds the unit's
// two images in the cache folder or reads them from the unit, keeps the cache
// files up to date, and hands both to the model's DeviceCorr; the engines then
// ask it for amplitude corrections, the gain and attenuation for a reference
// level, the front-end band of a frequency and the timebase conversion.
//
// The cache is only ever a copy of good data: a file of the wrong size is
// treated as absent and never parsed, an image that did not arrive whole from
// the unit is neither used nor cached, and files are written to a temporary
// name and renamed over the old one.
//
// Threading: none of its own; the caller's thread at open, then the engine's
// workers read it while no open runs.

#include <cstdint>
#include <memory>

#include "kq/core/calibration/device_corr.h"
#include "kq/core/kq_api_common.h"

namespace kq {

class CalibrationLink;
class DeviceInterface;

// What the store needs to know of the opened unit.
struct UnitIdentity {
  int32_t serialNumber;  // names the cache files
  bool calInFlash;       // the unit keeps its calibration block in flash
  kqDeviceType deviceType;
};

class Corrections {
 public:
  Corrections();
  ~Corrections();
  Corrections(const Corrections&) = delete;
  Corrections& operator=(const Corrections&) = delete;

  // Loads the calibration of the unit behind `link` and builds its model:
  //   0    calibration loaded (from the cache, the unit, or both);
  //   -2   no calibration block for a model that needs one, or an unknown
  //        device type (nothing written);
  //   -11  an image read from the unit came short or failed (nothing written).
  // A cache that cannot be written (read-only folder) is skipped: the data in
  // memory are good and the unit works.
  kqStatus Initialize(const UnitIdentity& unit, DeviceInterface* link);
  kqStatus Initialize(const UnitIdentity& unit, CalibrationLink& link);
  // Loads the calibration from the unit's flash alone, with no cache files
  // read or written (the ARM build keeps none):
  //   0    calibration loaded;
  //   -2   the unit keeps no calibration in flash, or an unknown device type;
  //   -11  the flash dump came short or failed (nothing is parsed from it).
  kqStatus InitializeFromFlash(const UnitIdentity& unit, CalibrationLink& link);

  // Temperature (degrees C) and preamplifier state for the lookups that follow.
  void Config(double temperature, bool preamp);

  // The model's answers; only valid after a successful Initialize.
  int GetBand(double freq);
  double GetCorrectionAt(double freq, int atten, int gain, IFFreqType ifType, double ifOffset,
                         int band);
  void GetBestGainAtten(double correction, double refLevel, int* atten, int* gain);
  // Wanted frequency to the frequency the unit is tuned to, and back.
  double ActualToNativeFreq(double f) const;
  double NativeToActualFreq(double f) const;

  // The model object (null before Initialize): the device reads and sets its
  // timebase ratio, the broadband engine calls CalcBBAmp.
  DeviceCorr* Model() const { return deviceCorr_.get(); }

 private:
  // Builds the model object of the unit's type over zeroed buffers; false
  // for a type no model serves.
  bool BuildModel(kqDeviceType type);
  DeviceCorr& CheckedModel() const;

  std::unique_ptr<DeviceCorr> deviceCorr_;
  kqDeviceType deviceType_ = 0;
  std::unique_ptr<uint8_t[]> block_;   // calibration block (either model's size)
  std::unique_ptr<uint8_t[]> eeprom_;  // EEPROM image
};

}  // namespace kq
