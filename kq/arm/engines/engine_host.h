#pragma once

// The ARM build's EngineHost: the kq library's engine host
// (kq/engines/engine_host.h) over this build's FFT, link and video processor.

#include "kq/engines/engine_host.h"

namespace kqarm {

class FFT;
class DeviceInterface;
class VideoProc;

using EngineHost = kq::BasicEngineHost<FFT, DeviceInterface, VideoProc>;

}  // namespace kqarm
