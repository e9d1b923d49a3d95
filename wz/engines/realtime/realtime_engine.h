#pragma once

// RealTimeEngine: gap-free spectra of the continuous 80 MS/s stream at a
// fixed LO. Overlapping windowed FFTs, grouped into frames of M spectra; for
// every frame the minimum and maximum (or average) traces, a density
// image of 256 rows counting how often each pixel was hit over the latest
// frames, and a persistence image (the frame builder the host-computed
// real-time engines share).
//
// Threads: the device's data path calls Store; the FFT thread turns the
// sample ring into spectra; the accumulation thread turns spectra into
// frames in 32 output slots; the caller's thread reads them (GetSweepFrame).
// The FFT thread leaves samples waiting when the spectrum ring is full, so a
// host slower than the stream loses whole transfers at Store (counted), never
// spectra overwritten unread. A reader more than 31 frames behind skips to
// the oldest frame still held, never a half-written one.

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "dsp/vector.h"
#include "wz/core/settings/settings.h"
#include "wz/core/support/semaphore.h"
#include "wz/core/settings/sweep_plan_records.h"
#include "wz/engines/realtime/realtime_geometry.h"
#include "wz/engines/realtime/realtime_real_spectrum.h"
#include "wz/engines/realtime/realtime_sample_ring.h"
#include "instrument/engines/realtime/realtime_frame_slots.h"
#include "instrument/rings/spsc_block_ring.h"
#include "instrument/engines/realtime/realtime_stages.h"

namespace wz {

class RealTimeEngine {
 public:
  static constexpr int kSlots = 32;

  // `corrections`: one value per FFT bin of the plan's correction array
  // (dB on log scale, a linear factor otherwise); the slice of the output
  // bins is taken. Starts both threads. Throws std::bad_alloc or
  // std::system_error when memory or threads cannot be had.
  RealTimeEngine(const Settings* settings, const SweepInfo* info, const std::vector<double>& corrections,
                 bool bandZeroAware);
  ~RealTimeEngine();
  RealTimeEngine(const RealTimeEngine&) = delete;
  RealTimeEngine& operator=(const RealTimeEngine&) = delete;

  // Ends both threads; a GetSweepFrame waiting then returns at once. The
  // engine serves nothing more.
  void Stop() { StopThreads(); }

  // One transfer of 299,008 samples from the data path.
  void Store(const int16_t* samples);

  // The next frame into the non-null buffers: traces of the sweep length in
  // dBm (log scale) or mV with the corrections, images of 256 rows of the
  // image width, row 0 the lowest level. 0; wzDataBreak (7) when the host
  // dropped transfers since the last frame read (the frame spans a gap);
  // wzUSBTimeoutErr when no frame came within the frame wait (nothing
  // written); 0 with nothing written once stopping.
  int GetSweepFrame(float* min, float* max, float* density, float* persistence);

  double PoiTime() const { return geometry_.poiTime; }
  const RealTimeGeometry& Geometry() const { return geometry_; }
  // Transfers dropped because the host fell behind the stream, since the
  // last frame read.
  int64_t DroppedTransfers() const { return dropped_.load(std::memory_order_relaxed); }

 private:
  void FFTThread();
  void AccumulationThread();
  void Reverse(float* values, int count) const;
  void StopThreads();

  const RealTimeGeometry geometry_;
  const int points_;  // trace points: image width x bins per column
  DSP::Vector<float> correction_;
  RealTimeSampleRing ring_;
  RealTimeRealSpectrum spectrum_;
  instrument::SpscBlockRing<float> spectra_;
  instrument::RealTimeFrameBuilder builder_;
  instrument::RealTimeFrameSlots<kSlots> frames_;
  std::vector<float> scratch_;  // caller's thread: density conversion

  std::atomic<bool> running_{true};
  std::atomic<int64_t> dropped_{0};
  wz::semaphore samplesReady_;
  wz::semaphore spectraReady_;

  std::thread fftThread_;
  std::thread accumulationThread_;
};

}  // namespace wz
