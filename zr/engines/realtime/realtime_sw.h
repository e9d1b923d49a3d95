#pragma once

// EngineRealTimeSW: real-time frames computed on the host from the unit's
// continuous 50 MS/s I/Q stream (spans up to 40 MHz; plan: PlanRealTimeSW,
// realtime_plan.h). Every sample is transformed: FFTs of N samples at 50 %
// overlap, 2 x 50e6 / N spectra per second, grouped into frames of F =
// spectra per second / 30 (realtime_sw_stages.h), so one frame stands for
// 1/30 s of signal.
//
// Threads:
// - "ZR SW Real Time USB Thread" (time-critical): sends the start list, keeps
//   eight 1 MiB fetches in flight on transfer slots 0..7 (127 units of I/Q
//   and an aux block each), re-cuts the stream into blocks of 262,144 samples
//   and converts each into the 20-block I/Q ring; hands every eighth aux
//   block to the device. A failed transfer is never stored, and a block that
//   would overwrite samples the FFT thread has not read is dropped and
//   reported as data loss.
// - "ZR SW Real Time FFT Thread" (above normal): I/Q ring -> spectrum ring;
//   when the spectrum ring is full it leaves the I/Q waiting, so the loss
//   shows at the USB thread rather than as spectra overwritten unread.
// - "ZR SW Real Time Accum Thread" (above normal): spectrum ring -> frames in
//   40 output slots.
// - the caller's thread: GetFrame.
// Hand-over: ring contents are written, then the count of samples or spectra
// available is incremented (release) and the consumer's semaphore posted;
// the consumer reads the count (acquire) and owns what it counts until it
// decrements it. A frame is built in the frame builder's own buffers and
// written into its output slot under the slot's mutex, which GetFrame holds
// while it copies a slot out; the count of completed frames (guarded by
// framesMutex_, signalled by framesDone_) tells GetFrame when the frame it
// wants is there, so it waits (bounded) for a frame still being built, and a
// reader more than 39 frames behind skips to the oldest frame still held,
// never a half-written one.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <semaphore>
#include <thread>
#include <vector>

#include "dsp/types.h"
#include "dsp/vector.h"
#include "zr/core/transport/command_list.h"
#include "zr/engines/realtime/realtime_interface.h"
#include "zr/engines/realtime/realtime_slot.h"
#include "zr/engines/realtime/realtime_sw_stages.h"
#include "zr/engines/sweep/sweep_plan.h"

class EngineRealTimeSW final : public RealTimeInterface {
 public:
  static constexpr double kSampleRate = 50e6;
  static constexpr int kSpectrumRingFloats = 10485760;
  static constexpr int kSlots = 40;
  static constexpr int kTransfersInFlight = 8;
  static constexpr int kFramesPerSecond = 30;

  // Allocates every buffer and starts the three threads; the USB thread
  // starts the unit. Throws std::bad_alloc or std::system_error when memory
  // or threads cannot be had (nothing is left running then).
  EngineRealTimeSW(SweepDevice& device, DeviceInterface& transport, const CommandList& start,
                   const CommandList& fetch, const ZrRealTimeSettings& settings,
                   const RealTimeSetup& setup, const PatchSetup& patch);
  // Stops the unit's stream, joins the threads and returns only after a
  // GetFrame in progress has left (a waiting one returns -8).
  ~EngineRealTimeSW() override;

  // The next frame in slot order. Statuses: -8 once the engine is stopping;
  // the transport's status (-6) when the frame was not complete within
  // kRealTimeFrameWaitMs after a failed transfer; else the warnings of
  // RealTimeFrameStatus. While the transport is healthy the wait goes on: a
  // host that computes slower than the stream gets its frames late, with
  // the loss reported (realtime_interface.h).
  ZrStatus GetFrame(ZrRealTimeFrame* frame) override;

  // Spectra per frame (F) and per wake-up of the accumulation thread (K).
  int FFTsPerFrame() const { return fftsPerFrame_; }
  int FFTsPerWake() const { return fftsPerWake_; }
  // Frames built since the start, read or not.
  int64_t FramesCompleted() {
    std::lock_guard lock(framesMutex_);
    return framesCompleted_;
  }

 private:
  void USBThread();
  void FFTThread();
  void AccumulationThread();
  // Re-cuts one good transfer's I/Q into 1 MiB blocks; `fill` bytes of the
  // staging block are pending.
  void Restage(const uint8_t* iq, int& fill);
  // One 1 MiB block of 16-bit I/Q into the ring, or reported as lost.
  void Store(const uint8_t* block);
  void StopThreads();

  SweepDevice& device_;
  DeviceInterface& transport_;
  const CommandList start_;
  const CommandList fetch_;
  CommandList stop_;
  const ZrRealTimeSettings settings_;
  const RealTimeSetup setup_;
  const int points_;
  const int fftsPerFrame_;
  const int fftsPerWake_;
  const int spectrumSlots_;

  std::atomic<bool> running_{true};
  std::atomic<bool> adcOverflow_{false};
  std::atomic<bool> dataLoss_{false};

  // USB thread -> FFT thread.
  std::vector<uint8_t> staging_;  // USB thread
  RealTimeIQRing iq_;
  std::counting_semaphore<> iqReady_{0};

  // FFT thread -> accumulation thread.
  RealTimeSpectrum spectrum_;
  DSP::Vector<float> spectra_;  // spectrumSlots_ spectra of points_ powers
  std::atomic<int> spectraAvailable_{0};
  std::counting_semaphore<> spectraReady_{0};
  int spectrumWrite_ = 0;  // FFT thread
  int spectrumRead_ = 0;   // accumulation thread

  // Accumulation thread -> caller.
  RealTimeFrameBuilder builder_;
  std::array<RealTimeSlot, kSlots> slots_;  // traces in power
  int32_t frameCounter_ = 0;  // accumulation thread
  std::mutex framesMutex_;
  std::condition_variable framesDone_;
  int64_t framesCompleted_ = 0;  // guarded by framesMutex_
  int64_t framesRead_ = 0;       // caller
  std::vector<float> scratch_;   // caller: density conversion
  std::mutex fetchMutex_;        // held by GetFrame; the destructor takes it last

  std::thread usbThread_;
  std::thread fftThread_;
  std::thread accumulationThread_;
};
