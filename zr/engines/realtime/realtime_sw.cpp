/*
 * Runs a pipeline of three threads from USB transfers to finished frames. The USB thread cuts
 * transfers into ring blocks, the FFT thread turns overlapping windows into spectra, and the
 * accumulation thread folds those into output slots, from which GetFrame copies. The semaphores
 * only wake a consumer; how much it may read is decided by the ring's count, which it checks
 * before each step. Shutdown clears running_ first, then wakes and joins the threads.
 */
#include "zr/engines/realtime/realtime_sw.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>

#include "platform/assert/always_assert.h"
#include "zr/core/aux/aux_data.h"
#include "zr/core/shared/system_time.h"
#include "zr/core/shared/thread_priority.h"
#include "zr/core/settings/zr_models.h"
#include "zr/engines/realtime/realtime_fetch_ring.h"

namespace {

constexpr const char* kSource = "realtime_sw";

constexpr int kTransferBytes = 1048576;
// These are 260096 samples of 4 bytes; the 8192 bytes left of the transfer hold the aux block, as
// large as one unit.
constexpr int kIQBytesPerTransfer = 1040384;  // 127 units; an aux block follows
constexpr int kStagingBytes = RealTimeIQRing::kBlockSamples * 4;
// Slot 8 lies just past the fetch slots 0 to 7, so the stop command can go out while fetches are
// still pending.
constexpr int kStopSlot = EngineRealTimeSW::kTransfersInFlight;
// The FFT thread is woken once four blocks wait, then drains them all.
constexpr int kWakeSamples = 4 * RealTimeIQRing::kBlockSamples;

int Next(int index, int count) { return index + 1 == count ? 0 : index + 1; }

// A spectrum starts every half FFT, and the rate is cut to an integer: N = 1024 gives 97656 per
// second, hence 3255 spectra per frame and 813 per wake-up.
int SpectraPerSecond(const RealTimeSetup& setup) {
  return static_cast<int>(EngineRealTimeSW::kSampleRate / (setup.fftSize / 2));
}

}  // namespace

EngineRealTimeSW::EngineRealTimeSW(SweepDevice& device, DeviceInterface& transport,
                                   const CommandList& start, const CommandList& fetch,
                                   const ZrRealTimeSettings& settings, const RealTimeSetup& setup,
                                   const PatchSetup& patch)
    : device_(device),
      transport_(transport),
      start_(start),
      fetch_(fetch),
      settings_(settings),
      setup_(setup),
      points_(settings.sweepSize),
      fftsPerFrame_(SpectraPerSecond(setup) / kFramesPerSecond),
      fftsPerWake_(SpectraPerSecond(setup) < 240 ? 2 : SpectraPerSecond(setup) / 120),
      spectrumSlots_(kSpectrumRingFloats / setup.fftSize),
      staging_(kStagingBytes),
      spectrum_(ConvertNativeWindowType(settings.window), setup, settings.sweepSize),
      builder_(settings, setup, patch, fftsPerFrame_) {
  ALWAYS_ASSERT(kSource, fetch.GetCommandCount() >= 1);
  spectra_.resize(static_cast<int64_t>(spectrumSlots_) * points_);
  const int cells = builder_.Cells();
  for (RealTimeSlot& slot : slots_) slot.Allocate(points_, cells);
  scratch_.resize(static_cast<size_t>(cells));
  // A capacity of zero is taken as a failed allocation and reported here, while no thread is
  // running yet.
  if (spectra_.capacity == 0) throw std::bad_alloc();
  stop_.AddStopStreamingIQ();

  // The threads use the buffers at once, so they start last. If one fails to start, the destructor
  // will not run, and destroying a joinable std::thread ends the program; the catch block
  // therefore joins those already started.
  try {
    usbThread_ = std::thread(&EngineRealTimeSW::USBThread, this);
    fftThread_ = std::thread(&EngineRealTimeSW::FFTThread, this);
    accumulationThread_ = std::thread(&EngineRealTimeSW::AccumulationThread, this);
  } catch (...) {
    StopThreads();
    throw;
  }
  SetThreadPriorityTimeCritical(usbThread_);
  SetThreadName(usbThread_, "ZR SW Real Time USB Thread");
  SetThreadPriorityAboveNormal(fftThread_);
  SetThreadName(fftThread_, "ZR SW Real Time FFT Thread");
  SetThreadPriorityAboveNormal(accumulationThread_);
  SetThreadName(accumulationThread_, "ZR SW Real Time Accum Thread");
}

// StopThreads has to come first: it wakes a GetFrame that waits with fetchMutex_ held, and locking
// that mutex before would block behind the wait.
EngineRealTimeSW::~EngineRealTimeSW() {
  StopThreads();
  std::lock_guard fetchDone(fetchMutex_);
}

void EngineRealTimeSW::StopThreads() {
  {
    // Under the lock: a GetFrame between its check and its wait still wakes.
    std::lock_guard lock(framesMutex_);
    running_.store(false, std::memory_order_release);
  }
  framesDone_.notify_all();
  // One post per semaphore is enough, because both consumers test running_ again before they next
  // block. The USB thread waits on no semaphore and leaves after its current pass.
  iqReady_.release();
  spectraReady_.release();
  for (std::thread* thread : {&usbThread_, &fftThread_, &accumulationThread_}) {
    if (thread->joinable()) thread->join();
  }
}

void EngineRealTimeSW::USBThread() {
  transport_.SendCommands(start_);
  RealTimeFetchRing fetches(transport_, fetch_, kTransfersInFlight, kTransferBytes);
  fetches.Start();
  int fill = 0;
  while (running_.load(std::memory_order_acquire)) {
    // Every eighth aux block (slot 0's) updates the device.
    const bool auxSlot = fetches.Current() == 0;
    const XferResult data = fetches.Finish();
    if (data.Good()) {
      Restage(data.data, fill);
      if (auxSlot) {
        device_.UpdateAuxData(*reinterpret_cast<const AuxData*>(data.data + kIQBytesPerTransfer),
                              false, false);
        const AuxStatusReader& status = device_.StatusReader();
        // The flags are only ever raised here, so a clean aux block cannot wipe out a warning
        // before GetFrame has passed it on.
        if (status.ADCOverflow()) adcOverflow_.store(true, std::memory_order_relaxed);
        if (status.DataLoss()) dataLoss_.store(true, std::memory_order_relaxed);
      }
    } else {
      // The stream has a gap here: the next block starts afresh.
      fill = 0;
    }
    fetches.Repost();
  }
  transport_.FullCommandXfer(kStopSlot, stop_.GetCommandPtr(0));
  fetches.Drain();
}

// Each transfer is 8192 bytes short of a block, so the carry shrinks by that much every time: the
// first leaves 1040384 bytes pending, the second completes a block with its first 8192 and leaves
// 1032192. After 128 transfers and 127 blocks the carry is 0 and the first branch runs again.
void EngineRealTimeSW::Restage(const uint8_t* iq, int& fill) {
  uint8_t* staging = staging_.data();
  if (fill == 0) {
    std::memcpy(staging, iq, kIQBytesPerTransfer);
    fill = kIQBytesPerTransfer;
    return;
  }
  const int head = kStagingBytes - fill;
  std::memcpy(staging + fill, iq, static_cast<size_t>(head));
  Store(staging);
  fill = kIQBytesPerTransfer - head;
  std::memcpy(staging, iq + head, static_cast<size_t>(fill));
}

void EngineRealTimeSW::Store(const uint8_t* block) {
  if (!iq_.Store(reinterpret_cast<const Cplx16s*>(block))) {
    // The FFT thread has not read what this block would overwrite; it is woken
    // all the same, to go on once the spectrum ring has room again.
    dataLoss_.store(true, std::memory_order_relaxed);
    iqReady_.release();
    return;
  }
  if (iq_.Available() >= kWakeSamples) iqReady_.release();
}

void EngineRealTimeSW::FFTThread() {
  const int n = setup_.fftSize;
  int sinceWake = 0;
  while (running_.load(std::memory_order_acquire)) {
    iqReady_.acquire();
    // A full window of n samples must be waiting although only half is consumed below. With the
    // spectrum ring full the loop ends early, and the samples stay until a later post.
    while (running_.load(std::memory_order_acquire) && iq_.Available() >= n &&
           spectraAvailable_.load(std::memory_order_acquire) < spectrumSlots_) {
      spectrum_.Compute(iq_.Window(),
                        spectra_.mem + static_cast<int64_t>(spectrumWrite_) * points_);
      spectrumWrite_ = Next(spectrumWrite_, spectrumSlots_);
      // The second half of the window stays in the ring as the first half of the next one, which
      // makes the 50 % overlap.
      iq_.Consume(n / 2);
      spectraAvailable_.fetch_add(1, std::memory_order_acq_rel);
      // The count carries over between passes, so spectra short of a full group wait for a later
      // wake-up.
      if (++sinceWake == fftsPerWake_) {
        sinceWake = 0;
        spectraReady_.release();
      }
    }
  }
}

void EngineRealTimeSW::AccumulationThread() {
  int slot = 0;
  while (running_.load(std::memory_order_acquire)) {
    spectraReady_.acquire();
    while (running_.load(std::memory_order_acquire) &&
           spectraAvailable_.load(std::memory_order_acquire) >= 1) {
      if (builder_.Add(spectra_.mem + static_cast<int64_t>(spectrumRead_) * points_)) {
        RealTimeSlot& out = slots_[slot];
        // The last frame's images are the input for this one's. They are read without that slot's
        // mutex, which is sound because this thread alone writes slots. The first frame reads slot
        // 39, still zeroed by Allocate.
        const RealTimeSlot& previous = slots_[slot == 0 ? kSlots - 1 : slot - 1];
        {
          std::lock_guard lock(out.mutex);
          builder_.Finish({out.minTrace.data(), out.maxTrace.data(), out.density.data(),
                           out.persistence.data()},
                          {previous.density.data(), previous.persistence.data()});
          out.frameNumber = frameCounter_++;
          out.time = static_cast<int64_t>(GetEpochNanos());
        }
        {
          std::lock_guard lock(framesMutex_);
          // Counted only after the slot is written, so a reader that sees the new count finds the
          // frame complete.
          ++framesCompleted_;
        }
        framesDone_.notify_all();
        slot = Next(slot, kSlots);
      }
      spectrumRead_ = Next(spectrumRead_, spectrumSlots_);
      // Given back only after Add has read the spectrum; earlier, the FFT thread could overwrite
      // it.
      spectraAvailable_.fetch_sub(1, std::memory_order_acq_rel);
    }
  }
}

ZrStatus EngineRealTimeSW::GetFrame(ZrRealTimeFrame* frame) {
  ALWAYS_ASSERT(kSource, frame != nullptr);
  // Held for the whole call, since framesRead_ and scratch_ have no other guard against two
  // callers at once.
  std::lock_guard fetching(fetchMutex_);
  {
    std::unique_lock lock(framesMutex_);
    for (;;) {
      const bool ready =
          framesDone_.wait_for(lock, std::chrono::milliseconds(kRealTimeFrameWaitMs), [&] {
            return framesCompleted_ > framesRead_ || !running_.load(std::memory_order_acquire);
          });
      // Tested before `ready`, so a stopping engine returns the error even if unread frames
      // remain.
      if (!running_.load(std::memory_order_acquire)) return zrInvalidConfigurationErr;
      if (ready) break;
      // With the transport healthy the unit streams and the frame is late
      // only because this host computes slower than the signal arrives.
      const ZrStatus transfer = transport_.TransferStatus();
      if (transfer != zrNoError) return transfer;
    }
    // Frames older than the ring holds were overwritten: go on from the
    // oldest one kept, leaving out the slot the next frame is written into,
    // so that frame numbers never repeat or go backwards.
    framesRead_ = std::max(framesRead_, framesCompleted_ - (kSlots - 1));
  }
  // Example: with 100 frames completed and 10 read, framesRead_ becomes 61 and slot 21 is copied,
  // while frame 100 is being built for slot 20.
  RealTimeSlot& slot = slots_[framesRead_ % kSlots];
  {
    std::lock_guard lock(slot.mutex);
    slot.CopyOut(*frame, 0, points_, settings_.frameWidth, builder_.DensityScale(),
                 scratch_.data());
  }
  // The slot holds powers; the conversion works in place on the caller's copy, after the slot is
  // unlocked, so it does not hold up the accumulation thread. A null trace is skipped.
  if (frame->minTrace) builder_.ToDisplayUnits(frame->minTrace, frame->minTrace);
  if (frame->maxTrace) builder_.ToDisplayUnits(frame->maxTrace, frame->maxTrace);
  ++framesRead_;
  return RealTimeFrameStatus(device_, transport_, adcOverflow_, dataLoss_);
}
