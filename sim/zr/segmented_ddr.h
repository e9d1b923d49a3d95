#pragma once

// The capture memory (DDR) of a simulated zr unit as the segmented captures
// use it: raw 250 MS/s I/Q written into rings of 2048-sample blocks, one ring
// per requested segment, each stopped a set time after its trigger, with the
// unit's bookkeeping in the aux blocks.
//
// A capture request (0x17 with registers 0x026 block count - 1, 0x027
// trigger type in bits 31-30 and trigger count - 1 in bits 17-0, 0x028 the
// pre-trigger blocks, the word's 24-bit address the first block) queues one
// segment; the unit captures segments one after the other:
// - the ring starts filling when the previous segment ended (or at once);
// - the trigger is armed once the pre-trigger blocks are full; an immediate
//   trigger fires then, an external one at the first trigger added at or
//   after that tick; video and frequency-mask triggers never fire here. A
//   trigger that does not come within (count - pre blocks) x 65536 ticks is
//   replaced by the time-out, with the record's time-out flag;
// - the unit reports the DDR address of the trigger sample moved by its
//   trigger path's delay (the DDRTriggerDelayAmounts of the unit's
//   documentation), and keeps writing until capture-size samples and the
//   64-sample filter margin have passed.
// Aux blocks carry the requested and finished segment counters (byte 48,
// bits 23-16 and 7-0) and one record per segment (byte 6144 + 8 x (n mod
// 256)): bits 28-0 the reported address, bit 31 the time-out flag, bits
// 63-32 the clock count of the trigger.
//
// Time: a capture takes as long as it takes on the unit's clock; while one is
// still running, each aux block the host asks for lets 65536 ticks pass (a
// host polls), or less when a segment ends sooner.
//
// Samples: the scene's tones and noise at the DDR's centre (the LO the front
// end was tuned to, less the 125 MHz IF), sample k of the clock at tick k, as
// 14-bit values (full scale 8191) in 16-bit words. Noise depends only on the
// tick, so a block reads the same every time.
//
// Written from the instrument's documentation, independently of the library.
// Thread-safety: none; the instrument calls it under its own mutex.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "sim/zr/signal_scene.h"

namespace sim::zr {

class SegmentedDdr {
 public:
  static constexpr std::uint32_t kSamplesPerBlock = 2048;
  static constexpr double kFullScaleCounts = 8191.0;
  static constexpr std::uint64_t kPollTicks = 65536;

  // One capture request at clock count `clock`; `registers` is the unit's
  // register file; centreHz the frequency at the DDR's 0 Hz.
  void Request(std::uint32_t firstBlock, std::span<const std::uint32_t> registers, std::uint64_t clock,
               double centreHz);
  // An external trigger edge at clock count `tick`.
  void AddExternalTrigger(std::uint64_t tick);
  // Tones silent before `tick` (a burst that starts at a trigger); nothing:
  // always on.
  void GateTonesFrom(std::optional<std::uint64_t> tick) { gate_ = tick; }

  // An aux block is formed at `clock`: returns the clock after the time that
  // passed, and counts the segments that ended by then as finished.
  std::uint64_t AdvanceForAux(std::uint64_t clock);
  // Writes the counters and trigger records into an aux block.
  void FillAux(std::span<std::uint8_t, 8192> aux) const;
  // DDR block `block` as the captures left it (zeros where none wrote).
  void RenderBlock(std::uint32_t block, const SignalScene& scene, double fullScaleDbm,
                   std::span<std::uint8_t, 8192> out) const;

  // The run program restarted: no captures, counters at 0.
  void Restart();

 private:
  struct Segment {
    std::uint32_t firstBlock = 0;
    std::uint32_t blockCount = 0;
    std::uint64_t startTick = 0;  // first sample written
    std::uint64_t eventTick = 0;  // trigger (or time-out)
    std::uint64_t endTick = 0;    // last sample written
    double centreHz = 0.0;
  };

  // The clock count whose sample DDR address `address` of `s` holds, if any.
  std::optional<std::uint64_t> TickAt(const Segment& s, std::uint64_t address) const;

  std::vector<Segment> segments_;  // in request order
  std::uint32_t requested_ = 0;
  std::uint32_t finished_ = 0;
  std::array<std::uint64_t, 256> records_{};
  std::vector<std::uint64_t> externalTriggers_;
  std::uint64_t busyUntil_ = 0;
  std::optional<std::uint64_t> gate_;
};

}  // namespace sim::zr
