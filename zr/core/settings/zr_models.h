#pragma once

// Model families of ZrDeviceType, and the library's window selection mapped to
// the signal-processing library's.

#include "dsp/types.h"
#include "zr/core/zr_api.h"

namespace zr {

// ZR80A, ZR80B, ZR80C.
constexpr bool IsZR80(ZrDeviceType type) { return static_cast<uint32_t>(type) < 3; }
// ZR90B, ZR90C.
constexpr bool IsZR90(ZrDeviceType type) { return type == zrDeviceTypeZR90B || type == zrDeviceTypeZR90C; }

// Windows 2..6 map to Nuttall..Rect; every other value, 0 and 1 included,
// to flat top.
constexpr DSP::SpectrumWindowType ConvertNativeWindowType(ZrWindowType window) {
  const auto w = static_cast<uint32_t>(window);
  if (w >= 2 && w <= 6) return static_cast<DSP::SpectrumWindowType>(w - 1);
  return DSP::SpectrumWinFlatTop;
}

}  // namespace zr
