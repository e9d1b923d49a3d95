/*
 * Records triggered bursts of samples into ring-shaped regions of the unit's memory and hands them
 * back tuned, filtered and scaled. Create lays out every capture's regions and request lists once,
 * and StartCapture then sends a prepared list and queues the capture's index. The acquisition
 * thread polls the unit's bookkeeping, fills in one slot per finished segment and wakes the
 * waiting calls. The caller's calls go in the order start, wait or read, finish, and reading turns
 * a slot's trigger position into a place in its ring. Transport use, the queue and the slot
 * outcomes each have their own mutex, and no method here holds two of them at once.
 */
#include "zr/core/model/blocks.h"
#include "zr/core/model/sampling.h"
#include "zr/engines/segmented_iq/segmented_iq_engine.h"
#include "zr/engines/segmented_iq/segmented_iq_plan.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <system_error>

#include "dsp/arithmetic.h"
#include "dsp/convert.h"
#include "dsp/fir_design.h"
#include "zr/core/aux/aux_gps_reader.h"
#include "zr/core/transport/device_interface.h"
#include "instrument/base/system_time.h"
#include "instrument/base/thread_priority.h"

namespace zr {

namespace {

// The read-back filter's history: margin samples requested before and after
// the wanted ones, and the settling outputs discarded.
constexpr int kFilterMargin = 64;
// One less than kFilterTaps and twice kFilterMargin. Reading starts 64 samples early, so output
// 128, the first one kept, has its 129 taps centred on input 64, which is the first wanted sample.
constexpr int kSettlingSamples = 128;
constexpr float kFilterCutoff = 0.34f;
// Aux fetches fill each read-back transfer to whole 32 KiB.
constexpr int kUnitsPerChunk = 4;
// The unit counts a segment's trigger time-out in periods of 0.262 ms.
constexpr double kTriggerCountSeconds = 0.000262;
// One below the largest 18-bit value: 262142 periods, or about 68.7 s.
constexpr uint32_t kMaxTriggerCount = 0x3FFFE;
// A capture not done this long after the unit's time-out counts (and the
// samples) allow has hung: the unit is not going to finish it.
constexpr double kCaptureMarginMs = 2000.0;
// Between aux reads that found no segment finished: the bookkeeping is
// polled, not read back to back.
constexpr int kPollPauseMs = 1;
// 2^32 clock ticks of 4 ns, the period of the unit's counter, and the host
// clock's bounds for counting whole periods without GPS.
constexpr int64_t kCounterPeriodNanos = int64_t{1} << 34;
// Slightly more than one counter period (about 17.18 s), so jitter in the host clock near a full
// period does not count as a wrap by itself. TriggerTime settles that zone with the two constants
// below.
constexpr double kWrapHostNanos = 17.5e9;
constexpr int64_t kWrapStepNanos = 17179869180;
constexpr double kHalfWrapHostNanos = 8.75e9;
constexpr uint32_t kQuarterCounter = 0x3FFFFFFF;

// Rounds up for a >= 0, which the callers ensure by clamping: 2049 samples need 2 blocks, 0
// samples need none.
int64_t CeilDiv(int64_t a, int64_t b) { return (a + b - 1) / b; }

}  // namespace

// The trigger's sample lies at the reported position minus this amount, so the negative external
// value puts it 104 samples after that position. AddSegmentRequest sizes the ring with the amount
// and ReadSamples undoes it through the slot's copy, so both must see the same value.
int32_t DDRTriggerDelayAmounts(ZrTriggerType type, int fftSize) {
  switch (type) {
    case zrTriggerTypeImm: return 2;
    case zrTriggerTypeVideo: return 14;
    case zrTriggerTypeExt: return -104;
    case zrTriggerTypeFMT:
      switch (fftSize) {
        case 512: return 1973;
        case 1024: return 3771;
        case 2048: return 7382;
        case 4096: return 14556;
        case 8192: return 28898;
        case 16384: return 57576;
        default: return 0;
      }
    default: return 0;
  }
}

// ------------------------------------------------------------ construction

ZrStatus SegmentedIQEngine::Create(SweepEngineHost& device, DeviceInterface& transport, const SegIQSettings& settings,
                                   float levelDb, double shiftHz, std::unique_ptr<SegmentedIQEngine>& engine) {
  // Cleared first, so each failing return leaves the caller without an engine.
  engine.reset();
  std::unique_ptr<SegmentedIQEngine> built;
  try {
    built.reset(new SegmentedIQEngine(device, transport, settings, levelDb, shiftHz));
    const ZrStatus lists = built->BuildCommandLists();
    if (lists != zrNoError) return lists;
    // Runs before the thread exists: from then on aux_ and ddr_ belong to that thread and need no
    // lock of their own.
    if (!built->ReadAux()) return transport.TransferStatus() != zrNoError ? transport.TransferStatus()
                                                                          : zrConnectionLostErr;
    built->ddr_.Seed(built->aux_);
    // The thread keeps the raw pointer. Moving the unique_ptr to the caller later does not move
    // the object, so the pointer stays good until the destructor joins.
    built->thread_ = std::thread([e = built.get()] { e->AcquisitionLoop(); });
  } catch (const std::bad_alloc&) {
    return zrAllocationErr;
  } catch (const std::system_error&) {
    return zrAllocationErr;
  }
  instrument::SetThreadPriorityAboveNormal(built->thread_);
  instrument::SetThreadName(built->thread_, "ZR IQ Block Capture Work Thread");
  engine = std::move(built);
  return zrNoError;
}

// The level is a power ratio in dB turned into an amplitude factor: 20 dB gives sqrt(100) = 10.
// The tuner takes the shift as a fraction of the sample rate and is sized for one full batch, as
// is readBuffer_.
SegmentedIQEngine::SegmentedIQEngine(SweepEngineHost& device, DeviceInterface& transport,
                                     const SegIQSettings& settings, float levelDb, double shiftHz)
    : device_(device),
      transport_(transport),
      settings_(settings),
      segments_(static_cast<int>(settings.segments.size())),
      levelScalar_(static_cast<float>(std::sqrt(std::pow(10.0, levelDb / 10.0)))),
      tuner_(shiftHz / kClockRate, static_cast<int>(kReadBatchBlocks * kUnitBlockSamples), true) {
  auxList_.AddFetchAux(kUnitsPerChunk);
  readBuffer_.resize(kReadBatchBlocks * kUnitBlockSamples);
  // A capacity of 0 after the resize is taken as a failed allocation and turned into the exception
  // that Create maps to its status.
  if (readBuffer_.capacity == 0) throw std::bad_alloc();
  Cplx32f taps[kFilterTaps];
  DSP::GetLowpassFIRTaps_32fc(taps, kFilterTaps, kFilterCutoff, DSP::WinBlackman, true);
  filter_.SetTaps(taps, kFilterTaps);
}

SegmentedIQEngine::~SegmentedIQEngine() {
  {
    // Set under the mutex so that the thread cannot test the flag, miss the change and then sleep
    // through the notification.
    std::lock_guard lock(queueMutex_);
    stop_ = true;
  }
  queueSignal_.notify_all();
  // Not joinable when Create gave up before starting the thread. Otherwise the join can last as
  // long as an aux read already under way.
  if (thread_.joinable()) thread_.join();
}

// Capture 0 is laid out first as a measurement: the blocks it takes decide how many captures fit,
// and its list is then kept as the first one.
ZrStatus SegmentedIQEngine::BuildCommandLists() {
  slots_.resize(kSlots);
  uint32_t nextBlock = 0;
  CommandList first;
  double captureMs = kCaptureMarginMs;
  for (int s = 0; s < segments_; ++s) {
    captureMs += AddSegmentRequest(s, settings_.segments[static_cast<size_t>(s)], nextBlock, first);
  }
  captureLimitMs_ = static_cast<uint64_t>(captureMs);
  const uint32_t blocksPerCapture = nextBlock;
  // A capture larger than the memory cannot be captured at all.
  if (blocksPerCapture > kDDRBlocks) return zrAllocationErr;
  // The scarcer resource decides. With 3 segments the slots allow 250 / 3 = 83 captures, fewer if
  // the memory runs out sooner. More than 250 segments give 0, and the engine then exists but
  // refuses every start.
  captures_ = (segments_ == 0 || blocksPerCapture == 0)
                  ? 0
                  : static_cast<int>(std::min<uint32_t>(kSlots / segments_, kDDRBlocks / blocksPerCapture));
  if (captures_ == 0) return zrNoError;
  captureLists_.push_back(std::move(first));
  // Each further capture owns the next region of the memory.
  for (int c = 1; c < captures_; ++c) {
    CommandList list;
    for (int s = 0; s < segments_; ++s) {
      // nextBlock runs on from the previous capture, so regions never overlap. The returned time
      // is ignored because each capture has the same segments and so the same limit.
      AddSegmentRequest(c * segments_ + s, settings_.segments[static_cast<size_t>(s)], nextBlock, list);
    }
    captureLists_.push_back(std::move(list));
  }
  started_.assign(static_cast<size_t>(captures_), false);
  failed_.assign(static_cast<size_t>(captures_), false);
  return zrNoError;
}

// Splits the segment at the reported trigger position into blocks before and after it. For a video
// trigger (delay 14) with 1000 pre-trigger and 5000 capture samples, pre is 1078, or 1 block, and
// post with its margin is 5050, or 3 blocks. With the spare block the ring has 5.
double SegmentedIQEngine::AddSegmentRequest(int slot, const SegIQSegment& segment, uint32_t& nextBlock,
                                            CommandList& list) {
  const int32_t delay = DDRTriggerDelayAmounts(segment.triggerType, settings_.fmt.fftSize);
  const int64_t pre = int64_t{delay} + segment.preTrigger + kFilterMargin;
  const int64_t post = int64_t{segment.captureSize} - delay;
  // A negative pre, such as -104 + 0 + 64 = -40 for an external trigger, needs no blocks ahead of
  // the position.
  const int64_t preBlocks = CeilDiv(std::max<int64_t>(pre, 0), kUnitBlockSamples);
  // The last + 1 pays for a read that begins inside a block: up to 2047 skipped samples still fit,
  // so ReadBack never needs a block of the ring twice.
  const int64_t blocks =
      preBlocks + std::max<int64_t>(CeilDiv(std::max<int64_t>(post + kFilterMargin, 0), kUnitBlockSamples), 1) + 1;

  // Slots beyond the bookkeeping's 250 belong to no capture: capture 0's
  // list is still built to find out how much memory it needs.
  if (slot < kSlots) {
    Slot& s = slots_[static_cast<size_t>(slot)];
    s.firstBlock = nextBlock;
    s.blockCount = static_cast<uint32_t>(blocks);
    s.lastBlock = nextBlock + static_cast<uint32_t>(blocks) - 1;
    s.triggerType = segment.triggerType;
    s.preTrigger = segment.preTrigger;
    s.captureSamples = segment.captureSize;
    s.triggerDelay = delay;
    s.timedOut = false;
  }

  // Counted in double and limited before the conversion: a time-out of
  // years would not fit an integer, and the unit's field holds 18 bits.
  double count = std::max(std::ceil(segment.timeout / kTriggerCountSeconds), 1.0) + static_cast<double>(preBlocks);
  // Negated so that it also catches NaN, which std::max passes through from its first argument.
  if (!(count >= 1.0)) count = 1.0;
  if (count > kMaxTriggerCount) count = kMaxTriggerCount;
  list.AddDDRCaptureRequest(nextBlock, static_cast<uint32_t>(blocks), segment.triggerType,
                            static_cast<uint32_t>(count), static_cast<uint32_t>(preBlocks));
  nextBlock += static_cast<uint32_t>(blocks);
  // The longest the unit may take: the trigger's time-out count, then the
  // samples after it.
  return (count * kTriggerCountSeconds + static_cast<double>(blocks) * kUnitBlockSamples / kClockRate) * 1000.0;
}

// ---------------------------------------------------------- acquisition

bool SegmentedIQEngine::ReadAux() {
  // Held from posting to copying, since ReadBack uses the same transfer slot from the caller's
  // thread and the two must not interleave.
  std::lock_guard lock(commandMutex_);
  // The transfer is posted before the packet asks for the blocks.
  transport_.BeginDataXfer(0, static_cast<int>(kUnitsPerChunk * kUnitBlockBytes), kTransferTimeoutMs);
  transport_.SendCommands(auxList_);
  const instrument::XferResult result = transport_.FinishDataXfer(0);
  if (!result.Good() || transport_.TransferStatus() != zrNoError) return false;
  // Copies the front of the transfer; the rest of the four fetched units is not used.
  std::memcpy(&aux_, result.data, sizeof(aux_));
  return true;
}

void SegmentedIQEngine::AcquisitionLoop() {
  while (true) {
    int c = 0;
    {
      std::unique_lock lock(queueMutex_);
      queueSignal_.wait(lock, [&] { return stop_ || !queue_.empty(); });
      // Tested before the queue, so on destruction the captures still queued are dropped and not
      // followed.
      if (stop_) return;
      c = queue_.front();
      queue_.pop_front();
    }
    // The loop carries on after a failure, so captures started later are still followed.
    if (!FollowCapture(c)) FailQueuedCaptures(c);
  }
}

// The deadline counts from here and not from the start call, so a capture queued behind others
// does not lose time while it waits its turn.
bool SegmentedIQEngine::FollowCapture(int c) {
  const uint64_t deadline = instrument::GetSystemTicks() + captureLimitMs_;
  int next = 0;
  while (next < segments_) {
    {
      std::lock_guard lock(queueMutex_);
      // True although unfinished: a stop is not a failure, and the loop sees the flag itself and
      // ends.
      if (stop_) return true;
    }
    if (!ReadAux()) return false;
    // Passed on before any segment completes, because TriggerTime consults the device's GPS
    // reader.
    device_.UpdateAuxData(aux_, false, false);
    ddr_.Update(aux_);
    const int before = next;
    while (next < segments_ && ddr_.UnfinishedSegments() >= 1) CompleteSegment(c * segments_ + next++);
    // Checked ahead of the deadline, so a capture whose last segment shows up in a late read still
    // succeeds.
    if (next == segments_) break;
    if (instrument::GetSystemTicks() >= deadline) return false;
    if (next == before) instrument::SystemSleep(kPollPauseMs);
  }
  return true;
}

void SegmentedIQEngine::CompleteSegment(int slot) {
  // Taken before AdvanceSegment moves the bookkeeping past this segment.
  const AuxDDRInfoReader::TriggerInfo info = ddr_.GetTriggerInfo(ddr_.ReadCounter());
  ddr_.AdvanceSegment();
  const int64_t time = TriggerTime(info.tick);
  {
    std::lock_guard lock(stateMutex_);
    Slot& s = slots_[static_cast<size_t>(slot)];
    // An immediate trigger has nothing to wait for, so its flag from the unit is ignored.
    s.timedOut = s.triggerType != zrTriggerTypeImm && info.timedOut != 0;
    s.triggerPosition = info.position;
    s.triggerTime = time;
    // Set once in the engine's life and shared by all captures as the origin of the tuner's phase.
    if (firstTriggerTime_ == 0) firstTriggerTime_ = time;
    // Written under the same lock as the other outcome fields, so a waiter that sees done also
    // sees a complete outcome.
    s.done = true;
  }
  stateSignal_.notify_all();
}

// Prefers GPS, counting ticks from the last pulse; next comes the previous trigger as reference;
// with neither, the host clock's time is used as it is.
int64_t SegmentedIQEngine::TriggerTime(uint32_t tick) {
  const auto now = static_cast<int64_t>(instrument::GetEpochNanos());
  AuxGPSReader& gps = device_.GPSReader();
  int64_t time = now;
  if (gps.IsGPSDataValid()) {
    // Signed, so a trigger shortly before the pulse gives a small negative offset. A large
    // negative one means the counter wrapped in between: pulse at 0xFFFFFF00 and trigger at 0x100
    // differ by -4294966784 ticks, and one period more makes 512 ticks, or 2048 ns.
    const int64_t ticks = int64_t{tick} - int64_t{gps.GetLastPPSTrigger()};
    time = gps.GetLastPPSTime() + kTickNanos * ticks + (ticks < -0x7FFFFFFF ? kCounterPeriodNanos : 0);
  } else if (reference_.valid) {
    // The host clock tells how many whole counter periods have passed.
    int64_t elapsed = now - reference_.hostNanos;
    int64_t wraps = 0;
    // For 40 s since the reference this leaves about 5.6 s and counts 2 wraps.
    while (static_cast<double>(elapsed) > kWrapHostNanos) {
      elapsed -= kWrapStepNanos;
      ++wraps;
    }
    // Unsigned subtraction gives the right distance across a single wrap of the counter.
    const uint32_t delta = tick - reference_.tick;
    // Well over half a period has passed on the host, yet the counter moved less than a quarter:
    // it has come round once more. At 17.3 s the loop above counts nothing and delta is only about
    // 0.12 s, so the wrap is added here.
    if (static_cast<double>(elapsed) > kHalfWrapHostNanos && delta < kQuarterCounter) ++wraps;
    time = reference_.time + kTickNanos * int64_t{delta} + wraps * kCounterPeriodNanos;
  }
  // Also stored after a GPS time, so that times run on from the last one if GPS drops out.
  reference_ = {true, now, tick, time};
  return time;
}

// The queued captures fail together with c, otherwise their waiters would hang on work nobody
// follows. The two locks are taken one after the other.
void SegmentedIQEngine::FailQueuedCaptures(int c) {
  std::vector<int> failing{c};
  {
    std::lock_guard lock(queueMutex_);
    failing.insert(failing.end(), queue_.begin(), queue_.end());
    queue_.clear();
  }
  {
    std::lock_guard lock(stateMutex_);
    for (const int f : failing) failed_[static_cast<size_t>(f)] = true;
  }
  stateSignal_.notify_all();
}

// ------------------------------------------------------- caller's thread

ZrStatus SegmentedIQEngine::CheckCapture(int c) const {
  return (c >= 0 && c < captures_ && started_[static_cast<size_t>(c)]) ? zrNoError : zrInvalidParameterErr;
}

bool SegmentedIQEngine::CaptureDone(int c) const {
  for (int s = 0; s < segments_; ++s) {
    if (!slots_[static_cast<size_t>(c * segments_ + s)].done) return false;
  }
  return true;
}

ZrStatus SegmentedIQEngine::Wait(int c) {
  std::unique_lock lock(stateMutex_);
  stateSignal_.wait(lock, [&] { return failed_[static_cast<size_t>(c)] || CaptureDone(c); });
  if (!failed_[static_cast<size_t>(c)]) return zrNoError;
  // A capture that ran past its deadline can fail while the transport reports no error, hence the
  // fallback status.
  const ZrStatus status = transport_.TransferStatus();
  return status != zrNoError ? status : zrConnectionLostErr;
}

// The order matters: outcomes are cleared before the index is queued, or the thread's results
// could be wiped, and the request is sent before queuing, so that the deadline runs on a capture
// the unit has received.
ZrStatus SegmentedIQEngine::StartCapture(int c) {
  if (c < 0 || c >= captures_ || started_[static_cast<size_t>(c)]) return zrInvalidParameterErr;
  {
    std::lock_guard lock(stateMutex_);
    for (int s = 0; s < segments_; ++s) slots_[static_cast<size_t>(c * segments_ + s)].done = false;
    failed_[static_cast<size_t>(c)] = false;
  }
  {
    std::lock_guard lock(commandMutex_);
    if (!transport_.SendCommands(captureLists_[static_cast<size_t>(c)])) return transport_.TransferStatus();
  }
  started_[static_cast<size_t>(c)] = true;
  {
    std::lock_guard lock(queueMutex_);
    queue_.push_back(c);
  }
  queueSignal_.notify_all();
  return zrNoError;
}

ZrStatus SegmentedIQEngine::WaitForCapture(int c) {
  const ZrStatus checked = CheckCapture(c);
  return checked != zrNoError ? checked : Wait(c);
}

ZrStatus SegmentedIQEngine::WaitForCaptureAsync(int c, ZrBool& done) {
  const ZrStatus checked = CheckCapture(c);
  if (checked != zrNoError) return checked;
  std::lock_guard lock(stateMutex_);
  // Written even when the capture failed; the status then tells the caller to stop polling.
  done = CaptureDone(c) ? zrTrue : zrFalse;
  if (!failed_[static_cast<size_t>(c)]) return zrNoError;
  return transport_.TransferStatus() != zrNoError ? transport_.TransferStatus() : zrConnectionLostErr;
}

ZrStatus SegmentedIQEngine::FinishCapture(int c) {
  const ZrStatus checked = CheckCapture(c);
  if (checked != zrNoError) return checked;
  const ZrStatus status = Wait(c);
  // Released even after a failed wait, so the capture can be started again. From here on its
  // results can no longer be asked for.
  started_[static_cast<size_t>(c)] = false;
  return status;
}

ZrStatus SegmentedIQEngine::GetTimeoutStatus(int c, int s, ZrBool* timedOut) {
  if (CheckCapture(c) != zrNoError || s < 0 || s >= segments_) return zrInvalidParameterErr;
  const ZrStatus status = Wait(c);
  if (status != zrNoError) return status;
  std::lock_guard lock(stateMutex_);
  *timedOut = slots_[static_cast<size_t>(c * segments_ + s)].timedOut ? zrTrue : zrFalse;
  return zrNoError;
}

ZrStatus SegmentedIQEngine::GetSegmentTime(int c, int s, int64_t* ns) {
  if (CheckCapture(c) != zrNoError || s < 0 || s >= segments_) return zrInvalidParameterErr;
  const ZrStatus status = Wait(c);
  if (status != zrNoError) return status;
  std::lock_guard lock(stateMutex_);
  const Slot& slot = slots_[static_cast<size_t>(c * segments_ + s)];
  *ns = slot.triggerTime - kTickNanos * int64_t{slot.preTrigger};
  return zrNoError;
}

// Works out where the wanted samples lie in the segment's ring, then leaves transfer and
// processing to ReadBack.
ZrStatus SegmentedIQEngine::ReadSamples(int c, int s, void* dst, int offset, int len) {
  if (CheckCapture(c) != zrNoError || s < 0 || s >= segments_ || offset < 0 || len < 1) return zrInvalidParameterErr;
  // The ring and request fields are fixed before the thread starts, so they are read without the
  // lock; the outcome fields below need it.
  const Slot& slot = slots_[static_cast<size_t>(c * segments_ + s)];
  if (int64_t{offset} + len > int64_t{slot.preTrigger} + slot.captureSamples) return zrInvalidParameterErr;
  const ZrStatus status = Wait(c);
  if (status != zrNoError) return status;

  int64_t position = 0;
  int64_t firstSampleIndex = 0;
  {
    std::lock_guard lock(stateMutex_);
    position = slot.triggerPosition;
    // The segment's first sample, counted from the first trigger, in samples:
    // the shift's phase runs on across segments.
    firstSampleIndex = (slot.triggerTime - kTickNanos * int64_t{slot.preTrigger} - firstTriggerTime_) / kTickNanos;
  }
  // The first sample to read: the margin before the wanted ones, in the ring.
  const int64_t ringStart = int64_t{slot.firstBlock} * kUnitBlockSamples;
  const int64_t ring = int64_t{slot.blockCount} * kUnitBlockSamples;
  // The wanted sample relative to the reported position, less the margin. For a ring of 20480 to
  // 30719, position 21000, 1000 pre-trigger samples, delay 14 and offset 0, this is 19922, which
  // lies before the ring.
  int64_t x = offset + position - (int64_t{slot.preTrigger} + slot.triggerDelay) - kFilterMargin;
  // The second addition and modulo are needed because % keeps the sign: 19922 - 20480 = -558
  // becomes 9682, so x is 30162.
  x = ringStart + ((x - ringStart) % ring + ring) % ring;
  // The offset goes into the phase index too, so a segment read in several pieces has a continuous
  // phase.
  return ReadBack(slot, x, firstSampleIndex + offset, dst, len);
}

// Streams the ring in batches through tuner and filter, whose state carries over from batch to
// batch. The lock covers the whole read, so aux polling waits meanwhile.
ZrStatus SegmentedIQEngine::ReadBack(const Slot& slot, int64_t x, int64_t firstSampleIndex, void* dst, int len) {
  std::lock_guard lock(commandMutex_);
  // Drops the history of the previous read, which may belong to another segment.
  filter_.Flush();
  tuner_.SetPhaseOffset(firstSampleIndex);
  uint32_t block = static_cast<uint32_t>(x / kUnitBlockSamples);
  int skip = static_cast<int>(x % kUnitBlockSamples);  // samples of the first block before x
  int64_t remaining = int64_t{len} + kSettlingSamples;
  int discard = kSettlingSamples;
  int64_t written = 0;
  uint32_t blocksRead = 0;
  auto* outFloat = static_cast<Cplx32f*>(dst);
  auto* outShort = static_cast<Cplx16s*>(dst);

  while (remaining > 0 && blocksRead < slot.blockCount) {
    // With x = 30162 and len = 1000, skip is 1490 and remaining 1128, so 2618 samples call for 2
    // blocks, and pad adds 2 aux units to fill the transfer.
    const auto batch = static_cast<int>(std::min<int64_t>(
        {kReadBatchBlocks, int64_t{slot.blockCount} - blocksRead, CeilDiv(remaining + skip, kUnitBlockSamples)}));
    const int pad = (kUnitsPerChunk - batch % kUnitsPerChunk) % kUnitsPerChunk;
    readList_.Clear();
    for (int i = 0; i < batch; ++i) {
      readList_.AddDDRRead(block);
      // Past the ring's last block the reading goes on at its first.
      block = block == slot.lastBlock ? slot.firstBlock : block + 1;
    }
    readList_.AddFetchAux(pad);
    transport_.BeginDataXfer(0, static_cast<int>((batch + pad) * kUnitBlockBytes), kTransferTimeoutMs);
    transport_.SendCommands(readList_);
    const instrument::XferResult result = transport_.FinishDataXfer(0);
    // Samples after a gap would land in the wrong places.
    if (!result.Good() || transport_.TransferStatus() != zrNoError) {
      return transport_.TransferStatus() != zrNoError ? transport_.TransferStatus() : zrConnectionLostErr;
    }
    blocksRead += static_cast<uint32_t>(batch);

    const int m = static_cast<int>(std::min<int64_t>(remaining, int64_t{batch} * kUnitBlockSamples - skip));
    auto* raw = reinterpret_cast<Cplx16s*>(result.data) + skip;
    // The memory holds 14-bit samples: x 4 to full scale.
    DSP::MulC_16s_I(4, reinterpret_cast<int16_t*>(raw), 2 * m);
    DSP::Convert_16sc32fc_Sfs(raw, readBuffer_.mem, m, 15);
    // Shifted before filtering, because the low-pass filter keeps what lies around 0 Hz.
    tuner_.Tune(readBuffer_.mem, readBuffer_.mem, m);
    filter_.Filter(readBuffer_.mem, readBuffer_.mem, m);
    // In the example m is 1128: 128 outputs are dropped and 1000 written. discard is then 0, so
    // later batches are kept whole.
    const int settled = std::min(discard, m);
    discard -= settled;
    const int n = m - settled;
    // The 16-bit output carries no level correction; the caller can get the factor from
    // LevelScalar.
    if (settings_.dataType == zrDataType16sc) {
      DSP::Convert_32fc16sc(readBuffer_.mem + settled, outShort + written, n);
    } else {
      DSP::MulC32f_32fc(readBuffer_.mem + settled, levelScalar_, outFloat + written, n);
    }
    written += n;
    remaining -= m;
    // Later batches begin at a block boundary.
    skip = 0;
  }
  return zrNoError;
}

ZrStatus BuildSegmentedIQEngineFromPlan(const SweepPlanDevice& device, SweepEngineHost& host,
                                        DeviceInterface& transport, const SegIQSettings& settings,
                                        std::unique_ptr<SegmentedIQEngine>& engine) {
  // The old engine's thread uses the transport's slot 0.
  engine.reset();
  const SegmentedIQPlan plan = PlanSegmentedIQ(device, settings);
  // Comes after the plan, because planning is what leaves the band power pending.
  EnablePendingBandPower(*device.frontEnd, transport);
  // A failed send shows in the transport's status, which the engine's first
  // aux read reports.
  transport.SendCommands(plan.setupList);
  return SegmentedIQEngine::Create(host, transport, settings, plan.levelDb, plan.shiftHz, engine);
}

}  // namespace zr
