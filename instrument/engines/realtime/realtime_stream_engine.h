#pragma once

// RealTimeStreamEngine: real-time frames computed on the host from a unit's
// continuous, undecimated I/Q stream. Every sample is transformed: FFTs of N
// samples at 50 % overlap, 2 x rate / N spectra per second, grouped into
// frames of F = spectra per second / 30 (realtime_stages.h), so one frame
// stands for 1/30 s of signal.
//
// Written once for the zr software engine (50 MS/s, 8 transfers in flight)
// and the yq engine (61.44 MS/s, 12 in flight, a converter offset of 576);
// the Policy names what differs:
//   using Transport   the library's device interface
//   using Host        what takes the aux blocks (the device)
//   using Command     the library's command packets
//   static constexpr double kSampleRate         complex samples per second
//   static constexpr int kTransfersInFlight     fetches kept posted
//   static constexpr int kConverterOffset       counts taken off each part
//   static constexpr int kStoppedStatus         GetFrame's status once stopping
//   static constexpr const char* kUSBThreadName, kFFTThreadName, kAccumThreadName
//   static const uint8_t* FirstPacket(const Command&)
//   static Command StopCommand()                one packet that stops the stream
//   static void OnAuxBlock(Host&, const uint8_t* block, RealTimeWarnings&)
//       the aux block of every kTransfersInFlight-th transfer (USB thread)
//   static int FrameStatus(Host&, const Transport&, RealTimeWarnings&)
//       the status of a frame handed out; clears the warnings it reports
//
// Threads:
// - the USB thread (time-critical): sends the start command, keeps the
//   fetches of 1 MiB (127 data packets and an aux block each) in flight on
//   transfer slots 0 .. kTransfersInFlight - 1, re-cuts the stream into
//   blocks of 262,144 samples and copies each into the 20-block I/Q ring;
//   hands the aux block of slot 0's transfers to the device. A failed
//   transfer is never stored, and a block that would overwrite samples the
//   FFT thread has not read is dropped and reported (hostOverrun): the host
//   computes slower than the unit streams.
// - the FFT thread (above normal): I/Q ring -> spectrum ring; when the
//   spectrum ring is full it leaves the I/Q waiting, so the loss shows at
//   the USB thread rather than as spectra overwritten unread.
// - the accumulation thread (above normal): spectrum ring -> frames in 40
//   output slots.
// - the caller's thread: GetFrame.
// Hand-over: ring contents are written, then the count of samples or spectra
// available is incremented (release) and the consumer's semaphore posted;
// the consumer reads the count (acquire) and owns what it counts until it
// decrements it. A frame is built in the frame builder's own buffers and
// written into its output slot (realtime_frame_slots.h), so GetFrame waits
// (bounded) for a frame still being built, and a reader more than 39 frames
// behind skips to the oldest frame still held, never a half-written one.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <semaphore>
#include <thread>
#include <vector>

#include "dsp/types.h"
#include "dsp/vector.h"
#include "dsp/window.h"
#include "platform/assert/always_assert.h"
#include "instrument/base/thread_priority.h"
#include "instrument/rings/realtime_fetch_ring.h"
#include "instrument/engines/realtime/realtime_frame_slots.h"
#include "instrument/engines/realtime/realtime_setup.h"
#include "instrument/engines/realtime/realtime_slot.h"
#include "instrument/rings/spsc_block_ring.h"
#include "instrument/engines/realtime/realtime_stages.h"

namespace instrument {

// Set by the USB thread, taken (exchanged) by the policy's FrameStatus.
struct RealTimeWarnings {
  std::atomic<bool> adcOverflow{false};   // the unit's converter overflowed
  std::atomic<bool> unitDataLoss{false};  // the unit lost data on its side
  std::atomic<bool> hostOverrun{false};   // the host dropped a block it could not keep up with
};

template <typename Policy>
class RealTimeStreamEngine {
 public:
  using Transport = typename Policy::Transport;
  using Host = typename Policy::Host;
  using Command = typename Policy::Command;

  static constexpr int kSlots = 40;
  using Frames = RealTimeFrameSlots<kSlots>;
  static constexpr int kSpectrumRingFloats = 10485760;
  static constexpr int kFramesPerSecond = 30;

  // Allocates every buffer and starts the three threads; the USB thread
  // starts the unit. `frame` is completed with the spectra per frame. Throws
  // std::bad_alloc or std::system_error when memory or threads cannot be had
  // (nothing is left running then).
  RealTimeStreamEngine(Host& host, Transport& transport, const Command& start, const Command& fetch,
                       DSP::SpectrumWindowType window, const RealTimeSetup& setup, RealTimeFrameParams frame)
      : host_(host),
        transport_(transport),
        start_(start),
        fetch_(fetch),
        stop_(Policy::StopCommand()),
        points_(frame.points),
        frameWidth_(frame.frameWidth),
        fftSize_(setup.fftSize),
        fftsPerFrame_(SpectraPerSecond(setup) / kFramesPerSecond),
        fftsPerWake_(SpectraPerSecond(setup) < 240 ? 2 : SpectraPerSecond(setup) / 120),
        staging_(kStagingBytes),
        spectrum_(window, setup, frame.points, Policy::kConverterOffset),
        spectra_(kSpectrumRingFloats / setup.fftSize, frame.points),
        builder_(WithFftsPerFrame(frame, fftsPerFrame_)) {
    frames_.Allocate(points_, builder_.Cells());
    scratch_.resize(static_cast<size_t>(builder_.Cells()));

    try {
      usbThread_ = std::thread(&RealTimeStreamEngine::USBThread, this);
      fftThread_ = std::thread(&RealTimeStreamEngine::FFTThread, this);
      accumulationThread_ = std::thread(&RealTimeStreamEngine::AccumulationThread, this);
    } catch (...) {
      StopThreads();
      throw;
    }
    SetThreadPriorityTimeCritical(usbThread_);
    SetThreadName(usbThread_, Policy::kUSBThreadName);
    SetThreadPriorityAboveNormal(fftThread_);
    SetThreadName(fftThread_, Policy::kFFTThreadName);
    SetThreadPriorityAboveNormal(accumulationThread_);
    SetThreadName(accumulationThread_, Policy::kAccumThreadName);
  }

  // Stops the unit's stream, joins the threads and returns only after a
  // GetFrame in progress has left (a waiting one returns kStoppedStatus).
  ~RealTimeStreamEngine() {
    StopThreads();
    std::lock_guard fetchDone(fetchMutex_);
  }

  RealTimeStreamEngine(const RealTimeStreamEngine&) = delete;
  RealTimeStreamEngine& operator=(const RealTimeStreamEngine&) = delete;

  // The next frame in slot order into the non-null buffers of `view`, its
  // number and time (ns since 1970). Statuses: kStoppedStatus once the
  // engine is stopping (nothing written); the transport's status when the
  // frame was not complete within kRealTimeFrameWaitMs after a failed
  // transfer; else the policy's FrameStatus. While the transport is healthy
  // the wait goes on: a host that computes slower than the stream gets its
  // frames late, with the loss reported.
  int GetFrame(const RealTimeFrameView& view, int32_t& number, int64_t& time) {
    std::lock_guard fetching(fetchMutex_);
    for (;;) {
      const auto wait = frames_.WaitForFrame(running_, kRealTimeFrameWaitMs);
      if (wait == Frames::Wait::kStopped) return Policy::kStoppedStatus;
      if (wait == Frames::Wait::kReady) break;
      // With the transport healthy the unit streams and the frame is late
      // only because this host computes slower than the signal arrives.
      const int transfer = transport_.TransferStatus();
      if (transfer != 0) return transfer;
    }
    frames_.ReadFrame([&](const RealTimeSlot& slot) {
      slot.CopyOut(view, 0, points_, frameWidth_, builder_.DensityScale(), scratch_.data());
      number = slot.frameNumber;
      time = slot.time;
    });
    if (view.minTrace) builder_.ToDisplayUnits(view.minTrace, view.minTrace);
    if (view.maxTrace) builder_.ToDisplayUnits(view.maxTrace, view.maxTrace);
    return Policy::FrameStatus(host_, transport_, warnings_);
  }

  // Any thread, while GetFrame may wait on another (an abort): the threads
  // leave their loops and a waiting GetFrame returns kStoppedStatus at once.
  // Frees nothing; the destructor still stops the unit and joins.
  void Interrupt() { frames_.Stop(running_); }

  // Spectra per frame (F) and per wake-up of the accumulation thread (K).
  int FFTsPerFrame() const { return fftsPerFrame_; }
  int FFTsPerWake() const { return fftsPerWake_; }
  // Frames built since the start, read or not.
  int64_t FramesCompleted() { return frames_.Completed(); }

 private:
  static constexpr int kTransferBytes = 1048576;
  static constexpr int kIQBytesPerTransfer = 1040384;  // 127 data packets; an aux block follows
  static constexpr int kStagingBytes = RealTimeIQRing::kBlockSamples * 4;
  static constexpr int kStopSlot = Policy::kTransfersInFlight;
  // The FFT thread is woken once four blocks wait, then drains them all.
  static constexpr int kWakeSamples = 4 * RealTimeIQRing::kBlockSamples;

  static int SpectraPerSecond(const RealTimeSetup& setup) {
    return static_cast<int>(Policy::kSampleRate / (setup.fftSize / 2));
  }
  static RealTimeFrameParams WithFftsPerFrame(RealTimeFrameParams frame, int fftsPerFrame) {
    frame.fftsPerFrame = fftsPerFrame;
    return frame;
  }

  void StopThreads() {
    frames_.Stop(running_);
    iqReady_.release();
    spectraReady_.release();
    for (std::thread* thread : {&usbThread_, &fftThread_, &accumulationThread_}) {
      if (thread->joinable()) thread->join();
    }
  }

  void USBThread() {
    transport_.SendCommands(start_);
    RealTimeFetchRing<Transport> fetches(transport_, Policy::FirstPacket(fetch_), Policy::kTransfersInFlight,
                                         kTransferBytes);
    fetches.Start();
    int fill = 0;
    while (running_.load(std::memory_order_acquire)) {
      // One aux block in kTransfersInFlight (slot 0's) goes to the device.
      const bool auxSlot = fetches.Current() == 0;
      const XferResult data = fetches.Finish();
      if (data.Good()) {
        Restage(data.data, fill);
        if (auxSlot) Policy::OnAuxBlock(host_, data.data + kIQBytesPerTransfer, warnings_);
      } else {
        // The stream has a gap here: the next block starts afresh.
        fill = 0;
      }
      fetches.Repost();
    }
    transport_.FullCommandXfer(kStopSlot, Policy::FirstPacket(stop_));
    fetches.Drain();
  }

  // Re-cuts one good transfer's I/Q into 1 MiB blocks; `fill` bytes of the
  // block being filled are pending. 128 transfers make 127 blocks without a
  // gap.
  void Restage(const uint8_t* iq, int& fill) {
    if (fill == 0) {
      BeginBlock();
      std::memcpy(filling_, iq, kIQBytesPerTransfer);
      fill = kIQBytesPerTransfer;
      return;
    }
    const int head = kStagingBytes - fill;
    std::memcpy(filling_ + fill, iq, static_cast<size_t>(head));
    FinishBlock();
    BeginBlock();
    fill = kIQBytesPerTransfer - head;
    std::memcpy(filling_, iq + head, static_cast<size_t>(fill));
  }

  // A block is filled in the ring itself when the ring has room for it as it
  // begins (one copy of the I/Q), else in the staging block.
  void BeginBlock() {
    Cplx16s* next = iq_.NextBlock();
    fillingRing_ = next != nullptr;
    filling_ = fillingRing_ ? reinterpret_cast<uint8_t*>(next) : staging_.data();
  }

  // The filled block into the ring, or reported as lost when a staged one
  // still finds no room.
  void FinishBlock() {
    if (fillingRing_) {
      iq_.Written();
    } else if (!iq_.Store(reinterpret_cast<const Cplx16s*>(staging_.data()))) {
      // The FFT thread has not read what this block would overwrite; it is
      // woken all the same, to go on once the spectrum ring has room again.
      warnings_.hostOverrun.store(true, std::memory_order_relaxed);
      iqReady_.release();
      return;
    }
    if (iq_.Available() >= kWakeSamples) iqReady_.release();
  }

  void FFTThread() {
    int sinceWake = 0;
    while (running_.load(std::memory_order_acquire)) {
      iqReady_.acquire();
      while (running_.load(std::memory_order_acquire) && iq_.Available() >= fftSize_ && spectra_.HasRoom()) {
        spectrum_.Compute(iq_.Window(), spectra_.WriteBlock());
        spectra_.Written();
        iq_.Consume(fftSize_ / 2);
        if (++sinceWake == fftsPerWake_) {
          sinceWake = 0;
          spectraReady_.release();
        }
      }
    }
  }

  void AccumulationThread() {
    while (running_.load(std::memory_order_acquire)) {
      spectraReady_.acquire();
      while (running_.load(std::memory_order_acquire) && spectra_.HasBlock()) {
        if (builder_.Add(spectra_.Read())) frames_.Publish(builder_);
        spectra_.Consume(spectra_.BlockLength());
      }
    }
  }

  Host& host_;
  Transport& transport_;
  const Command start_;
  const Command fetch_;
  const Command stop_;
  const int points_;
  const int frameWidth_;
  const int fftSize_;
  const int fftsPerFrame_;
  const int fftsPerWake_;

  std::atomic<bool> running_{true};
  RealTimeWarnings warnings_;

  // USB thread -> FFT thread.
  std::vector<uint8_t> staging_;  // USB thread
  uint8_t* filling_ = nullptr;    // USB thread: the block being filled
  bool fillingRing_ = false;      // ... in the ring rather than staging_
  RealTimeIQRing iq_;
  std::counting_semaphore<> iqReady_{0};

  // FFT thread -> accumulation thread.
  RealTimeSpectrum spectrum_;
  SpscBlockRing<float> spectra_;  // spectra of points_ powers
  std::counting_semaphore<> spectraReady_{0};

  // Accumulation thread -> caller.
  RealTimeFrameBuilder builder_;
  Frames frames_;                // traces in power
  std::vector<float> scratch_;   // caller: density conversion
  std::mutex fetchMutex_;        // held by GetFrame; the destructor takes it last

  std::thread usbThread_;
  std::thread fftThread_;
  std::thread accumulationThread_;
};

}  // namespace instrument
