#pragma once

// The kq library's tracking-generator link: the shared TGInterface with the
// kq statuses and the calibration cache named by the calibration folder
// followed directly by the serial number and ".tg". One lives in each
// analyzer link (DeviceInterface::TG()).
//
// The accessory's own timebase ratio from its calibration image always
// corrects the frequencies it is sent: the reference modes only switch the
// accessory's reference input and output.

#include <string>

#include "kq/core/kq_api.h"
#include "instrument/tg/tg_interface.h"

namespace kq {

struct TgPolicy {
  static constexpr int kNotConnected = kqTgNotConnectedErr;
  static constexpr int kNarrowReferenceRefused = kqInvalidParameterErr;
  static constexpr int kInvalidParameter = kqInvalidParameterErr;
  static constexpr int kClamped = kqParameterClamped;
  static constexpr bool kUserAreaTimebase = false;
  static constexpr bool kReferenceInLocks = false;
  static constexpr bool kLockedSkipsCorrection = false;
  // The calibration folder as set for the process. No separator is added
  // before the file name, so that caches written earlier under that name
  // are found again.
  static std::string CalibrationFolder();
};

using TGInterface = instrument::tg::TGInterface<TgPolicy>;

}  // namespace kq
