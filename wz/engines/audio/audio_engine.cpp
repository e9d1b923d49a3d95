#include "wz/engines/audio/audio_engine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <new>
#include <numbers>
#include <utility>
#include <vector>

#include "dsp/arithmetic.h"
#include "dsp/convert.h"
#include "dsp/copy.h"
#include "dsp/fir_design.h"
#include "dsp/resample.h"
#include "wz/core/wz_api.h"
#include "instrument/base/touch_pages.h"

namespace wz {

namespace {

constexpr int64_t kInputCapacity = int64_t{AudioEngine::kStoreTransfers} * AudioEngine::kTransferSamples;
// 96 transfers are exactly 73 filter blocks, so both wrap at the same place.
static_assert(kInputCapacity % AudioEngine::kFilterBlock == 0);
static_assert(AudioEngine::kChannelBlocks * AudioEngine::kDemodBlock % AudioEngine::kChannelSlot == 0);

constexpr double kIFCentre = 0.25;          // 20 MHz, cycles per sample
constexpr double kChannelBand = 0.003125;   // 250 kHz
constexpr int kChannelDecimation = 7;       // 80 MHz / 2^8 = 312.5 kHz
constexpr float kResamplerCutoff = 0.08f;   // 25, 20, 16 and 12.8 kHz at the four stages' rates
constexpr int kResamplerTaps = 255;
constexpr int kDown = 5;
constexpr int kUp = 4;
// One factor kUp for each zero-stuffing stage restores the level.
constexpr float kResampleGain = 64.0f;
// The de-emphasis corner 1 / (2 pi tau) as a fraction of the channel rate,
// tau in microseconds.
constexpr double kDeemphasisScale = 0.50928;
// How often a filter thread short of input looks at the transport's status.
constexpr std::chrono::milliseconds kInputWaitSlice{50};

// Narrower channels need longer filters for a clean edge.
int ChannelTaps(double ifBandwidth) {
  if (ifBandwidth < 1000.0) return 8191;
  if (ifBandwidth < 2000.0) return 4095;
  if (ifBandwidth < 3000.0) return 2047;
  return 1023;
}

double Clamp(double value, double low, double high) { return std::min(std::max(value, low), high); }

}  // namespace

void AudioEngine::CheckSettings(AudioConfig& config) {
  config.highPassCutoff = Clamp(config.highPassCutoff, 20.0, 1000.0);
  config.lowPassCutoff = Clamp(config.lowPassCutoff, 1000.0, 12000.0);
  config.ifBandwidth = Clamp(config.ifBandwidth, 500.0, 250000.0);
  config.deemphasis = Clamp(config.deemphasis, 1.0, 100.0);
}

double AudioEngine::ChannelCentre(double centre, double tuned, bool inverted) {
  const double offset = (centre - tuned) / kSampleRate;
  return inverted ? kIFCentre - offset : kIFCentre + offset;
}

double AudioEngine::BandZeroTone(double centre) {
  const double k = std::floor(centre * kTransferSamples / kSampleRate + 0.5);
  return kIFCentre - k / kTransferSamples;
}

AudioEngine::AudioEngine(double tunedFrequency, AudioConfig config, bool inverted, bool bandZero,
                         EngineHost host)
    : tunedFrequency_(tunedFrequency),
      host_(std::move(host)),
      inverted_(inverted),
      bandZero_(bandZero),
      demodulator_(kDemodBlock, 0.0),
      ring_(kAudioBlock, kAudioBlocks) {
  CheckSettings(config);
  active_ = config;
  pending_ = config;
  input_.resize(kInputCapacity);
  channel_.resize(int64_t{kChannelBlocks} * kDemodBlock);
  workA_.resize(kDemodBlock);
  workB_.resize(kDemodBlock);
  audio_.resize(kAudioBlock);
  if (bandZero_) tone_.resize(kTransferSamples);
  if (input_.capacity == 0 || channel_.capacity == 0 || workA_.capacity == 0 || workB_.capacity == 0 ||
      audio_.capacity == 0 || (bandZero_ && tone_.capacity == 0)) {
    throw std::bad_alloc();
  }
  // Mapped now, not by the stream's first pass on the data path.
  instrument::TouchPages(input_.mem, static_cast<size_t>(input_.capacity) * sizeof(float));
  instrument::TouchPages(channel_.mem, static_cast<size_t>(channel_.capacity) * sizeof(Cplx32f));
  Tune(config, true);
  thread_ = std::thread([this] { FilterThread(); });
}

AudioEngine::~AudioEngine() { Stop(); }

void AudioEngine::Stop() {
  running_.store(false);
  inputReady_.post();
  ring_.Stop(wzDeviceNotConfiguredErr);
  if (thread_.joinable()) thread_.join();
}

void AudioEngine::Tune(const AudioConfig& config, bool redesignAllResamplers) {
  double centre = 0.0;
  if (bandZero_) {
    const double c0 = BandZeroTone(config.centerFrequency);
    for (int j = 0; j < kTransferSamples; ++j) {
      tone_.mem[j] = static_cast<float>(std::sin(2.0 * std::numbers::pi * c0 * j));
    }
    centre = config.centerFrequency / kSampleRate + c0;
  } else {
    // A retune keeps the mirroring: the band stays as the plan tuned it.
    centre = ChannelCentre(config.centerFrequency, tunedFrequency_, inverted_);
  }
  // The old filter's workers are joined before the new one starts its own.
  fastFir_.reset();
  fastFir_ = std::make_unique<FastFIR_32f>(kChannelDecimation, centre, kChannelBand, false);

  const int channelTaps = ChannelTaps(config.ifBandwidth);
  std::vector<Cplx32f> complexTaps(static_cast<size_t>(channelTaps));
  DSP::GetLowpassFIRTaps_32fc(complexTaps.data(), channelTaps,
                              static_cast<float>(config.ifBandwidth / kChannelRate * 0.5), DSP::WinBlackman,
                              true);
  channelFilter_.SetTaps(complexTaps.data(), channelTaps);

  float taps[kResamplerTaps];
  DSP::GetLowpassFIRTaps_32f(taps, kResamplerTaps, kResamplerCutoff, DSP::WinBlackman, true);
  // Only the first stage's history sits at the channel rate the retune
  // disturbs; the later stages carry on.
  const int stages = redesignAllResamplers ? 4 : 1;
  for (int i = 0; i < stages; ++i) resamplers_[i].SetTaps(taps, kResamplerTaps);

  highPass_.SetTaps(config.highPassCutoff / kAudioRate, 0.2, 1, DSP::IIR_32f::Highpass);
  demodulator_.SetDeemphasis(kDeemphasisScale / config.deemphasis);
}

bool AudioEngine::Store(const int16_t* samples) {
  if (!running_.load(std::memory_order_relaxed)) return false;
  // A full store drops the newest transfer whole rather than overwrite
  // samples the filter thread has not read.
  if (available_.load(std::memory_order_acquire) + kTransferSamples > kInputCapacity) {
    inputLost_.store(true, std::memory_order_relaxed);
    return false;
  }
  DSP::Convert_16s32f_Sfs(samples, input_.mem + int64_t{storeIndex_} * kTransferSamples, kTransferSamples, 15);
  available_.fetch_add(kTransferSamples, std::memory_order_release);
  inputReady_.post();
  storeIndex_ = (storeIndex_ + 1) % kStoreTransfers;
  return true;
}

void AudioEngine::UpdateSettings(const AudioConfig& config) {
  std::lock_guard lock(settingsMutex_);
  pending_ = config;
  settingsPending_ = true;
}

AudioConfig AudioEngine::ActiveSettings() const {
  std::lock_guard lock(settingsMutex_);
  return active_;
}

bool AudioEngine::TakeLoss() {
  const bool ringLost = ring_.TakeOverrun();
  return inputLost_.exchange(false, std::memory_order_relaxed) || ringLost;
}

void AudioEngine::FilterThread() {
  while (running_.load(std::memory_order_relaxed)) {
    if (available_.load(std::memory_order_acquire) < kFilterBlock) {
      // A stream that failed sends nothing more: its reader must learn it
      // rather than wait for blocks that never come.
      if (inputReady_.try_acquire_for(kInputWaitSlice)) continue;
      const int failed = host_.transferStatus ? host_.transferStatus() : 0;
      if (failed != 0) {
        ring_.End(failed);
        return;
      }
      continue;
    }
    FilterOneBlock();
    AudioConfig config;
    bool pending = false;
    {
      std::lock_guard lock(settingsMutex_);
      pending = std::exchange(settingsPending_, false);
      config = pending_;
    }
    if (pending) ApplyNewSettings(config);
  }
}

void AudioEngine::FilterOneBlock() {
  float* block = input_.mem + filterOffset_;
  if (bandZero_) {
    // The tone completes whole cycles in a transfer: its phase at a sample
    // is the sample's position within its transfer.
    for (int done = 0; done < kFilterBlock;) {
      const int phase = (filterOffset_ + done) % kTransferSamples;
      const int n = std::min(kFilterBlock - done, kTransferSamples - phase);
      DSP::Mul_32f_I(tone_.mem + phase, block + done, n);
      done += n;
    }
  }
  Cplx32f* slot = channel_.mem + int64_t{channelSlot_} * kChannelSlot;
  fastFir_->Filter(block, slot);
  channelFilter_.Filter(slot, slot, kChannelSlot);
  // The samples are read: the data path may reuse their room.
  available_.fetch_sub(kFilterBlock, std::memory_order_release);
  filterOffset_ = static_cast<int>((filterOffset_ + kFilterBlock) % kInputCapacity);
  channelSlot_ = (channelSlot_ + 1) % (kChannelBlocks * kDemodBlock / kChannelSlot);
  channelPending_ += kChannelSlot;
  if (channelPending_ < kDemodBlock) return;
  channelPending_ -= kDemodBlock;
  DemodAndResample(channel_.mem + int64_t{demodBlock_} * kDemodBlock, audio_.mem);
  ring_.Publish(audio_.mem);
  demodBlock_ = (demodBlock_ + 1) % kChannelBlocks;
}

void AudioEngine::ApplyNewSettings(const AudioConfig& config) {
  AudioConfig clamped = config;
  CheckSettings(clamped);
  Tune(clamped, false);
  std::lock_guard lock(settingsMutex_);
  active_ = clamped;
}

void AudioEngine::DemodAndResample(const Cplx32f* channel, float* audio) {
  float* a = workA_.mem;
  float* b = workB_.mem;
  // A type outside 0..3 demodulates nothing and the block is silent.
  switch (active_.modulationType) {
    case 0: demodulator_.DemodAM(channel, a); break;
    case 1: demodulator_.DemodFM(channel, a, active_.ifBandwidth); break;
    // A mirrored band puts the upper sideband at negative baseband
    // frequencies.
    case 2: demodulator_.DemodSSB(channel, a, !inverted_); break;
    case 3: demodulator_.DemodSSB(channel, a, inverted_); break;
    default: DSP::Zero_32f(a, kDemodBlock); break;
  }
  // 312.5 kHz -> 32 kHz as four steps of x 4/5, each low-passed below the
  // next rate's Nyquist frequency before it is decimated.
  int phase = 0;
  int n = kDemodBlock;
  for (int stage = 0; stage < 4; ++stage) {
    resamplers_[stage].Filter(a, b, n);
    int down = 0;
    if (stage == 3) {
      DSP::SampleDown_32f(b, n, audio, &down, kDown, &phase);
      break;
    }
    DSP::SampleDown_32f(b, n, a, &down, kDown, &phase);
    DSP::SampleUp_32f(a, down, b, &n, kUp, &phase);
    std::swap(a, b);
  }
  DSP::MulC_32f(audio, kResampleGain, audio, kAudioBlock);
  highPass_.Filter_I(audio, kAudioBlock);
}

}  // namespace wz
