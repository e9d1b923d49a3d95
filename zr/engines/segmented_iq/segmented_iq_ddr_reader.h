#pragma once

// AuxDDRInfoReader: the unit's bookkeeping of segmented captures, as every
// aux block reports it. The unit counts the segment captures it was asked
// for and those it finished (8-bit counters, word at byte 48: bits 23-16 and
// 7-0) and keeps one trigger record per segment (256 records of 64 bits at
// byte 6144, record n mod 256 for the n-th segment): bits 28-0 the DDR
// sample address it reports for the trigger, bits 30-29 a field the host
// does not use, bit 31 the time-out flag, bits 63-32 the clock count (4 ns
// ticks) of the trigger. The reader adds its own read counter: the next
// finished segment the host has not taken yet.
//
// Segments the unit was still capturing when the reader was seeded belong
// to an engine that stopped following them (destroyed during a capture):
// they are passed over as they finish, so that they are never taken for the
// segments of a new capture.
//
// One thread at a time (the segmented engine's acquisition thread).

#include <array>
#include <cstdint>

#include "zr/core/aux/aux_data.h"

class AuxDDRInfoReader {
 public:
  struct TriggerInfo {
    uint32_t position = 0;  // DDR sample address
    uint8_t field = 0;
    uint8_t timedOut = 0;
    uint32_t tick = 0;  // clock count of the trigger
  };

  // Takes the counters and records; the segments finished so far count as
  // read, and those still running will be passed over.
  void Seed(const AuxData& block);
  // Takes the counters and records; passes over finished segments that
  // were running at the seed.
  void Update(const AuxData& block);
  // The record at the read counter has been taken.
  void AdvanceSegment() { read_ = static_cast<uint8_t>(read_ + 1); }

  // Requested, not yet finished; finished, not yet read (mod 256).
  int ActiveSegments() const { return static_cast<uint8_t>(requested_ - finished_); }
  int UnfinishedSegments() const { return static_cast<uint8_t>(finished_ - read_); }
  int ReadCounter() const { return read_; }
  TriggerInfo GetTriggerInfo(int i) const;

 private:
  uint8_t requested_ = 0;
  uint8_t finished_ = 0;
  uint8_t read_ = 0;
  int stale_ = 0;  // segments running at the seed, not yet passed over
  std::array<uint64_t, 256> records_{};
};
