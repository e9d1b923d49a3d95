#pragma once

// IQSweepListEngine: captures a fixed number of I/Q samples at each step of
// a list of frequencies and stores them back to back in one caller buffer,
// with one time stamp per step. The plan builds one command list for the
// whole list and a StepInfo per step; every started sweep queues that list
// once, on one of 16 sweep positions, and the instrument answers each step
// with its I/Q units and then its aux units, the pair repeated when the
// step's fetch is looped.
//
// The transfer thread replays the queued packets with SweepTransferLoop
// (whole packets only: a packet is taken only when its units fit the next
// transfer) and walks every finished transfer through ProcessData, which sorts the
// samples into the positions' buffers in the order the sweeps were started:
// shifted to 0 Hz (IQSweepListTuner) or converted, level-corrected for
// complex-float output, the samples beyond each step's requested count
// dropped; the first aux unit of every repeat goes to the device (Policy).
//
// Written once for the zr and yq libraries. Policy supplies:
//   using Device; using Transport (BeginCommandXfer, FinishCommandXfer,
//     BeginDataXfer, FinishDataXfer, TransferStatus); using CommandList (the
//     library's command list, as CommandQueue::AddToQueue takes it);
//   static constexpr int kBadPosition, kPositionActive, kPositionIdle, kBusy:
//     the statuses of a position outside 0..15, of starting an active one,
//     of finishing an idle one, and of GetSweep while any is active;
//   bool HandleAux(Device&, const uint8_t* block, bool lastRepeat,
//     int samplesCaptured, IQSweepListFlags& flags, int64_t& time):
//     hands one aux block to the device, raises the position's flags, and
//     on the step's last repeat writes the step's time stamp to `time` and
//     returns true;
//   int SweepStatus(Device&, Transport&, const IQSweepListFlags&) const:
//     the status of a finished sweep.
//
// Failed transfers: a transfer that came back short or timed out is
// accounted by its requested length, so every sweep still completes and no
// later sweep inherits a shifted stream, but none of its bytes are stored or
// handed to the device; the transport's sticky status reports the loss.
// FinishSweep's wait therefore ends within the time-outs of the sweep's
// transfers.
//
// Threading: StartSweep, FinishSweep, GetSweep and destruction run on the
// caller's thread, one at a time; the transfer thread runs the loop and
// ProcessData. A position's fields are written by StartSweep before the
// position is queued (under the pending mutex, which the transfer thread
// takes to dequeue it) and then only by the transfer thread until done,
// which is published under the position's own mutex. ProcessData allocates
// nothing.

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "dsp/arithmetic.h"
#include "dsp/convert.h"
#include "dsp/copy.h"
#include "dsp/types.h"
#include "platform/assert/always_assert.h"
#include "instrument/base/thread_priority.h"
#include "instrument/engines/sweep/command_queue.h"
#include "instrument/engines/iq/iq_sweep_list_tuner.h"
#include "instrument/engines/sweep/sweep_transfer_loop.h"
#include "instrument/transport/command_packets.h"

namespace instrument {

// One step of a plan.
struct IQSweepListStepInfo {
  int32_t iqUnits = 0;           // I/Q data blocks of the step over all repeats
  int32_t samplesCaptured = 0;   // iqUnits x the samples of a block
  uint32_t samplesRequested = 0; // what the caller asked for; the rest is dropped
  int32_t auxUnits = 0;          // aux units after each repeat's I/Q
  float correction = 1.0f;       // linear amplitude factor
  float frequencyShift = 0.0f;   // cycles per sample that move the step to 0 Hz
  int32_t repeats = 1;           // repeats of the step's fetch
  int32_t samplesPerRepeat = 0;
};

// Warnings gathered from a sweep's aux blocks.
struct IQSweepListFlags {
  bool dataLoss = false;
  bool adcOverflow = false;
};

// What the engine was built with besides the plan.
struct IQSweepListOptions {
  bool complexFloat = true;  // else 16-bit complex output
  bool uncorrected = false;  // complex-float output without the level correction
  bool shift = true;         // tune each step to 0 Hz on the host
  int dcOffset = 0;          // the receiver's DC offset in counts
  SweepTransferLimits limits;
};

template <typename Policy>
class IQSweepListEngine {
 public:
  using Device = typename Policy::Device;
  using Transport = typename Policy::Transport;
  using CommandList = typename Policy::CommandList;
  using StepInfo = IQSweepListStepInfo;
  static constexpr int kPositions = 16;
  static constexpr int kUnitSamples = kDataBlockBytes / static_cast<int>(sizeof(Cplx16s));
  // The most samples one step may ask for: the plans count a step's
  // captured samples (a few units more than requested when its fetch is
  // repeated) in 32 bits.
  static constexpr uint32_t kMaxStepSamples = uint32_t{1} << 30;

  // Copies the plan (at least one step) and starts the transfer thread.
  // `list` asks for whole 32 KiB in all (its units a multiple of 4), and no
  // packet for more than options.limits.maxUnitsPerTransfer units less the
  // three a step may leave owed to the next.
  // Throws std::bad_alloc or std::system_error when memory or the thread
  // cannot be had.
  IQSweepListEngine(Device& device, Transport& transport, Policy policy, const IQSweepListOptions& options,
                    std::vector<StepInfo> steps, const CommandList& list)
      : device_(device),
        transport_(transport),
        policy_(std::move(policy)),
        options_(options),
        steps_(std::move(steps)),
        list_(list),
        tuner_(options.dcOffset),
        loop_(transport, commands_, options.limits, *this) {
    ALWAYS_ASSERT("iq_sweep_list", !steps_.empty());
    thread_ = std::thread([this] { loop_.Run(); });
    SetThreadPriorityTimeCritical(thread_);
    SetThreadName(thread_, "ZR IQ Sweep List Interface Thread");
  }

  // Stops the transfer thread (the transfers in flight are finished and
  // dropped, each within its time-out) and joins it; positions still active
  // are marked done, their waiters woken.
  ~IQSweepListEngine() {
    loop_.RequestStop();
    thread_.join();
    for (Position& p : positions_) {
      std::lock_guard lock(p.mutex);
      p.done = true;
      p.doneSignal.notify_all();
    }
  }

  IQSweepListEngine(const IQSweepListEngine&) = delete;
  IQSweepListEngine& operator=(const IQSweepListEngine&) = delete;

  static bool IsValidSweepPosition(int pos) { return pos >= 0 && pos < kPositions; }

  // Queues one sweep on `pos` into dst (every step's requested samples back
  // to back, complex float or 16-bit as built) with one time stamp per step
  // into timestamps (may be null). Does not block. 0, kBadPosition or
  // kPositionActive.
  int StartSweep(int pos, void* dst, int64_t* timestamps) {
    if (!IsValidSweepPosition(pos)) return Policy::kBadPosition;
    Position& p = positions_[static_cast<size_t>(pos)];
    if (p.active) return Policy::kPositionActive;
    p.active = true;
    p.destination = dst;
    p.written = 0;
    p.timestamps = timestamps;
    p.step = 0;
    p.counter = 0;
    p.phase = Phase::kIQ;
    p.repeat = 0;
    p.flags = {};
    {
      std::lock_guard lock(p.mutex);
      p.done = false;
    }
    {
      std::lock_guard lock(pendingMutex_);
      pending_.push_back(pos);
    }
    commands_.AddToQueue(list_);
    loop_.Wake();
    return 0;
  }

  // Waits until the sweep on `pos` is complete, marks the position idle and
  // returns Policy::SweepStatus; kBadPosition or kPositionIdle at once.
  int FinishSweep(int pos) {
    if (!IsValidSweepPosition(pos)) return Policy::kBadPosition;
    Position& p = positions_[static_cast<size_t>(pos)];
    if (!p.active) return Policy::kPositionIdle;
    {
      std::unique_lock lock(p.mutex);
      p.doneSignal.wait(lock, [&] { return p.done; });
    }
    p.active = false;
    return policy_.SweepStatus(device_, transport_, p.flags);
  }

  // One sweep on position 0, start to finish; kBusy while any is active.
  int GetSweep(void* dst, int64_t* timestamps) {
    for (const Position& p : positions_) {
      if (p.active) return Policy::kBusy;
    }
    const int started = StartSweep(0, dst, timestamps);
    return started != 0 ? started : FinishSweep(0);
  }

  // The level correction of every step, in step order.
  int GetCorrections(float* dst) const {
    for (size_t i = 0; i < steps_.size(); ++i) dst[i] = steps_[i].correction;
    return 0;
  }

  const std::vector<StepInfo>& Steps() const { return steps_; }

  // Transfer thread: the sink of the transfer loop.
  void OnTransfer(const uint8_t* data, int requested, int transferred) {
    ProcessData(data, requested, transferred == requested);
  }

 private:
  enum class Phase { kIQ, kAux };

  struct Position {
    std::atomic<bool> active{false};  // caller's thread; atomic for GetSweep's look
    void* destination = nullptr;
    // Samples stored: 1200 steps of up to kMaxStepSamples each pass 2^32.
    uint64_t written = 0;
    int64_t* timestamps = nullptr;
    int step = 0;
    int counter = 0;  // samples (I/Q phase) or units (aux phase) of the current repeat
    Phase phase = Phase::kIQ;
    uint32_t stillToStore = 0;  // of the current step, set when the step begins
    int repeat = 0;
    IQSweepListFlags flags;
    std::mutex mutex;
    std::condition_variable doneSignal;
    bool done = false;  // guarded by mutex
  };

  // Walks `bytes` bytes of one transfer, a 32-bit word per sample. `good`:
  // the bytes are data; otherwise they are only accounted.
  void ProcessData(const uint8_t* data, int bytes, bool good) {
    const int words = bytes / 4;
    int offset = 0;
    while (offset < words) {
      if (current_ == nullptr && !NextPosition()) return;  // nobody's data
      Position& p = *current_;
      const StepInfo& step = steps_[static_cast<size_t>(p.step)];
      if (p.phase == Phase::kIQ) {
        const int take = std::min(words - offset, step.samplesPerRepeat - p.counter);
        const int store = static_cast<int>(std::min<uint32_t>(static_cast<uint32_t>(take), p.stillToStore));
        if (good) Store(p, step, reinterpret_cast<const Cplx16s*>(data) + offset, store);
        p.written += static_cast<uint64_t>(store);
        p.stillToStore -= static_cast<uint32_t>(store);
        p.counter += take;
        offset += take;
        if (p.counter == step.samplesPerRepeat) {
          p.counter = 0;
          p.phase = Phase::kAux;
        }
        continue;
      }
      // A remainder shorter than a unit (a short transfer) is no aux block.
      const int units = (words - offset) / kUnitSamples;
      if (units == 0) return;
      const int take = std::min(units, step.auxUnits - p.counter);
      const bool last = p.repeat == step.repeats - 1;
      if (p.counter == 0 && good) HandleAux(p, data + 4 * static_cast<size_t>(offset), last, step);
      p.counter += take;
      offset += take * kUnitSamples;
      if (p.counter == step.auxUnits) EndRepeat(p, last);
    }
  }

  bool NextPosition() {
    std::lock_guard lock(pendingMutex_);
    if (pending_.empty()) return false;
    current_ = &positions_[static_cast<size_t>(pending_.front())];
    pending_.pop_front();
    BeginStep(*current_);
    return true;
  }

  void BeginStep(Position& p) {
    const StepInfo& step = steps_[static_cast<size_t>(p.step)];
    p.stillToStore = step.samplesRequested;
    if (options_.shift) tuner_.Init(step.frequencyShift);
  }

  void Store(Position& p, const StepInfo& step, const Cplx16s* in, int n) {
    if (n == 0) return;
    if (options_.complexFloat) {
      Cplx32f* out = static_cast<Cplx32f*>(p.destination) + p.written;
      if (options_.shift) {
        tuner_.Tune(in, out, n);
      } else {
        DSP::Convert_DCOffset_16sc32fc(in, out, options_.dcOffset, n);
      }
      if (!options_.uncorrected) DSP::MulC_32f_I(step.correction, reinterpret_cast<float*>(out), 2 * n);
      return;
    }
    Cplx16s* out = static_cast<Cplx16s*>(p.destination) + p.written;
    if (options_.shift) {
      tuner_.Tune(in, out, n);
    } else {
      DSP::Copy_16sc(in, out, n);
    }
  }

  void HandleAux(Position& p, const uint8_t* block, bool last, const StepInfo& step) {
    int64_t time = 0;
    if (policy_.HandleAux(device_, block, last, step.samplesCaptured, p.flags, time) && p.timestamps != nullptr) {
      p.timestamps[p.step] = time;
    }
  }

  void EndRepeat(Position& p, bool last) {
    p.counter = 0;
    p.phase = Phase::kIQ;
    if (!last) {
      ++p.repeat;
      return;
    }
    p.repeat = 0;
    if (++p.step < static_cast<int>(steps_.size())) {
      BeginStep(p);
      return;
    }
    {
      std::lock_guard lock(p.mutex);
      p.done = true;
    }
    p.doneSignal.notify_all();
    current_ = nullptr;
  }

  Device& device_;
  Transport& transport_;
  Policy policy_;
  const IQSweepListOptions options_;
  const std::vector<StepInfo> steps_;
  const CommandList list_;  // queued once per sweep

  CommandQueue commands_;
  std::mutex pendingMutex_;
  std::deque<int> pending_;  // guarded by pendingMutex_: started, not yet being filled
  std::array<Position, kPositions> positions_;

  // Transfer thread only.
  Position* current_ = nullptr;
  IQSweepListTuner tuner_;

  SweepTransferLoop<Transport, IQSweepListEngine> loop_;
  std::thread thread_;
};

}  // namespace instrument
