#pragma once

// RealTimeEngine: a simpler real-time engine, without a density image. One worker
// streams I/Q, shifts each window with the NCO, transforms it with the
// device's FFT (so traces come in that FFT's unit), smooths the spectra with
// a video filter and reduces about 32 ms of them at a time to a minimum and
// a maximum trace (or, with detector 1, their average in both), which join a
// ring of 32 output slots that the caller reads in order.
//
// No set-up of the device builds it; it is complete and tested on its own.
//
// Threading: the worker owns the sample store; an output slot passes to the
// caller through its ready flag (atomic) and a wake-up under mutex_. A
// caller waits for the very slot it reads. Corrections are added to the
// caller's copy, so a slot read twice reads the same. The destructor stops
// the worker after its current packet, releases a caller that waits, and
// waits for it to leave.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "kq/engines/realtime/realtime_front_end.h"
#include "kq/engines/shared/aligned_array.h"
#include "kq/engines/shared/getter_gate.h"
#include "kq/engines/shared/engine_interface.h"
#include "kq/engines/shared/nco_tuner.h"

namespace kq {

class RealTimeEngine : public EngineInterface {
 public:
  static constexpr int kBlockSamples = 4096;
  // The ring of 16 blocks is kept twice, so a window of up to 65536 samples
  // that starts inside it reads without wrapping.
  static constexpr int kRingBlocks = 16;
  static constexpr int kRingSamples = kRingBlocks * kBlockSamples;
  static constexpr int kSlots = 32;
  // The time one output takes, as GetSweepTime reports it.
  static constexpr int kOutputMs = 32;

  explicit RealTimeEngine(const EngineHost& host);
  ~RealTimeEngine() override;

  kqStatus GetSweepTime(int* ms) const override;
  // The next output: sweepLength values each, with the corrections. -11 once
  // a stream read has failed.
  kqStatus GetSweep(float* min, float* max) override;
  kqStatus GetSweep(double* min, double* max) override;
  // As GetSweep, [0, sweepLength).
  kqStatus GetPartialSweep(float* min, float* max, int* start, int* stop) override;
  kqStatus GetPartialSweep(double* min, double* max, int* start, int* stop) override;

  // Callers inside a getter now (an owner's or a test's check).
  int CallersInside() const { return gate_.Inside(); }

 private:
  void WorkThread();
  void AddToStore(const Ipp64fc* packet);
  void Process();
  void Publish();
  template <typename T>
  kqStatus ReadOutput(T* min, T* max);

  const int fftSize_;
  const int hop_;
  const int fftsPerOutput_;
  const int sweepLength_;
  const int binOffset_;
  const double videoCoefficient_;
  const bool averaging_;
  RealTimeFrontEnd frontEnd_;

  std::atomic<bool> running_{false};
  std::atomic<bool> usbError_{false};
  std::thread worker_;
  GetterGate gate_;

  // Worker state.
  AlignedArray<Ipp64fc> store_;
  AlignedArray<Ipp64fc> packet_;
  AlignedArray<Ipp64fc> window_;
  AlignedArray<double> output_;
  AlignedArray<double> previousAverage_;
  AlignedArray<double> average_;
  AlignedArray<double> minimum_;  // or the sum, with detector 1
  AlignedArray<double> maximum_;
  Tuner tuner_;
  int storeBlock_ = 0;
  int available_ = 0;
  int readPosition_ = 0;
  int fftCount_ = 0;
  int writeSlot_ = 0;
  bool flipped_ = false;

  // Written by the worker before its first packet, read by the caller after
  // an output that follows it.
  AlignedArray<double> correction_;

  // Output slots: N values each; a slot's values pass with its ready flag.
  AlignedArray<double> minSlots_;
  AlignedArray<double> maxSlots_;
  std::atomic<bool> slotReady_[kSlots];
  std::mutex mutex_;
  std::condition_variable outputReady_;

  // Caller state.
  int readSlot_ = 0;
};

}  // namespace kq
