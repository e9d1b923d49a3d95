/*
 * Turns the blocks streamed by the unit into real-time frames, using two threads and the caller's
 * own. USBThread keeps transfers in flight and copies each good block into a ring;
 * AccumulationThread converts the oldest block into the next frame slot, building density and
 * persistence on the slot before it; GetFrame copies the next unread slot out. Atomic counts say
 * what is ready in each ring, and the semaphores merely wake the side that waits. A full block
 * ring costs the new block, whereas a slow GetFrame caller loses older frames, as the slots are
 * rewritten in turn.
 */
#include "zr/engines/realtime/hw_realtime_engine.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>

#include "dsp/arithmetic.h"
#include "dsp/copy.h"
#include "dsp/level.h"
#include "platform/assert/always_assert.h"
#include "zr/core/aux/aux_data.h"
#include "zr/core/aux/aux_gps_reader.h"
#include "instrument/base/thread_priority.h"
#include "instrument/rings/realtime_fetch_ring.h"

namespace zr {

namespace {

constexpr const char* kSource = "realtime_hw";

// A block holds the hit counts, two bytes a cell, then the trace area, then the aux data. The
// trace area has four bytes a bin, which limits the FFT size.
constexpr int kHitBytes = HWRealTimeEngine::kCells * 2;
constexpr int kAuxOffset = kHitBytes + HWRealTimeEngine::kTraceBlockBytes;
constexpr int kMaxFFTSize = HWRealTimeEngine::kTraceBlockBytes / 4;

int Next(int index, int count) { return index + 1 == count ? 0 : index + 1; }

}  // namespace

HWRealTimeEngine::HWRealTimeEngine(SweepEngineHost& device, DeviceInterface& transport,
                                   const CommandList& start, const CommandList& fetch,
                                   const ZrRealTimeSettings& settings, const instrument::RealTimeSetup& setup,
                                   float levelOffset)
    : device_(device),
      transport_(transport),
      start_(start),
      fetch_(fetch),
      settings_(settings),
      setup_(setup),
      levelOffset_(levelOffset) {
  // Both values are divisors or sizes later: n must fit the block's trace area, and fftsPerFrame
  // divides the averaged power and the density scale.
  const int n = setup.fftSize;
  ALWAYS_ASSERT(kSource, n >= 2 && n <= kMaxFFTSize && setup.fftsPerFrame >= 1);
  ALWAYS_ASSERT(kSource, setup.binsPerColumn >= 1);
  ALWAYS_ASSERT(kSource, settings.frameWidth >= 0 && settings.frameWidth <= kColumns);
  ALWAYS_ASSERT(kSource, setup.startBin >= 0 && settings.sweepSize >= 0 &&
                             setup.startBin + settings.sweepSize <= n);
  ALWAYS_ASSERT(kSource, fetch.GetCommandCount() >= 1);

  for (Block& block : blocks_) {
    block.hits.resize(kCells);
    block.traces.resize(static_cast<size_t>(n));
  }
  window_.Resize(kWindowFrames, kCells);
  for (instrument::RealTimeSlot& slot : slots_) slot.Allocate(n, kCells);
  scratch_.resize(kCells);
  // The stop list has to be complete before the threads start, since USBThread sends it on its way
  // out.
  stop_.AddDisableRealTime();

  usbThread_ = std::thread(&HWRealTimeEngine::USBThread, this);
  try {
    // If this thread cannot be started, the destructor will not run for the half-built object, and
    // destroying a joinable std::thread ends the program. The USB thread is therefore stopped and
    // joined before the exception goes on.
    accumulationThread_ = std::thread(&HWRealTimeEngine::AccumulationThread, this);
  } catch (...) {
    running_.store(false, std::memory_order_release);
    usbThread_.join();
    throw;
  }
  instrument::SetThreadPriorityTimeCritical(usbThread_);
  instrument::SetThreadName(usbThread_, "ZR HW Real Time USB Thread");
  instrument::SetThreadPriorityAboveNormal(accumulationThread_);
  instrument::SetThreadName(accumulationThread_, "ZR HW Real Time Accum Thread");
}

HWRealTimeEngine::~HWRealTimeEngine() {
  running_.store(false, std::memory_order_release);
  // A caller waiting for a frame leaves at once, without touching a slot.
  frameReady_.release();
  // The producer is joined first, so no block can arrive after it; the release that follows wakes
  // the accumulation thread if it sleeps on an empty ring, and it then sees running_ false.
  usbThread_.join();
  blockReady_.release();
  accumulationThread_.join();
  // The buffers go with this object: a GetFrame still copying out must end
  // first.
  std::lock_guard fetchDone(fetchMutex_);
}

void HWRealTimeEngine::USBThread() {
  transport_.SendCommands(start_);
  instrument::RealTimeFetchRing fetches(transport_, fetch_.GetCommandPtr(0), kTransfersInFlight, kBlockBytes);
  fetches.Start();
  // The first kDroppedBlocks transfers are discarded whether good or bad, and their aux data is
  // not passed on either.
  int toDrop = kDroppedBlocks;
  while (running_.load(std::memory_order_acquire)) {
    const instrument::XferResult data = fetches.Finish();
    if (toDrop > 0) {
      --toDrop;
    } else if (data.Good()) {
      Store(data.data);
    }
    // Store has copied what it needs by now, so the transfer can be posted again. A bad transfer
    // is reposted too, which keeps the ring full.
    fetches.Repost();
  }
  fetches.Drain();
  transport_.SendCommands(stop_);
}

void HWRealTimeEngine::Store(const uint8_t* block) {
  // The aux data is taken in before the ring is checked, so overflow and loss are noted even for a
  // block that is then dropped. They are latched in flags because the next block's aux data
  // replaces this one's before GetFrame may look.
  device_.UpdateAuxData(*reinterpret_cast<const AuxData*>(block + kAuxOffset), false, false);
  const int64_t time = device_.GPSReader().GetSweepTime();
  const AuxStatusReader& status = device_.StatusReader();
  if (status.ADCOverflow()) adcOverflow_.store(true, std::memory_order_relaxed);
  if (status.FastPathDataLoss()) dataLoss_.store(true, std::memory_order_relaxed);

  if (blockCount_.load(std::memory_order_acquire) == kBlockRingEntries) {
    // The accumulation thread still owns every entry: overwriting one would
    // hand it half of another frame.
    dataLoss_.store(true, std::memory_order_relaxed);
    return;
  }
  Block& entry = blocks_[blockWrite_];
  std::memcpy(entry.hits.data(), block, kHitBytes);
  // The instrument sends the upper half of the spectrum first.
  const int n = setup_.fftSize;
  // Each half is n / 2 words of four bytes, hence n * 2 bytes. With n = 1024 the first 2048 bytes
  // fill bins 512 to 1023 and the next 2048 fill bins 0 to 511, giving ascending frequency.
  const uint8_t* traces = block + kHitBytes;
  std::memcpy(entry.traces.data() + n / 2, traces, static_cast<size_t>(n) * 2);
  std::memcpy(entry.traces.data(), traces + static_cast<size_t>(n) * 2, static_cast<size_t>(n) * 2);
  entry.time = time;

  blockWrite_ = Next(blockWrite_, kBlockRingEntries);
  // The count goes up only once the entry is complete; its release pairs with the acquire in
  // AccumulationThread, which may read the entry from then on.
  blockCount_.fetch_add(1, std::memory_order_release);
  blockReady_.release();
}

void HWRealTimeEngine::AccumulationThread() {
  for (;;) {
    // The count decides, not the semaphore: blocks taken without waiting leave permits behind, and
    // these just cause another turn of this loop.
    while (blockCount_.load(std::memory_order_acquire) < 1) {
      if (!running_.load(std::memory_order_acquire)) return;
      blockReady_.acquire();
    }
    // Blocks still queued at shutdown are abandoned here.
    if (!running_.load(std::memory_order_acquire)) return;
    MakeFrame(blocks_[blockRead_], slotWrite_);
    blockRead_ = Next(blockRead_, kBlockRingEntries);
    slotWrite_ = Next(slotWrite_, kSlots);
    // The entry is given back only after MakeFrame has finished reading it; an earlier decrement
    // would let Store overwrite it.
    blockCount_.fetch_sub(1, std::memory_order_release);
  }
}

// Frames must be made in block order, one at a time, because each image is derived from the
// previous slot's image together with the newest hits and those leaving the window.
void HWRealTimeEngine::MakeFrame(const Block& block, int slotIndex) {
  int32_t* newest = window_.Newest();
  std::copy(block.hits.begin(), block.hits.end(), newest);
  instrument::RealTimeSlot& slot = slots_[slotIndex];
  // Only this thread writes slots; reading the previous one needs no lock.
  const instrument::RealTimeSlot& prev = slots_[slotIndex == 0 ? kSlots - 1 : slotIndex - 1];
  {
    // GetFrame may still be copying this slot out when the writer has come round the ring, so the
    // whole rewrite happens under its lock.
    std::lock_guard lock(slot.mutex);
    ConvertTraces(block, slot);
    instrument::rtimage::AdvanceDensityAndPersistence(newest, window_.Leaving(), prev.density.data(),
                                          slot.density.data(), prev.persistence.data(),
                                          slot.persistence.data(), instrument::rtimage::kHardwareDecay, kCells);
    slot.frameNumber = frameCounter_++;
    slot.time = block.time;
  }
  // Newest and Leaving refer to the current window position, so it moves on only after both have
  // been used.
  window_.Advance();
  framesReady_.fetch_add(1, std::memory_order_acq_rel);
  frameReady_.release();
}

void HWRealTimeEngine::ConvertTraces(const Block& block, instrument::RealTimeSlot& slot) const {
  const int n = setup_.fftSize;
  if (settings_.detector == zrDetectorAverage) {
    // The instrument sums the power of F FFTs at half weight.
    const auto perFFT = static_cast<float>(2.0 / static_cast<double>(setup_.fftsPerFrame));
    for (int i = 0; i < n; ++i) {
      // For F = 4 the factor is 0.5, so a summed word of 2.0 becomes a power of 1.0, or 0 dB,
      // before the offset.
      slot.maxTrace[i] = 10.0f * std::log10(std::bit_cast<float>(block.traces[i]) * perFFT);
    }
    // Averaging yields a single trace, so minimum and maximum are the same.
    DSP::Copy_32f(slot.maxTrace.data(), slot.minTrace.data(), n);
  } else {
    // Pairs of int16 in hundredths of dB: minimum in the low half of the
    // little-endian word, maximum in the high half.
    for (int i = 0; i < n; ++i) {
      const uint32_t pair = block.traces[i];
      // The cast to int16 restores the sign before the division: the word 0xFC18F830 gives a
      // minimum of -20.00 and a maximum of -10.00.
      slot.minTrace[i] = static_cast<int16_t>(pair & 0xFFFF) / 100.0f;
      slot.maxTrace[i] = static_cast<int16_t>(pair >> 16) / 100.0f;
    }
  }
  // Traces stay in decibels in the slots for either detector; GetFrame converts its copy when the
  // scale is linear.
  const float offset = levelOffset_ - setup_.fftGainDb + setup_.windowGainDb;
  DSP::AddC_32f_I(offset, slot.minTrace.data(), n);
  DSP::AddC_32f_I(offset, slot.maxTrace.data(), n);
}

ZrStatus HWRealTimeEngine::GetFrame(RealTimeFrame* frame) {
  ALWAYS_ASSERT(kSource, frame != nullptr);
  std::lock_guard fetching(fetchMutex_);
  // The mask needs kSlots to be a power of two. It also drops whole laps from the count: 19
  // becomes 3, and slotRead_ stays right because 16 frames bring the writer back to the same slot.
  for (;;) {
    if (!running_.load(std::memory_order_acquire)) return zrInvalidConfigurationErr;
    // A count of 16 (the reader a whole ring behind) reads as none: wait for
    // the next frame rather than hand out the slot being rewritten.
    if ((framesReady_.fetch_and(kSlots - 1, std::memory_order_acq_rel) & (kSlots - 1)) != 0) break;
    // A time-out alone does not end the call; the loop waits on until a frame, a transport error
    // or shutdown.
    if (!frameReady_.try_acquire_for(std::chrono::milliseconds(instrument::kRealTimeFrameWaitMs))) {
      // With the transport healthy the unit streams: the frame is held up on
      // this host, not lost with the unit.
      const ZrStatus transfer = transport_.TransferStatus();
      if (transfer != zrNoError) return transfer;
    }
  }
  // fetchMutex_ admits one reader and the other thread only adds, so the count cannot drop below
  // one between the test and this step.
  framesReady_.fetch_sub(1, std::memory_order_acq_rel);

  const int length = settings_.sweepSize;
  const bool linear = settings_.scale == zrScaleLin;
  // The instrument's histogram counts dB rows: a linear display gets a
  // density image of zeros.
  const float densityScale =
      linear ? 0.0f
             : static_cast<float>(1.0 / (static_cast<uint32_t>(setup_.binsPerColumn) *
                                         static_cast<uint32_t>(setup_.fftsPerFrame) *
                                         uint32_t{kWindowFrames}));
  instrument::RealTimeSlot& slot = slots_[slotRead_];
  {
    std::lock_guard lock(slot.mutex);
    slot.CopyOut({frame->density, frame->persistence, frame->minTrace, frame->maxTrace}, setup_.startBin, length,
                 settings_.frameWidth, densityScale, scratch_.data());
    frame->frameNumber = slot.frameNumber;
    frame->timestamp = slot.time;
  }
  // The conversion works on the caller's arrays, after the slot's lock is released, and skips a
  // trace whose pointer is null.
  if (linear) {
    if (frame->minTrace) DSP::DBMtoMV(frame->minTrace, length);
    if (frame->maxTrace) DSP::DBMtoMV(frame->maxTrace, length);
  }
  slotRead_ = Next(slotRead_, kSlots);
  return RealTimeFrameStatus(device_, transport_, adcOverflow_, dataLoss_);
}

}  // namespace zr
