#pragma once

// Per-rate-family constants of I/Q streaming: the base sample rates of the
// two transports (core/model/sampling.h), the unit's 250 MHz clock ticks per
// base-rate sample, the fixed streaming latency taken off time stamps, and the offset of the
// external trigger path. The LTE family is zrIQStreamSampleRateLTE; every
// other value means the native family. Used by the I/Q plans and engines,
// the trigger reader and the sweep-list engine.

#include "zr/core/model/sampling.h"
#include "zr/core/zr_api.h"

namespace zr {

constexpr bool IsLTERateFamily(ZrIQStreamSampleRate rate) { return rate == zrIQStreamSampleRateLTE; }

// S/s of the instrument's stream before any decimation.
constexpr double GetSampleRateUSB(ZrIQStreamSampleRate rate) {
  return IsLTERateFamily(rate) ? kLteBaseSampleRate : kBaseSampleRate;
}
constexpr double GetSampleRateNet(ZrIQStreamSampleRate rate) {
  return IsLTERateFamily(rate) ? kLteNetworkSampleRate : kNetworkSampleRate;
}

// 250 MHz clock ticks per base-rate sample.
constexpr double GetSampleRateRatioUSB(ZrIQStreamSampleRate rate) { return kClockRate / GetSampleRateUSB(rate); }
constexpr double GetSampleRateRatioNet(ZrIQStreamSampleRate rate) { return kClockRate / GetSampleRateNet(rate); }

// ns between a sample entering the unit and the time its sample counter
// names, subtracted from GPS-locked time stamps.
constexpr int GetIQStreamingDelayTimeUSB(ZrIQStreamSampleRate rate) { return IsLTERateFamily(rate) ? 1688 : 832; }
constexpr int GetIQStreamingDelayTimeNet(ZrIQStreamSampleRate rate) { return IsLTERateFamily(rate) ? 1977 : 667; }

// Ticks by which the trigger path runs ahead of the sample path (negative:
// added to the trigger reader's delay modulo 2^32).
constexpr int GetExtTriggerDelayUSB(ZrIQStreamSampleRate rate) { return IsLTERateFamily(rate) ? -422 : -208; }
constexpr int GetExtTriggerDelayNet(ZrIQStreamSampleRate rate) { return IsLTERateFamily(rate) ? -494 : -167; }

}  // namespace zr
