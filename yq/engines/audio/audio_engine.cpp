#include "yq/engines/audio/audio_engine.h"

namespace yq {

namespace {

AudioChainRates YqAudioRates() {
  AudioChainRates rates;
  rates.iqBlock = EngineAudio::kIQBlock;
  rates.preDecimation = 1;  // the I/Q engine delivers the IF rate
  rates.audioDecimation = EngineAudio::kAudioDecimation;
  rates.iqRate = EngineAudio::kIQRate;
  return rates;
}

AudioDesign YqAudioDesign(const YqAudioSettings& s) {
  AudioDesign design;
  design.type = s.audioType;
  design.ifBandwidth = s.ifBandwidth;
  design.lowPass = s.lowPassFreq;
  design.highPass = s.highPassFreq;
  design.deemphasisUs = s.fmDeemphasis;
  return design;
}

}  // namespace

int EngineAudio::IQSource::Fetch(Cplx32f* dst, int n) {
  int sampleLoss = 0;
  const YqStatus status = iq.GetIQ(dst, n, nullptr, 0, nullptr, yqFalse, &sampleLoss, nullptr);
  if (status < yqNoError) return status;
  // The unit's or the host's loss: the audio has a gap here.
  if (sampleLoss != 0 || status == yqUncalData) lost.store(true, std::memory_order_relaxed);
  return yqNoError;
}

EngineAudio::EngineAudio(YqIQEngine& iq, const YqAudioSettings& settings)
    : source_{iq}, chain_(source_, YqAudioRates(), YqAudioDesign(settings)) {}

YqStatus EngineAudio::GetAudio(float* dst) {
  const int status = chain_.GetAudio(dst);
  if (status < 0) return static_cast<YqStatus>(status);
  const bool overrun = chain_.TakeOverrun();
  const bool lost = source_.lost.exchange(false, std::memory_order_relaxed);
  return overrun || lost ? yqUncalData : yqNoError;
}

}  // namespace yq
