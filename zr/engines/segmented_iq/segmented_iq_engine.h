#pragma once

// The segmented I/Q capture (device mode 5): bursts of raw 250 MS/s samples
// recorded into the unit's DDR memory, each burst (a segment) started by its
// own trigger (immediate, video level, external edge or frequency mask), and
// read back afterwards shifted to the centre frequency, low-pass filtered
// and level-corrected.
//
// A capture is one pass over the configured segments. The DDR is addressed
// in blocks of 2048 samples (8192 bytes of 16-bit I/Q); each segment of each
// capture owns a contiguous run of blocks that the unit fills as a ring
// (the pre-trigger part, then the capture, with 64 samples of margin on each
// side for the read-back filter). The engine prepares as many captures as
// the memory (kDDRBlocks) and the unit's 250 bookkeeping slots allow,
// so that a client can arm captures ahead and collect them later.
//
// BuildSegmentedIQEngineFromPlan sends what the plan (segmented_iq_plan.h)
// builds: the trigger machinery (FFT window and frequency mask for the mask
// trigger, trigger edges, video level), LO and IF filter; then it builds the
// engine.
//
// Threads: "ZR IQ Block Capture Work Thread" (above normal) follows the
// unit's segment bookkeeping in aux blocks (AuxDDRInfoReader) for each
// started capture, in start order, and completes its segments with their
// trigger positions and times. The caller's thread starts, waits for, reads
// and finishes captures. The command mutex serialises every use of the
// transport (slot 0); the queue mutex guards the started captures; the state
// mutex guards every segment's outcome and wakes the waits.
//
// Waits are bounded: the unit completes every segment by its trigger or its
// time-out count. A capture the unit has not finished 2 s after its
// segments' time-out counts and samples allow, and a unit that stops
// answering (within the aux read's time-out, 2000 ms), end every wait for it
// and for the captures started after it with the transport's status (-6).
// Aux reads that find nothing new are paced 1 ms apart. The acquisition
// thread also leaves its polling at once when the engine is destroyed,
// abandoning a capture in progress.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "dsp/filter_fir.h"
#include "dsp/tuner.h"
#include "dsp/types.h"
#include "dsp/vector.h"
#include "zr/core/aux/aux_data.h"
#include "zr/core/transport/command_list.h"
#include "zr/core/settings/settings.h"
#include "zr/core/zr_api.h"
#include "zr/engines/segmented_iq/segmented_iq_ddr_reader.h"
#include "zr/engines/segmented_iq/segmented_iq_engine_interface.h"
#include "zr/engines/sweep/sweep_engine_host.h"
#include "zr/engines/sweep/sweep_plan_device.h"

namespace zr {

class DeviceInterface;

// Samples between a trigger and the DDR address the unit reports for it, by
// trigger type (and FFT size for the frequency mask).
int32_t DDRTriggerDelayAmounts(ZrTriggerType type, int fftSize);

class SegmentedIQEngine final : public SegmentedIQEngineInterface {
 public:
  static constexpr int kSlots = 250;
  static constexpr int kReadBatchBlocks = 64;
  static constexpr int kFilterTaps = 129;
  static constexpr int kTransferTimeoutMs = 2000;

  // Builds the captures' command lists, seeds the DDR bookkeeping from an
  // aux block and starts the acquisition thread; the engine goes to
  // `engine`. levelDb: the level correction of complex-float output;
  // shiftHz: the DDR's 0 Hz minus the centre frequency. Talks to the unit.
  //   0    the engine runs
  //   -13  one capture needs more than the DDR holds, or memory or the
  //        thread could not be had (no engine)
  //   -6   the aux block could not be read (no engine)
  static ZrStatus Create(SweepEngineHost& device, DeviceInterface& transport, const SegIQSettings& settings,
                         float levelDb, double shiftHz, std::unique_ptr<SegmentedIQEngine>& engine);
  // Stops the acquisition thread (it abandons the capture it follows) and
  // joins it.
  ~SegmentedIQEngine() override;

  int AvailableCaptures() const override { return captures_; }
  int SegmentsPerCapture() const { return segments_; }
  // The linear level correction of complex-float output.
  float LevelScalar() const override { return levelScalar_; }

  // Every call returns -5 for a capture index outside the captures or a
  // capture not started (StartCapture: one started already), and for a
  // segment index outside the segments; the waiting calls return the
  // transport's status (-6) when the unit stopped answering during the
  // capture.
  //
  // Sends the capture's requests and queues it: 0, -5, or -6 when they did
  // not reach the unit (the capture is not started then).
  ZrStatus StartCapture(int c) override;
  // Waits until every segment of the started capture c is done.
  ZrStatus WaitForCapture(int c) override;
  // done = whether every segment is done, without waiting.
  ZrStatus WaitForCaptureAsync(int c, ZrBool& done) override;
  // Waits as WaitForCapture, then c may be started again.
  ZrStatus FinishCapture(int c) override;
  // After the wait: whether segment s timed out waiting for its trigger.
  ZrStatus GetTimeoutStatus(int c, int s, ZrBool* timedOut) override;
  // After the wait: the time (ns since 1970) of segment s's first sample.
  ZrStatus GetSegmentTime(int c, int s, int64_t* ns) override;
  // After the wait: writes `len` samples of segment s from `offset` (0 is
  // the first pre-trigger sample) to dst, complex float with the level
  // correction or 16-bit complex as the settings say. -5 also for a
  // negative offset, len below 1, or offset + len beyond the segment's
  // pre-trigger and capture samples; -6 when a read-back transfer went bad
  // (dst then holds the samples before the gap).
  ZrStatus ReadSamples(int c, int s, void* dst, int offset, int len) override;

 private:
  // One segment of one capture: its DDR ring, its request, and its outcome.
  struct Slot {
    uint32_t firstBlock = 0;
    uint32_t blockCount = 0;
    uint32_t lastBlock = 0;
    ZrTriggerType triggerType = zrTriggerTypeImm;
    uint32_t preTrigger = 0;
    uint32_t captureSamples = 0;
    int32_t triggerDelay = 0;
    // Guarded by stateMutex_.
    bool done = false;
    bool timedOut = false;
    uint32_t triggerPosition = 0;
    int64_t triggerTime = 0;
  };

  // The time base of trigger times without GPS: a host time, the unit's
  // clock count then, and the time that count stands for.
  struct TimeReference {
    bool valid = false;
    int64_t hostNanos = 0;
    uint32_t tick = 0;
    int64_t time = 0;
  };

  SegmentedIQEngine(SweepEngineHost& device, DeviceInterface& transport, const SegIQSettings& settings,
                    float levelDb, double shiftHz);
  // The captures' lists; -13 when capture 0 does not fit the memory.
  ZrStatus BuildCommandLists();
  // Appends one segment's request; returns the most time (ms) the unit may
  // take for it.
  double AddSegmentRequest(int slot, const SegIQSegment& segment, uint32_t& nextBlock, CommandList& list);
  // One aux read into aux_ (slot 0, under the command mutex); false when it
  // went bad.
  bool ReadAux();

  void AcquisitionLoop();
  // Completes the segments of capture c as the unit finishes them; false
  // when the unit stopped answering.
  bool FollowCapture(int c);
  void CompleteSegment(int slot);
  int64_t TriggerTime(uint32_t tick);
  void FailQueuedCaptures(int c);

  ZrStatus CheckCapture(int c) const;
  // Waits for capture c; its status.
  ZrStatus Wait(int c);
  bool CaptureDone(int c) const;  // stateMutex_ held
  ZrStatus ReadBack(const Slot& slot, int64_t x, int64_t firstSampleIndex, void* dst, int len);

  SweepEngineHost& device_;
  DeviceInterface& transport_;
  const SegIQSettings settings_;
  const int segments_;
  const float levelScalar_;

  int captures_ = 0;
  // How long one capture may take, from when the acquisition thread starts
  // following it (ms).
  uint64_t captureLimitMs_ = 0;
  std::vector<CommandList> captureLists_;
  std::vector<bool> started_;  // caller's thread only
  std::vector<Slot> slots_;

  std::mutex commandMutex_;  // every use of the transport
  CommandList auxList_;      // four aux fetches: one 32 KiB transfer
  // The last aux block, aligned for the device's 64-bit fields: Create's,
  // then the acquisition thread's.
  AuxData aux_{};

  std::mutex queueMutex_;
  std::condition_variable queueSignal_;
  std::deque<int> queue_;  // guarded by queueMutex_: started captures to follow
  bool stop_ = false;      // guarded by queueMutex_

  mutable std::mutex stateMutex_;
  std::condition_variable stateSignal_;
  std::vector<bool> failed_;     // guarded by stateMutex_: per capture
  int64_t firstTriggerTime_ = 0; // guarded by stateMutex_: 0 until a segment completes

  // Acquisition thread only (after construction).
  AuxDDRInfoReader ddr_;
  TimeReference reference_;

  // Read-back, under commandMutex_: one batch's list (its packet reused) and
  // its samples.
  CommandList readList_;
  DSP::Vector<Cplx32f> readBuffer_;
  DSP::IQFreqTuner_32fc tuner_;
  DSP::FIR_32fc filter_;

  std::thread thread_;
};

// Runs the plan, sends its list (and the ZR90 band power it leaves pending)
// and builds the engine into `engine` (the previous one destroyed first). `host` and
// `transport` are the device's; talks to the unit.
//   0, or the status of SegmentedIQEngine::Create (no engine then)
ZrStatus BuildSegmentedIQEngineFromPlan(const SweepPlanDevice& device, SweepEngineHost& host,
                                        DeviceInterface& transport, const SegIQSettings& settings,
                                        std::unique_ptr<SegmentedIQEngine>& engine);

}  // namespace zr
