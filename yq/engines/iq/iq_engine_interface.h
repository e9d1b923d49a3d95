#pragma once

// IQEngineInterface: what the device sees of its I/Q streaming engine. yqGetIQ
// reaches GetIQ through Device::GetIQ; yqGetIQCorrection reads GetIQScalar.
//
// An engine streams from construction to destruction; its destructor stops
// the unit's stream and joins every thread it started.

#include <cstdint>

#include "yq/core/yq_api.h"

namespace yq {

class IQEngineInterface {
 public:
  IQEngineInterface() = default;
  virtual ~IQEngineInterface() = default;
  IQEngineInterface(const IQEngineInterface&) = delete;
  IQEngineInterface& operator=(const IQEngineInterface&) = delete;

  // Blocks until `count` samples (>= 1, of the settings' data type) are in
  // `data`. `triggers` has room for triggerCount entries (0 when null); the
  // entries no trigger fills get the process's trigger sentinel. The
  // transport's status first, then yqFramingErr, then the warnings.
  virtual YqStatus GetIQ(void* data, int count, double* triggers, int triggerCount, int64_t* timestamp,
                         YqBool purge, int* sampleLoss, int* samplesRemaining) = 0;
  // The linear factor complex-float samples carry: sqrt(10^(gain offset / 10)).
  virtual float GetIQScalar() const = 0;
  // Any thread, while GetIQ may wait on another (an abort): ends that wait
  // and the engine's streaming, so that the fetch returns soon (its result
  // cut short: the caller reports it aborted). Frees nothing; the engine is
  // destroyed next, once the fetch has returned.
  virtual void Interrupt() = 0;
};

}  // namespace yq
