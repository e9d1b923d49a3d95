#pragma once

// AuxTriggerReader finds the external triggers of an I/Q stream in its aux
// blocks. Each block carries the tick count of the last trigger the unit saw;
// a count that differs from the previous block's is a new trigger, placed by
// its offset in ticks from the first sample of the data this block closes
// (the previous block's tick count plus the unit's pipeline delay).
//
// A trigger whose offset falls outside this block's data (before its first
// sample, or at or after the next block's) belongs to no block the engine
// holds: it is remembered, so that it is not reported later, but not
// reported. Offsets are signed: a trigger that precedes the expected time must
// not wrap into a huge unsigned position.
//
// The first trigger count seen after Reset is only remembered: it may be as
// old as the unit's last trigger before the stream started.
//
// Threading: Update and LastBlockTrigger run on the thread that handles the
// aux blocks of a stream (the I/Q engine's USB thread), Configure and Reset on
// the caller's thread while no engine runs; one mutex guards the state.

#include <cstdint>
#include <mutex>
#include <optional>

#include "yq/core/aux/aux_data.h"

namespace yq {

class AuxTriggerReader {
 public:
  struct Trigger {
    bool triggered = false;
    int64_t offsetTicks = 0;  // from the first sample of the block's data; valid when triggered
  };

  AuxTriggerReader() = default;
  AuxTriggerReader(const AuxTriggerReader&) = delete;
  AuxTriggerReader& operator=(const AuxTriggerReader&) = delete;

  // The hardware decimation (1, 2 or 4) of the stream, which sets the
  // pipeline delay. Until the first call the delay is 0.
  void Configure(int decimation);
  // Forgets the blocks and triggers seen; the next block starts over.
  void Reset();
  // Takes one block; a block without the aux magic changes nothing.
  void Update(const AuxData& block);
  // Whether the last block brought a new trigger within its data, and where.
  Trigger LastBlockTrigger() const;

 private:
  mutable std::mutex mutex_;  // guards every member below
  int64_t delay_ = 0;  // ticks
  std::optional<uint64_t> previousBlockTicks_;
  std::optional<uint64_t> lastTriggerTicks_;
  Trigger last_;
};

}  // namespace yq
