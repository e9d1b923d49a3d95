/*
 * Turns the unit's I/Q stream into blocks of audio. A single worker programs the receiver, then
 * repeats: read and tune a block, filter it to the IF bandwidth, demodulate, filter the audio,
 * keep one sample in sixteen and publish the result to the ring. The float GetSweep takes blocks
 * from that ring on the caller's thread. Read failures reach it through a flag that stays set for
 * the engine's life.
 */
#include "kq/engines/audio/audio_engine.h"

#include <algorithm>

#include "kq/core/model/sampling.h"
#include "kq/core/calibration/corrections.h"
#include "kq/engines/shared/stream_receiver.h"
#include "platform_on_dsp/ipp/ipp_signal.h"
#include "instrument/base/thread_priority.h"

namespace kq {
namespace {

// The audio stream always uses the 10.7 MHz-class IF.
constexpr int kAudioIFType = 1;
constexpr int kAudioLowpassTaps = 256;
// The FM de-emphasis corner, cycles per sample, is this over the time
// constant in microseconds: 1 / (2 pi tau) at the stream rate.
constexpr double kDeemphasisPerMicrosecond = 0.3275;

// A narrower IF needs a longer filter for its steep edges.
int IFFilterTaps(double ifBandwidthHz) {
  // For example, 1500 Hz gets 2048 taps, while exactly 2000 Hz already gets 1024.
  if (ifBandwidthHz < 1000.0) return 4096;
  if (ifBandwidthHz < 2000.0) return 2048;
  return 1024;
}

double Relative(double hz) { return hz / kSampleRateHz; }

// The settings' demodulation types.
enum DemodType : int { kAM = 0, kFM = 1, kUpperSideband = 2, kLowerSideband = 3 };

}  // namespace

// The IF filter's cut-off is half the bandwidth because a low-pass on complex samples passes both
// sides of zero: 6000 Hz wide means 3000 Hz either way. An audioParam of 75 microseconds gives a
// de-emphasis corner of 0.3275 / 75, about 0.00437 cycles per sample.
AudioEngine::AudioEngine(const EngineHost& host)
    : EngineInterface(host),
      audio_(host.settings->audio),
      nativeCenter_(host.corrections->ActualToNativeFreq(audio_.centerFreq)),
      ifFilter_(Relative(audio_.ifBandwidth) * 0.5, IFFilterTaps(audio_.ifBandwidth)),
      audioLowpass_(Relative(audio_.lowPassCutoff), kAudioLowpassTaps),
      audioHighpass_(Relative(audio_.highPassCutoff)),
      demodulator_(kStreamBlock, kDeemphasisPerMicrosecond / audio_.audioParam,
                   instrument::AudioDemodulator::SidebandLevel::kEnvelopeMean),
      nco_(DeviceInterface::kStreamPacketSamples, 0.0, 0.0),
      packet_(DeviceInterface::kStreamPacketSamples),
      tuned_(DeviceInterface::kStreamPacketSamples),
      block_(kStreamBlock),
      demodulated_(kStreamBlock),
      output_(kAudioBlock),
      ring_(kAudioBlock, kRingBlocks) {
  // Type 4 runs no demodulator: what follows it then filters silence.
  std::fill_n(demodulated_.get(), kStreamBlock, 0.0f);
  // Set before the thread starts, or the worker could find it false and leave its loop at once.
  running_ = true;
  worker_ = std::thread([this] { WorkThread(); });
  instrument::SetThreadPriorityRealTime(worker_);
}

AudioEngine::~AudioEngine() {
  running_ = false;
  ring_.Stop(kqUnknownErr);
  // The members must outlive every getter: one released by the ring still has to leave through
  // gate_.
  gate_.WaitUntilEmpty();
  worker_.join();
}

kqStatus AudioEngine::GetSweepTime(int*) const { return kqNoError; }

kqStatus AudioEngine::GetSweep(float* audio, float*) {
  const GetterGate::Scope scope(gate_);
  const int status = ring_.Get(audio);
  if (status < 0) return static_cast<kqStatus>(status);
  return usbError_.load() ? kqUSBCommErr : kqNoError;
}

kqStatus AudioEngine::GetSweep(double*, double*) { return kqNoError; }
kqStatus AudioEngine::GetPartialSweep(float*, float*, int*, int*) { return kqNoError; }
kqStatus AudioEngine::GetPartialSweep(double*, double*, int*, int*) { return kqNoError; }

void AudioEngine::ReadBlock() {
  // The packet size must divide kStreamBlock exactly, or the last packet would run past the end of
  // block_.
  for (int offset = 0; offset < kStreamBlock; offset += DeviceInterface::kStreamPacketSamples) {
    if (host_.usb->GetStreamingPacket(packet_.get()) < 0) usbError_ = true;
    for (int i = 0; i < DeviceInterface::kStreamPacketSamples; ++i) tuned_[i] = {packet_[i].real(), packet_[i].imag()};
    nco_.GenerateTones();
    nco_.Tune_I(tuned_.get());
    for (int i = 0; i < DeviceInterface::kStreamPacketSamples; ++i) {
      block_[offset + i] = {static_cast<float>(tuned_[i].re), static_cast<float>(tuned_[i].im)};
    }
  }
}

void AudioEngine::Demodulate() {
  switch (audio_.demodType) {
    case kAM: demodulator_.DemodAM(block_.get(), demodulated_.get()); break;
    case kFM: demodulator_.DemodFM(block_.get(), demodulated_.get(), audio_.ifBandwidth); break;
    case kUpperSideband: demodulator_.DemodSSB(block_.get(), demodulated_.get(), true); break;
    case kLowerSideband: demodulator_.DemodSSB(block_.get(), demodulated_.get(), false); break;
    default: break;
  }
}

void AudioEngine::WorkThread() {
  StreamReceiverSetup setup;
  setup.nativeCenter = nativeCenter_;
  setup.ifType = kAudioIFType;
  setup.preamp = host_.settings->preamp;
  setup.attenInUse = host_.settings->attenInUse;
  setup.gainInUse = host_.settings->gainInUse;
  nco_.SetFreq(ProgramStreamReceiver(*host_.usb, *host_.corrections, setup).CorrectionCyclesPerSample());

  host_.usb->StartStreaming();
  while (running_) {
    ReadBlock();
    // Must come before demodulation: AM and FM detection is nonlinear, so neighbouring signals
    // could not be separated afterwards.
    ifFilter_.Filter_I(block_.get(), kStreamBlock);
    Demodulate();
    // Has to precede the decimation, which only picks every 16th sample: whatever is left above
    // half the output rate, about 15.19 kHz, folds back into the audio.
    audioLowpass_.Filter_I(demodulated_.get(), kStreamBlock);
    audioHighpass_.Filter_I(demodulated_.get(), kStreamBlock);
    // Every block holds a whole number of output periods, so the phase
    // starts at 0 in each.
    int phase = 0;
    int count = 0;
    ippsSampleDown_32f(demodulated_.get(), kStreamBlock, output_.get(), &count, kAudioDecimation, &phase);
    ring_.Publish(output_.get());
  }
  host_.usb->StopStreaming();
}

}  // namespace kq
