#pragma once

// IQEngineInterface: what the device sees of its current I/Q engine. zrGetIQ reaches
// GetIQ through Device::GetIQ, zrGetIQCorrection reads GetIQScalar, and
// zrGetIQParameters / zrGetIQCenterFreq read Settings(), the record as the
// plan left it (sample rate and clamped bandwidth included). The audio engine
// reads its I/Q through the same interface.
//
// An engine streams from construction to destruction; its destructor stops
// the instrument and joins every thread it started.

#include "zr/core/settings/device_records.h"
#include "zr/core/settings/settings.h"
#include "zr/core/zr_api.h"

namespace zr {

class IQEngineInterface {
 public:
  explicit IQEngineInterface(const IQSettings& settings) : settings_(settings) {}
  virtual ~IQEngineInterface() = default;
  IQEngineInterface(const IQEngineInterface&) = delete;
  IQEngineInterface& operator=(const IQEngineInterface&) = delete;

  // Blocks until packet->count samples are delivered (data type of
  // Settings()), or returns the transport's status (-6) without writing the
  // outputs. See iq_stream_engine.h for the statuses.
  virtual ZrStatus GetIQ(IQPacket* packet) = 0;
  // Linear amplitude factor the engine applies to complex-float output:
  // sqrt(10^(levelOffset / 10)). 16-bit output is delivered unscaled.
  virtual float GetIQScalar() const = 0;
  // Any thread, while GetIQ may wait on another (an abort): ends that wait
  // and the engine's streaming, so that the fetch returns soon (its result
  // cut short: the caller reports it aborted). Frees nothing; the engine is
  // destroyed next, once the fetch has returned.
  virtual void Interrupt() = 0;

  const IQSettings& Settings() const { return settings_; }

 protected:
  const IQSettings settings_;
};

}  // namespace zr
