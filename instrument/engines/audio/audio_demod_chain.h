#pragma once

// AudioDemodChain: the work thread of the audio engines. It pulls blocks of
// I/Q from a streaming engine, filters and decimates them to the IF rate,
// demodulates (AudioDemodulator), low-pass filters and decimates to the
// audio rate, removes what lies below the audio band and hands each block of
// 1000 samples to an AudioBlockRing, from which GetAudio reads.
//
//   I/Q --[pre-decimation low-pass, / pre]--> IF rate --[IF low-pass]-->
//   demodulator --[audio low-pass, / audio]--> audio rate --[high-pass]-->
//
// Written once for the zr and yq libraries; they differ in the rates and
// block sizes (AudioChainRates) and in how the I/Q is fetched (Source):
//   int Source::Fetch(Cplx32f* dst, int n): blocks until n samples are in
//   dst; a negative status ends the chain, and GetAudio returns it once the
//   blocks before are read. The fetch must end within a bounded time when
//   the unit stops delivering (the streaming engines' fetches end with the
//   transport's status), so that the chain, GetAudio and the destructor do.
//   static constexpr int Source::kStoppedStatus: what a GetAudio waiting
//   while the chain is destroyed returns (negative).
//
// Filter lengths: the low-pass designer makes odd, linear-phase designs
// only, so the 1024-tap designs of the original chain are 1025 taps here
// (a delay of 512 samples at each stage's rate). The IF filter's cut-off is
// half the IF bandwidth (at most 0.49 of the IF rate); the de-emphasis
// low-pass sits at 0.3275 / time constant (us) cycles per IF sample. The
// audio low-pass runs in the complex decimating filter (on the audio in the
// real parts), which computes only the samples the decimation keeps.
//
// Threading: the constructor designs every filter, allocates every buffer
// and starts the work thread (unnamed, default priority); the destructor
// first releases a caller waiting in GetAudio (and waits until it has left),
// then stops and joins the thread after its current block. The demodulation
// type and the IF bandwidth may be changed from any thread (Follow) and take
// effect with the next block; the filter designs stay as built. GetAudio
// runs on the caller's thread.

#include <atomic>
#include <new>
#include <thread>
#include <vector>

#include "dsp/filter_fir.h"
#include "dsp/filter_iir.h"
#include "dsp/fir_design.h"
#include "dsp/types.h"
#include "dsp/vector.h"
#include "platform/assert/always_assert.h"
#include "instrument/engines/audio/audio_demod.h"
#include "instrument/rings/audio_demod_ring.h"

namespace instrument {

// The demodulation types of both libraries' audio records.
enum AudioDemodType : int {
  kAudioDemodAM = 0,
  kAudioDemodFM = 1,
  kAudioDemodUpperSideband = 2,
  kAudioDemodLowerSideband = 3,
  // Lower sideband with the stream tuned 520 Hz above the centre (the plan's
  // business): a carrier at the centre sounds as a 520 Hz tone.
  kAudioDemodCW = 4,
};

struct AudioChainRates {
  int iqBlock = 0;          // I/Q samples fetched per audio block
  int preDecimation = 1;    // I/Q rate to IF rate; 1: no stage
  double preCutoff = 0.0;   // the pre-decimation low-pass, cycles per I/Q sample
  int audioDecimation = 1;  // IF rate to audio rate
  double iqRate = 0.0;      // S/s

  int IFBlock() const { return iqBlock / preDecimation; }
  double IFRate() const { return iqRate / preDecimation; }
  double AudioRate() const { return IFRate() / audioDecimation; }
};

// The library's audio record, in its units.
struct AudioDesign {
  int type = kAudioDemodAM;
  double ifBandwidth = 0.0;   // Hz
  double lowPass = 0.0;       // Hz, the audio low-pass
  double highPass = 0.0;      // Hz, the audio high-pass
  double deemphasisUs = 0.0;  // FM de-emphasis time constant
};

template <typename Source>
class AudioDemodChain {
 public:
  static constexpr int kLowpassTaps = 1025;

  // Throws std::bad_alloc when memory, std::system_error when the thread
  // cannot be had (nothing is left running then).
  AudioDemodChain(Source& source, const AudioChainRates& rates, const AudioDesign& design)
      : source_(source),
        rates_(rates),
        type_(design.type),
        ifBandwidth_(design.ifBandwidth),
        demodulator_(rates.IFBlock(), 0.3275 / design.deemphasisUs) {
    ALWAYS_ASSERT("audio_demod_chain", rates.iqBlock % rates.preDecimation == 0 &&
                                           rates.IFBlock() == AudioBlockRing::kBlockSamples * rates.audioDecimation);
    DesignFilters(design);
    iq_.resize(rates.iqBlock);
    if_.resize(rates.IFBlock());
    demodulated_.resize(rates.IFBlock());
    packed_.resize(rates.IFBlock());
    audio_.resize(AudioBlockRing::kBlockSamples);
    if (iq_.capacity == 0 || if_.capacity == 0 || demodulated_.capacity == 0 || packed_.capacity == 0 ||
        audio_.capacity == 0) {
      throw std::bad_alloc();
    }
    thread_ = std::thread([this] { Run(); });
  }

  ~AudioDemodChain() {
    running_.store(false, std::memory_order_relaxed);
    ring_.Stop(Source::kStoppedStatus);
    thread_.join();
  }

  AudioDemodChain(const AudioDemodChain&) = delete;
  AudioDemodChain& operator=(const AudioDemodChain&) = delete;

  // The next 1000 audio samples (see AudioBlockRing::Get).
  int GetAudio(float* dst) { return ring_.Get(dst); }
  // Caller: whether GetAudio skipped blocks overwritten unread since the
  // last call (see AudioBlockRing::TakeOverrun).
  bool TakeOverrun() { return ring_.TakeOverrun(); }

  void Follow(int type, double ifBandwidth) {
    type_.store(type, std::memory_order_relaxed);
    ifBandwidth_.store(ifBandwidth, std::memory_order_relaxed);
  }

 private:
  void DesignFilters(const AudioDesign& design) {
    std::vector<Cplx32f> complexTaps(kLowpassTaps);
    if (rates_.preDecimation > 1) {
      DSP::GetLowpassFIRTaps_32fc(complexTaps.data(), kLowpassTaps, static_cast<float>(rates_.preCutoff),
                                  DSP::WinBlackman, true);
      preFilter_.SetTaps(complexTaps.data(), kLowpassTaps);
    }
    float ifCutoff = static_cast<float>(design.ifBandwidth / rates_.IFRate()) * 0.5f;
    if (ifCutoff >= 0.5f) ifCutoff = 0.49f;
    DSP::GetLowpassFIRTaps_32fc(complexTaps.data(), kLowpassTaps, ifCutoff, DSP::WinBlackman, true);
    ifFilter_.SetTaps(complexTaps.data(), kLowpassTaps);

    DSP::GetLowpassFIRTaps_32fc(complexTaps.data(), kLowpassTaps,
                                static_cast<float>(design.lowPass / rates_.IFRate()), DSP::WinBlackman, true);
    audioLowpass_.SetTaps(complexTaps.data(), kLowpassTaps);
    highPass_.SetTaps(design.highPass / rates_.AudioRate(), 0.2, 2, DSP::IIR_32f::Highpass);
  }

  void Run() {
    const int n = rates_.IFBlock();
    while (running_.load(std::memory_order_relaxed)) {
      const int status = source_.Fetch(iq_.mem, rates_.iqBlock);
      if (status < 0) {
        ring_.End(status);
        return;
      }
      Cplx32f* ifSamples = iq_.mem;
      if (rates_.preDecimation > 1) {
        int produced = 0;
        preFilter_.FilterSampleDown(iq_.mem, rates_.iqBlock, if_.mem, &produced, rates_.preDecimation, &prePhase_);
        ifSamples = if_.mem;
      }
      ifFilter_.Filter(ifSamples, ifSamples, n);
      Demodulate(ifSamples);
      for (int i = 0; i < n; ++i) packed_.mem[i] = {demodulated_.mem[i], 0.0f};
      int produced = 0;
      audioLowpass_.FilterSampleDown(packed_.mem, n, packed_.mem, &produced, rates_.audioDecimation, &audioPhase_);
      for (int i = 0; i < AudioBlockRing::kBlockSamples; ++i) audio_.mem[i] = packed_.mem[i].re;
      highPass_.Filter_I(audio_.mem, AudioBlockRing::kBlockSamples);
      ring_.Publish(audio_.mem);
    }
  }

  // A type outside 0..4 (which the settings refuse) leaves the previous
  // block's values.
  void Demodulate(const Cplx32f* in) {
    switch (type_.load(std::memory_order_relaxed)) {
      case kAudioDemodAM: demodulator_.DemodAM(in, demodulated_.mem); break;
      case kAudioDemodFM:
        demodulator_.DemodFM(in, demodulated_.mem, ifBandwidth_.load(std::memory_order_relaxed));
        break;
      case kAudioDemodUpperSideband: demodulator_.DemodSSB(in, demodulated_.mem, true); break;
      case kAudioDemodLowerSideband:
      case kAudioDemodCW: demodulator_.DemodSSB(in, demodulated_.mem, false); break;
      default: break;
    }
  }

  Source& source_;
  const AudioChainRates rates_;
  std::atomic<int> type_;
  std::atomic<double> ifBandwidth_;

  // Work thread only, after construction.
  DSP::FIR_32fc preFilter_;
  DSP::FIR_32fc ifFilter_;
  DSP::FIR_32fc audioLowpass_;
  DSP::IIR_32f highPass_;
  AudioDemodulator demodulator_;
  DSP::Vector<Cplx32f> iq_;
  DSP::Vector<Cplx32f> if_;
  DSP::Vector<float> demodulated_;
  DSP::Vector<Cplx32f> packed_;  // the demodulated audio in the real parts
  DSP::Vector<float> audio_;
  int prePhase_ = 0;
  int audioPhase_ = 0;

  AudioBlockRing ring_;
  std::atomic<bool> running_{true};
  std::thread thread_;
};

}  // namespace instrument
