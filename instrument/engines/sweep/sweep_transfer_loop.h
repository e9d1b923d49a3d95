#pragma once

// SweepTransferLoop: the transfer thread of the sweep engines. It replays the
// command packets queued in a CommandQueue and keeps bulk data transfers in
// flight on the transport's 32 slots, so that the instrument streams a whole
// run of sweeps without waiting for the host.
//
// Slot scheduling:
// - Packets are taken from the queue while fewer than maxCommandsInFlight
//   commands (at most the 32 slots) are in flight and fewer than
//   maxUnitsPerTransfer blocks are owed (requested by taken packets, not yet
//   covered by a data transfer).
// - When the owed blocks fill a transfer, the command depth is reached, or
//   the queue has run dry, one data transfer of the owed blocks (whole
//   32 KiB multiples, at most maxUnitsPerTransfer blocks) is begun, and only
//   then the taken packets are sent: the instrument never produces data with
//   no transfer posted to take them.
// - The oldest data transfer is finished when 10 are in flight, when the
//   command depth is reached, or when the queue is empty and nothing more
//   can be requested.
//   Its bytes go to the sink, and the commands whose blocks it covered are
//   finished in order (command transfers complete as soon as the unit takes
//   the packet, so finishing them never waits for data).
// - Packets that ask for no blocks can fill the command depth with no data
//   transfer to retire them: the oldest command is then finished on its own
//   (its blocks, if any, go on to the command after it).
// - With nothing queued, owed or in flight, the thread sleeps until Wake, and
//   the slot counters start over at 0.
// Data transfers are at most 1 MiB (128 blocks) for the streaming sweeps and
// 256 KiB for the fast sweep, whose instrument cannot hold more result blocks.
//
// Written once for the zr and yq libraries: Transport is either library's
// device interface (BeginCommandXfer, FinishCommandXfer, BeginDataXfer,
// FinishDataXfer); Sink receives every finished data transfer on this thread:
//   sink.OnTransfer(const uint8_t* data, int requested, int transferred)
// with the slot's buffer (valid until the call returns) and both lengths; a
// short or timed-out transfer is handed on with its requested length, so the
// engines' accounting never drifts (the transport's sticky status reports the
// failure). The sink must not call back into the loop.
//
// Threading: Run is the body of one thread, the only user of the transport's
// slots while it runs. Wake and RequestStop may be called from any thread.
// Every wait on the device is a transfer finish, bounded by the transport's
// time-out. On stop, the transfers still in flight are finished (bounded) and
// their data dropped, so that the transport's slots are idle for whoever uses
// them next.

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>

#include "instrument/base/wake_signal.h"
#include "instrument/engines/sweep/command_queue.h"
#include "instrument/transport/command_packets.h"

namespace instrument {

struct SweepTransferLimits {
  // Blocks of one data transfer: 128 (1 MiB) or 32 (256 KiB).
  int maxUnitsPerTransfer = 128;
  // Take a packet only when its blocks still fit the next transfer (a packet
  // larger than a whole transfer is taken alone).
  bool wholePacketsOnly = false;
  // Command packets sent and not yet finished, 1..32: the streaming engines
  // keep the unit's command queue full; the narrow sweep, which replays a
  // short list on the caller's thread, keeps at most 4 packets ahead.
  int maxCommandsInFlight = 32;
};

template <typename Transport, typename Sink>
class SweepTransferLoop {
 public:
  static constexpr int kSlots = 32;
  static constexpr int kMaxDataInFlight = 10;
  static constexpr int kUnitsPerChunk = 4;  // a data transfer asks for whole 32 KiB chunks
  static constexpr int kDataTimeoutMs = 2000;

  SweepTransferLoop(Transport& transport, CommandQueue& queue, SweepTransferLimits limits, Sink& sink)
      : transport_(transport),
        queue_(queue),
        limits_(limits),
        commandDepth_(std::clamp(limits.maxCommandsInFlight, 1, kSlots)),
        sink_(sink) {}
  SweepTransferLoop(const SweepTransferLoop&) = delete;
  SweepTransferLoop& operator=(const SweepTransferLoop&) = delete;

  // New packets were queued.
  void Wake() { wake_.Notify(); }

  // Makes Run return after the transfer it is waiting for, if any.
  void RequestStop() {
    stop_.store(true);
    wake_.Notify();
  }

  void Run() {
    while (!stop_.load()) {
      if (Idle()) {
        FinishCommands(commandsSent_);
        wake_.Wait();
        ResetSlots();
        continue;
      }
      TakePackets();
      if (ShouldIssue()) Issue();
      if (ShouldFinishData()) {
        FinishOldestData();
      } else if (Stalled()) {
        RetireOldestCommand();
      }
    }
    Drain();
  }

 private:
  // Nothing to send or receive. Fewer than four owed blocks cannot fill a
  // transfer of their own (every plan asks for whole 32 KiB per sweep, so this
  // is 0 between sweeps); they stay owed and join the next sweep's transfer.
  bool Idle() const {
    return taken_ == 0 && dataInFlight_ == 0 && owedUnits_ < kUnitsPerChunk && queue_.Empty();
  }
  int CommandsInFlight() const { return commandsSent_ + taken_; }

  void TakePackets() {
    const int64_t limit = limits_.maxUnitsPerTransfer;
    blockedByFit_ = false;
    CommandQueue::Link link;
    while (CommandsInFlight() < commandDepth_ && owedUnits_ < limit) {
      const bool took = queue_.PopFrontIf(link, [&](const CommandQueue::Link& next) {
        if (!limits_.wholePacketsOnly || owedUnits_ == 0) return true;
        return owedUnits_ + next.transfers <= limit;
      });
      if (!took) {
        blockedByFit_ = limits_.wholePacketsOnly && !queue_.Empty();
        return;
      }
      takenLinks_[static_cast<size_t>(taken_++)] = link;
      owedUnits_ += link.transfers;
    }
  }

  bool ShouldIssue() const {
    if (taken_ == 0 && owedUnits_ < kUnitsPerChunk) return false;
    return owedUnits_ >= limits_.maxUnitsPerTransfer || CommandsInFlight() >= commandDepth_ || blockedByFit_ ||
           (queue_.Empty() && (owedUnits_ > 0 || taken_ > 0));
  }

  // The data transfer first, then the packets that fill it.
  void Issue() {
    const int64_t units = std::min<int64_t>(owedUnits_, limits_.maxUnitsPerTransfer);
    const int64_t chunks = units / kUnitsPerChunk;
    if (chunks > 0 && dataInFlight_ < kSlots) {
      transport_.BeginDataXfer(nextDataSlot_, static_cast<int>(chunks * kUnitsPerChunk * kDataBlockBytes),
                               kDataTimeoutMs);
      nextDataSlot_ = (nextDataSlot_ + 1) % kSlots;
      ++dataInFlight_;
      owedUnits_ -= chunks * kUnitsPerChunk;
    }
    for (int i = 0; i < taken_; ++i) {
      const CommandQueue::Link& link = takenLinks_[static_cast<size_t>(i)];
      transport_.BeginCommandXfer(nextCommandSlot_, link.packet);
      commandUnits_[static_cast<size_t>(nextCommandSlot_)] = link.transfers;
      nextCommandSlot_ = (nextCommandSlot_ + 1) % kSlots;
      ++commandsSent_;
    }
    taken_ = 0;
  }

  bool ShouldFinishData() const {
    if (dataInFlight_ == 0) return false;
    return dataInFlight_ >= kMaxDataInFlight || CommandsInFlight() >= commandDepth_ ||
           (queue_.Empty() && owedUnits_ < kUnitsPerChunk && taken_ == 0);
  }

  // The command depth is full of packets whose blocks no data transfer can
  // cover yet: nothing else would ever retire them.
  bool Stalled() const {
    return dataInFlight_ == 0 && taken_ == 0 && commandsSent_ > 0 && CommandsInFlight() >= commandDepth_;
  }

  // Finishes the oldest command without a data transfer; the blocks it still
  // waits for are counted to the next one, so the later transfers retire the
  // commands in order all the same.
  void RetireOldestCommand() {
    const uint32_t owed = commandUnits_[static_cast<size_t>(oldestCommandSlot_)];
    commandUnits_[static_cast<size_t>(oldestCommandSlot_)] = 0;
    FinishCommands(1);
    if (commandsSent_ > 0) commandUnits_[static_cast<size_t>(oldestCommandSlot_)] += owed;
  }

  void FinishOldestData() {
    const auto result = transport_.FinishDataXfer(oldestDataSlot_);
    oldestDataSlot_ = (oldestDataSlot_ + 1) % kSlots;
    --dataInFlight_;
    sink_.OnTransfer(result.data, result.requested, result.transferred);
    RetireCommands(result.requested / kDataBlockBytes);
  }

  // Finishes the commands whose blocks `units` covered, oldest first, and the
  // packets that ask for no blocks at all as soon as they are at the front.
  void RetireCommands(int64_t units) {
    while (commandsSent_ > 0) {
      uint32_t& owed = commandUnits_[static_cast<size_t>(oldestCommandSlot_)];
      if (owed > units) {
        owed -= static_cast<uint32_t>(units);
        return;
      }
      units -= owed;
      FinishCommands(1);
    }
  }

  void FinishCommands(int count) {
    for (int i = 0; i < count && commandsSent_ > 0; ++i) {
      transport_.FinishCommandXfer(oldestCommandSlot_);
      oldestCommandSlot_ = (oldestCommandSlot_ + 1) % kSlots;
      --commandsSent_;
    }
  }

  void ResetSlots() {
    nextCommandSlot_ = oldestCommandSlot_ = nextDataSlot_ = oldestDataSlot_ = 0;
  }

  // Leaves the slots idle: every transfer begun is finished, its data dropped.
  void Drain() {
    while (dataInFlight_ > 0) {
      transport_.FinishDataXfer(oldestDataSlot_);
      oldestDataSlot_ = (oldestDataSlot_ + 1) % kSlots;
      --dataInFlight_;
    }
    FinishCommands(commandsSent_);
    taken_ = 0;
  }

  Transport& transport_;
  CommandQueue& queue_;
  const SweepTransferLimits limits_;
  const int commandDepth_;
  Sink& sink_;
  WakeSignal wake_;
  std::atomic<bool> stop_{false};

  // Touched only by the thread in Run.
  std::array<CommandQueue::Link, kSlots> takenLinks_{};
  int taken_ = 0;                 // packets taken, not yet sent
  int64_t owedUnits_ = 0;         // blocks asked for by taken or sent packets, no transfer posted yet
  bool blockedByFit_ = false;     // the next packet waits for a transfer of its own
  int commandsSent_ = 0;          // command transfers begun, not yet finished
  int dataInFlight_ = 0;          // data transfers begun, not yet finished
  std::array<uint32_t, kSlots> commandUnits_{};  // blocks each sent packet still waits for
  int nextCommandSlot_ = 0;
  int oldestCommandSlot_ = 0;
  int nextDataSlot_ = 0;
  int oldestDataSlot_ = 0;
};

}  // namespace instrument
