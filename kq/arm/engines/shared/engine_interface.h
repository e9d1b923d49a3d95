#pragma once

// The ARM build's engine base: the kq engine base over the ARM build's FFT,
// link and video processor, built on this build's EngineHost. Settings,
// corrections and sweep geometry are the kq library's own.

#include "kq/arm/engines/engine_host.h"
#include "kq/core/calibration/corrections.h"
#include "kq/core/settings/settings.h"
#include "kq/core/settings/sweep_info.h"
#include "kq/engines/shared/engine_interface.h"

namespace kqarm {

using kq::Corrections;
using kq::Settings;
using kq::SweepInfo;
using EngineInterface = kq::BasicEngineInterface<FFT, DeviceInterface, VideoProc>;

}  // namespace kqarm
