#pragma once

// HWRealTimeEngine: real-time frames computed by the instrument itself (spans
// above 40 MHz; plan: PlanHWRealTime, realtime_plan.h).
//
// Each execution of the fetch packet returns one 491,520-byte block: the hit
// counts of one frame (768 columns of 256 u16 cells, column after column), a
// trace block (N float powers with detector 0, or N int16 pairs of hundredths
// of dB, minimum first, with detector 1; the instrument sends its halves
// exchanged) and four aux blocks. The engine drops the first three blocks of
// the stream (the instrument's pipeline is still filling), then turns each
// block into one frame: traces in dBm, and the density and persistence images
// over a window of 40 frames (persistence_accumulator.h, decay 0.9), in a
// ring of 16 output slots.
//
// Threads:
// - "ZR HW Real Time USB Thread" (time-critical): sends the start list, keeps
//   four fetches in flight on transfer slots 0..3 and stores each good block
//   in the 30-entry block ring; hands each block's first aux block to the
//   device. A block that finds the ring full is dropped and reported as data
//   loss; a failed transfer is never stored (the transport's status tells).
// - "ZR HW Real Time Accum Thread" (above normal): block ring -> frame slots.
// - the caller's thread: GetFrame.
// Hand-over: a block is written, then blockCount_ is incremented (release)
// and the block semaphore posted; the accumulation thread reads blockCount_
// (acquire) and owns the block until it decrements the count. Slots are
// written and read under their slot mutex, so a reader that falls 16 frames
// behind gets newer frames, never a frame half rewritten.

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <semaphore>
#include <thread>
#include <vector>

#include "zr/core/transport/command_list.h"
#include "zr/engines/realtime/realtime_engine_interface.h"
#include "instrument/engines/realtime/realtime_slot.h"
#include "instrument/engines/realtime/persistence_accumulator.h"

namespace zr {

class HWRealTimeEngine final : public RealTimeEngineInterface {
 public:
  static constexpr int kColumns = 768;
  static constexpr int kCells = kColumns * instrument::rtimage::kFrameHeight;
  static constexpr int kBlockBytes = 491520;
  static constexpr int kTraceBlockBytes = 65536;
  static constexpr int kBlockRingEntries = 30;
  static constexpr int kWindowFrames = 40;
  static constexpr int kSlots = 16;
  static constexpr int kTransfersInFlight = 4;
  static constexpr int kDroppedBlocks = 3;

  // Allocates every buffer and starts both threads; the USB thread starts the
  // unit. Throws std::bad_alloc or std::system_error when memory or threads
  // cannot be had (nothing is left running then).
  HWRealTimeEngine(SweepEngineHost& device, DeviceInterface& transport, const CommandList& start,
                   const CommandList& fetch, const ZrRealTimeSettings& settings,
                   const instrument::RealTimeSetup& setup, float levelOffset);
  // Stops the fetches, disables the unit's real-time processing, joins both
  // threads and returns only after a GetFrame in progress has left.
  ~HWRealTimeEngine() override;

  // The next frame in slot order. Statuses: -8 once the engine is stopping;
  // the transport's status (-6) when no frame came for kRealTimeFrameWaitMs
  // after a failed transfer; else the warnings of RealTimeFrameStatus. While
  // the transport is healthy the wait goes on (realtime_engine_interface.h).
  ZrStatus GetFrame(RealTimeFrame* frame) override;
  // The USB thread leaves its loop after the transfer under way and a
  // waiting GetFrame returns; the destructor still stops the unit and joins.
  void Interrupt() override {
    running_.store(false, std::memory_order_release);
    frameReady_.release();
  }

 private:
  struct Block {
    std::vector<uint16_t> hits;    // kCells counts, column-major
    std::vector<uint32_t> traces;  // N words, halves already exchanged back
    int64_t time = 0;              // ns since 1970, from the block's aux block
  };

  void USBThread();
  void AccumulationThread();
  // Takes one good block out of a transfer buffer.
  void Store(const uint8_t* block);
  void MakeFrame(const Block& block, int slot);
  // N values in dBm into the slot's traces.
  void ConvertTraces(const Block& block, instrument::RealTimeSlot& slot) const;

  SweepEngineHost& device_;
  DeviceInterface& transport_;
  const CommandList start_;
  const CommandList fetch_;
  CommandList stop_;
  const ZrRealTimeSettings settings_;
  const instrument::RealTimeSetup setup_;
  const float levelOffset_;

  std::atomic<bool> running_{true};
  std::atomic<bool> adcOverflow_{false};
  std::atomic<bool> dataLoss_{false};

  // USB thread -> accumulation thread.
  std::array<Block, kBlockRingEntries> blocks_;
  std::atomic<int> blockCount_{0};
  std::counting_semaphore<> blockReady_{0};
  int blockWrite_ = 0;  // USB thread
  int blockRead_ = 0;   // accumulation thread

  // Accumulation thread -> caller.
  instrument::rtimage::HitFrameWindow window_;
  std::array<instrument::RealTimeSlot, kSlots> slots_;
  int32_t frameCounter_ = 0;  // accumulation thread
  int slotWrite_ = 0;         // accumulation thread
  std::atomic<int> framesReady_{0};
  std::counting_semaphore<> frameReady_{0};
  int slotRead_ = 0;            // caller
  std::vector<float> scratch_;  // caller: density conversion
  // Held by GetFrame for its whole run; the destructor takes it last.
  std::mutex fetchMutex_;

  std::thread usbThread_;
  std::thread accumulationThread_;
};

}  // namespace zr
