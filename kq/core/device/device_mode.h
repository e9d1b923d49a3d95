#pragma once

// The measurement modes of a kq device, as kqInitiate names them.

namespace kq {

enum DeviceMode : int {
  kModeIdle = -1,
  kModeSweep = 0,
  kModeRealTime = 1,
  kModeIQ = 2,
  kModeAudio = 3,
  kModeTgSweep = 4,
};

}  // namespace kq
