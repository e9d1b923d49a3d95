#pragma once

// RealTimeImageEngine: the real-time engine (mode 1). It streams I/Q without
// pause, runs overlapping windowed FFTs over the stream and turns each run of
// FFTs into a frame: a trace (peak or average power per bin, in dBm) and a
// density image of 256 amplitude rows by up to 1023 frequency columns that
// counts, per cell, the hits of every FFT of the last 19 frames.
//
// Threads: the acquisition thread tunes each stream packet with the NCO into
// a sample store of 64 blocks plus a mirrored apron of 8 (so a window that
// starts inside the ring never wraps), and drops a packet rather than
// overwrite samples the worker has yet to read; the work thread transforms windows
// from the store, builds frames and hands them to the caller through 32 frame
// slots, each with its own mutex. The worker always holds the mutex of the
// slot it fills and takes the next slot's mutex before it lets the finished
// one go, so a caller waiting for that slot is released exactly when it is
// complete. The caller's thread walks the slots in order from slot 0.
//
// The single-precision sweep getters hand out the trace only: their second
// array holds one trace, not an image. The double-precision getters are not
// served in this mode.
//
// The destructor stops the worker (which frees the slot a caller may wait
// on), waits for such a caller to leave, then joins the acquisition thread
// after its current packet read (bounded by the link's read time-out).

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <semaphore>
#include <thread>

#include "kq/engines/realtime/realtime_front_end.h"
#include "kq/engines/realtime/realtime_image_plan.h"
#include "kq/engines/shared/aligned_array.h"
#include "kq/engines/shared/getter_gate.h"
#include "kq/engines/shared/realtime_fft.h"
#include "kq/engines/shared/engine_interface.h"
#include "kq/engines/shared/nco_tuner.h"
#include "instrument/engines/realtime/persistence_accumulator.h"

namespace kq {

class RealTimeImageEngine : public EngineInterface {
 public:
  static constexpr int kBlockSamples = 4096;
  static constexpr int kRingBlocks = 64;
  static constexpr int kStoreBlocks = 80;
  static constexpr int kRingSamples = kRingBlocks * kBlockSamples;
  static constexpr int kFrameSlots = 32;
  // Hit frames in the density window: each frame's image sums the last 19.
  static constexpr int kWindowFrames = 20;

  explicit RealTimeImageEngine(const EngineHost& host);
  ~RealTimeImageEngine() override;

  kqStatus GetSweepTime(int* ms) const override;
  // The next frame: sweepLength trace values (dBm) into sweep, and the image
  // into frame (256 rows of frame-width values, row 0 the lowest level), each
  // cell the fraction of one frame's hits; waits while that frame is being
  // built. -11 once a stream read has failed.
  kqStatus GetSweep(float* sweep, float* frame) override;
  kqStatus GetSweep(double* min, double* max) override;
  // The next frame's trace into both arrays; [0, sweepLength).
  kqStatus GetPartialSweep(float* min, float* max, int* start, int* stop) override;
  kqStatus GetPartialSweep(double* min, double* max, int* start, int* stop) override;

  // Callers inside a getter now (an owner's or a test's check).
  int CallersInside() const { return gate_.Inside(); }

 private:
  void AcquisitionThread();
  void AddToStore(Ipp64fc* packet);
  void WorkThread();
  // The corrections for the attenuation and gain in use, in the forms the
  // worker and the caller apply.
  void GenerateCorrections();
  // One FFT from the read position into the frame being built.
  void ProcessWindow();
  void FinishFrame();
  // frame may be null: the trace alone.
  kqStatus ReadFrame(float* sweep, float* frame);

  RealTimeFFT realTimeFft_;
  const RealTimeImagePlan plan_;
  const double referenceLevel_;
  const double frameScale_;
  const bool logScale_;
  const bool averaging_;
  RealTimeFrontEnd frontEnd_;

  std::atomic<bool> running_{false};
  std::thread acquisition_;
  std::thread worker_;
  // Released by the worker once it holds slot 0's mutex, so that no caller
  // can take slot 0 before its first frame is there.
  std::binary_semaphore workerHoldsFirstSlot_{0};
  GetterGate gate_;

  // Store hand-over: samples stored beyond the read position, and a one-shot
  // wake-up under mutex_.
  AlignedArray<Ipp64fc> store_;
  std::atomic<int> available_{0};
  std::mutex mutex_;
  std::condition_variable readyCondition_;
  bool ready_ = false;  // guarded by mutex_

  // Written by the acquisition thread before its first packet; read by the
  // worker and the caller after frames that follow it.
  AlignedArray<double> correction_;
  AlignedArray<float> correctionFloat_;
  AlignedArray<float> linearFactor_;  // mV per sqrt(power), with the correction

  AlignedArray<Ipp64fc> packet_;
  Tuner tuner_;
  int storeBlock_ = 0;
  bool flipped_ = false;

  // Worker state.
  AlignedArray<Ipp64fc> spectrum_;
  AlignedArray<Ipp32fc> spectrumFloat_;
  AlignedArray<float> power_;
  AlignedArray<float> traceSum_;
  AlignedArray<float> columns_;  // fftsPerFrame values per bin, bin after bin
  AlignedArray<Ipp32s> pixelRows_;
  instrument::rtimage::HitFrameWindow hitWindow_;
  int fftIndex_ = 0;
  int readPosition_ = 0;
  int workerFrame_ = 0;

  // Frame slots: traces (power) and hit counts, each slot under its mutex.
  AlignedArray<float> traceSlots_;
  AlignedArray<Ipp32s> frameSlots_;
  std::mutex frameMutex_[kFrameSlots];

  // Caller state.
  int readerFrame_ = 0;
  AlignedArray<float> frameScratch_;

  std::atomic<bool> usbError_{false};
};

}  // namespace kq
