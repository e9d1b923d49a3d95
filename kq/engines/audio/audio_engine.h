#pragma once

// AudioEngine: the audio engine (mode 3). Its worker programs the analyzer
// once for the audio centre frequency (10.7 MHz-class IF), streams I/Q
// without pause, removes the synthesizer's residual tuning error with an
// NCO, and per block of 65536 samples (about 135 ms): IF filter, demodulator
// (AM, FM, upper or lower sideband), audio low-pass and high-pass, and
// decimation by 16 to one block of 4096 audio samples at 30381.9 Hz, which
// joins a ring of 48 blocks. GetSweep(float*, float*) takes the next block.
//
// Type 4, which the settings accept and no demodulator serves, gives
// silence.
//
// Threading: the worker (SCHED_FIFO when the system grants it) and the
// caller's thread, which meet only in the block ring (AudioBlockRing: a
// reader never copies a block the worker is overwriting; a reader that fell
// more than 48 blocks behind goes on from the oldest block still held). The
// demodulator memories (AGC levels, FM phase) belong to the engine. The
// destructor releases a getter waiting on another thread, waits for it to
// leave, then stops and joins the worker after its current block.

#include <atomic>
#include <thread>

#include "kq/core/settings/settings.h"
#include "kq/core/transport/device_interface.h"
#include "kq/engines/audio/audio_filters.h"
#include "kq/engines/shared/aligned_array.h"
#include "kq/engines/shared/getter_gate.h"
#include "kq/engines/shared/engine_interface.h"
#include "kq/engines/shared/nco_tuner.h"
#include "instrument/engines/audio/audio_demod.h"
#include "instrument/rings/audio_demod_ring.h"

namespace kq {

class AudioEngine : public EngineInterface {
 public:
  static constexpr int kStreamBlock = 65536;  // I/Q samples per audio block
  static constexpr int kAudioDecimation = 16;
  static constexpr int kAudioBlock = kStreamBlock / kAudioDecimation;  // 4096
  static constexpr int kRingBlocks = 48;

  // Designs every filter, allocates every buffer and starts the worker;
  // nothing is sent to the unit here. Throws vt_exception or
  // std::bad_alloc when memory or a filter plan cannot be had.
  explicit AudioEngine(const EngineHost& host);
  ~AudioEngine() override;

  // 0, nothing written: a stream has no sweep time.
  kqStatus GetSweepTime(int* ms) const override;
  // The next kAudioBlock audio samples into `audio` (the second array is not
  // used), waiting until a block is there: 0, -11 once a data read has
  // failed (the audio is delivered all the same), or -666 when the engine
  // is destroyed while the call waits.
  kqStatus GetSweep(float* audio, float* unused) override;
  // Not supported: the device never asks an audio engine for these.
  kqStatus GetSweep(double* min, double* max) override;
  kqStatus GetPartialSweep(float* min, float* max, int* start, int* stop) override;
  kqStatus GetPartialSweep(double* min, double* max, int* start, int* stop) override;

  // Callers inside the audio getter now (an owner's or a test's check).
  int GettersInside() const { return gate_.Inside(); }

 private:
  void WorkThread();
  // Reads, tunes and converts one block of kStreamBlock I/Q samples.
  void ReadBlock();
  void Demodulate();

  const AudioSettings audio_;
  const double nativeCenter_;
  std::atomic<bool> running_{false};
  std::atomic<bool> usbError_{false};

  // Worker only, after construction (allocated here so that a failure
  // leaves through the constructor, never from the worker).
  ComplexLowpass ifFilter_;
  RealLowpass audioLowpass_;
  FirstOrderHighpass audioHighpass_;
  instrument::AudioDemodulator demodulator_;
  Tuner nco_;
  AlignedArray<IQSample> packet_;
  AlignedArray<Ipp64fc> tuned_;
  AlignedArray<Ipp32fc> block_;
  AlignedArray<Ipp32f> demodulated_;
  AlignedArray<Ipp32f> output_;

  instrument::AudioBlockRing ring_;
  GetterGate gate_;
  std::thread worker_;
};

}  // namespace kq
