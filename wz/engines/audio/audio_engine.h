#pragma once

// AudioEngine: one narrow channel of the continuous 80 MS/s stream of a
// fixed-LO acquisition, demodulated (AM, FM, upper or lower sideband) into
// 32 kHz audio in blocks of 4096 samples.
//
//   stream --[FastFIR_32f: 250 kHz band, complex, 312.5 kHz]--> channel
//   filter (IF bandwidth) --> 40000-sample demodulation block (128 ms) -->
//   4 x (low-pass, / 5, x 4 zero-stuffing) --> x 64 --> high-pass --> audio
//
// Threads: the device's data path calls Store; the filter thread does all
// filtering, demodulation, resampling and retuning; the caller's thread
// reads blocks (Get) and hands over new settings (UpdateSettings), which the
// filter thread applies between filter blocks.
//
// Losses are never silent: a transfer arriving while the input store is full
// is dropped whole (the samples before it stay intact), and a reader more
// than 48 blocks behind skips to the oldest block still held; either sets
// the flag TakeLoss reports.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "dsp/filter_fir.h"
#include "dsp/filter_iir.h"
#include "dsp/types.h"
#include "dsp/vector.h"
#include "wz/core/settings/settings.h"
#include "wz/core/support/semaphore.h"
#include "wz/engines/engine_host.h"
#include "wz/engines/iq/fast_fir_32f.h"
#include "instrument/engines/audio/audio_demod.h"
#include "instrument/rings/audio_demod_ring.h"
#include "wz/core/model/sampling.h"

namespace wz {

class AudioEngine {
 public:
  static constexpr int kTransferSamples = 299008;
  static constexpr int kStoreTransfers = 96;
  static constexpr int kFilterBlock = FastFIR_32f::kInputPerCall;  // 393216
  static constexpr int kChannelSlot = 1536;                        // per filter block
  static constexpr int kDemodBlock = 40000;                        // channel samples, 128 ms
  static constexpr int kChannelBlocks = 48;
  static constexpr int kAudioBlock = 4096;                         // audio samples, 32 kHz
  static constexpr int kAudioBlocks = 48;
  static constexpr double kChannelRate = 312500.0;
  static constexpr double kAudioRate = 32000.0;

  // `tunedFrequency`: the centre the receiver is tuned to (Hz); `inverted`:
  // the stream's spectrum is mirrored; `bandZero`: the receiver samples the
  // band directly and a real tone moves the channel up to the IF centre.
  // Starts the filter thread. Throws std::bad_alloc or std::system_error
  // when memory or the thread cannot be had.
  // `host`: the transport's transfer status (none: the stream never fails);
  // once it is nonzero while the filter thread waits for input, the stream
  // has ended and Get returns it after the blocks made before.
  AudioEngine(double tunedFrequency, AudioConfig config, bool inverted, bool bandZero, EngineHost host = {});
  ~AudioEngine();
  AudioEngine(const AudioEngine&) = delete;
  AudioEngine& operator=(const AudioEngine&) = delete;

  // Ends the filter thread; a Get waiting now, and every later one, returns
  // a negative status at once. The engine serves nothing more.
  void Stop();

  // One transfer of kTransferSamples samples from the data path: false when
  // it was dropped (the input store full, or the engine stopping).
  bool Store(const int16_t* samples);
  // The next kAudioBlock samples: 0, or a negative status (nothing written)
  // once the engine is stopping or its stream has failed. Waits while no
  // block is ready, at most until the transport reports the stream's end.
  int Get(float* audio) { return ring_.Get(audio); }
  // Any thread: the record replaces any still pending; the filter thread
  // clamps and applies it before its next filter block.
  void UpdateSettings(const AudioConfig& config);
  // Reader: whether transfers or blocks were lost since the last call.
  bool TakeLoss();

  // The clamps of the record's fields, in place.
  static void CheckSettings(AudioConfig& config);
  // The centre of the channel in the stream, cycles per 80 MHz sample,
  // without band zero.
  static double ChannelCentre(double centre, double tuned, bool inverted);
  // With band zero: the tone (cycles per sample, a whole number of cycles
  // per transfer) that moves `centre` to within half a transfer bin of
  // 20 MHz.
  static double BandZeroTone(double centre);

  // The settings in use (filter thread's view; tests read it once idle).
  AudioConfig ActiveSettings() const;

 private:
  void FilterThread();
  void FilterOneBlock();
  void ApplyNewSettings(const AudioConfig& config);
  // Places the channel and designs every settings-dependent filter.
  void Tune(const AudioConfig& config, bool redesignAllResamplers);
  void DemodAndResample(const Cplx32f* channel, float* audio);

  const double tunedFrequency_;
  const EngineHost host_;
  const bool inverted_;
  const bool bandZero_;

  DSP::Vector<float> input_;    // kStoreTransfers transfers
  DSP::Vector<Cplx32f> channel_;  // kChannelBlocks demodulation blocks
  DSP::Vector<float> workA_;
  DSP::Vector<float> workB_;
  DSP::Vector<float> audio_;    // one block
  DSP::Vector<float> tone_;     // one transfer, band zero only

  std::atomic<int64_t> available_{0};  // input samples stored, not filtered
  std::atomic<bool> inputLost_{false};
  semaphore inputReady_;
  int storeIndex_ = 0;    // data path only
  int filterOffset_ = 0;  // filter thread only: input sample position
  int channelSlot_ = 0;
  int channelPending_ = 0;
  int demodBlock_ = 0;

  mutable std::mutex settingsMutex_;
  AudioConfig active_;   // guarded by settingsMutex_ for readers; written by the filter thread
  AudioConfig pending_;  // guarded by settingsMutex_
  bool settingsPending_ = false;  // guarded by settingsMutex_

  std::unique_ptr<FastFIR_32f> fastFir_;
  DSP::FIR_32fc channelFilter_;
  DSP::FIR_32f resamplers_[4];
  DSP::IIR_32f highPass_;
  instrument::AudioDemodulator demodulator_;
  instrument::AudioBlockRing ring_;

  std::atomic<bool> running_{true};
  std::thread thread_;
};

}  // namespace wz
