#pragma once

// AuxTriggerReader follows the 512-entry trigger ring of the aux blocks
// (aux_data.h) from block to block: each Update collects the ring entries the
// unit wrote since the previous block, as clock counts (4 ns ticks) measured
// from the previous block's sample counter plus the trigger delay of the
// current I/Q configuration. The I/Q streaming engines turn them into sample
// positions right after each aux block.
//
// The first block after construction or Reset only places the reader on the
// ring: triggers written before it are not reported.
//
// Threading: Update and the accessors run on the thread that handles the aux
// blocks (an engine's data thread while streaming); Reset and
// UpdateTriggerDelay run on the caller's thread while no engine runs. No lock.

#include <array>
#include <cstdint>

#include "zr/core/aux/aux_data.h"
#include "zr/core/zr_api.h"

namespace zr {

class AuxTriggerReader {
 public:
  static constexpr uint32_t kNotPlaced = 0xFFFFFFFF;

  AuxTriggerReader() = default;
  AuxTriggerReader(const AuxTriggerReader&) = delete;
  AuxTriggerReader& operator=(const AuxTriggerReader&) = delete;

  // Off the ring again and no delay; the base stays.
  void Reset();
  // delay = the transport's external-trigger offset + decimation x 1024
  // base-rate samples in ticks (the unit's sample counter runs that far
  // ahead of the samples), modulo 2^32.
  void UpdateTriggerDelay(bool isUSB, ZrIQStreamSampleRate rate, int decimation);
  // Collects the new entries of one block. A block without the aux magic, or
  // with a write index outside the ring (not from a sound unit), changes
  // nothing.
  void Update(const AuxData& block);

  uint32_t TriggerCount() const { return count_; }
  const uint32_t* Triggers() const { return triggers_.data(); }
  uint32_t TriggerDelay() const { return delay_; }

 private:
  uint32_t readIndex_ = kNotPlaced;
  std::array<uint32_t, aux::kTriggerRingEntries> triggers_{};
  uint32_t count_ = 0;
  uint32_t base_ = 0;   // ticks: delay + the previous block's sample counter
  uint32_t delay_ = 0;  // ticks
};

}  // namespace zr
