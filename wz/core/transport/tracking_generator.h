#pragma once

// The wz library's tracking-generator link: the shared TGInterface with the
// wz statuses, the timebase factor that accessories may keep in their FTDI
// EEPROM user area, and the calibration cache in the data folder's
// "cal_files/" subfolder. One lives in each unit's USB transport.

#include <string>

#include "wz/core/wz_api.h"
#include "instrument/tg/tg_interface.h"

namespace wz {

struct TgPolicy {
  static constexpr int kNotConnected = wzTrackingGeneratorNotFound;
  static constexpr int kNarrowReferenceRefused = wzNotSupportedErr;
  static constexpr int kInvalidParameter = wzInvalidParameterErr;
  static constexpr int kClamped = wzAdjustedParameter;
  static constexpr bool kUserAreaTimebase = true;
  // Both reference-sharing modes (the accessory giving or taking the
  // reference) make its frequency exact without the timebase factor.
  static constexpr bool kReferenceInLocks = true;
  static constexpr bool kLockedSkipsCorrection = true;
  static std::string CalibrationFolder();
};

using TGInterface = instrument::tg::TGInterface<TgPolicy>;

// The folder of the tracking-generator calibration files: the data folder
// followed by "cal_files/", created (mode 0777 less the umask) when missing.
// Empty when it can be neither found nor made.
std::string GetCorrectionFilePath();

}  // namespace wz
