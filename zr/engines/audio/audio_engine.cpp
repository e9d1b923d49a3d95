#include "zr/engines/audio/audio_engine.h"

#include "instrument/engines/audio/audio_design_of.h"
#include "instrument/engines/engine_build.h"
#include "zr/core/settings/device_records.h"
#include "zr/engines/iq/iq_plan.h"

namespace zr {

namespace {

// The I/Q stream the audio chain expects: 3.125 MS/s from either transport's
// native base rate.
constexpr int kUSBDecimation = 16;
constexpr int kNetworkDecimation = 64;
constexpr double kIQBandwidth = 2e6;
// The CW type listens to the lower sideband of a stream tuned this far
// above the centre, so a carrier at the centre sounds at this pitch (Hz).
constexpr double kCWOffsetHz = 520.0;

}  // namespace

int EngineAudio::IQSource::Fetch(Cplx32f* dst, int n) {
  ZrIQPacket packet;
  packet.data = dst;
  packet.count = n;
  return iq.GetIQ(&packet);
}

EngineAudio::EngineAudio(IQInterface& iq, const ZrAudioSettings& settings)
    : source_{iq},
      chain_(source_,
             {.iqBlock = kIQBlock, .preDecimation = kDecimation, .preCutoff = kPreCutoff, .audioDecimation = kDecimation,
              .iqRate = kIQRate},
             instrument::AudioDesignOf<ZrAudioFields>(settings)) {}

ZrStatus ConfigureAudioMode(const SweepPlanDevice& device, const GPIOSwitchState& gpioSwitching, IQEngineHost& host,
                            ZrIQSettings& iqSettings, const ZrAudioSettings& audioSettings,
                            std::unique_ptr<IQInterface>& iqEngine, std::unique_ptr<EngineAudio>& audioEngine) {
  // The old audio engine reads from the I/Q engine the plan replaces.
  audioEngine.reset();

  const bool networked = device.IsNetworked();
  iqSettings.center = audioSettings.center + (audioSettings.audioType == zrAudioTypeCW ? kCWOffsetHz : 0.0);
  iqSettings.decimation = networked ? kNetworkDecimation : kUSBDecimation;
  iqSettings.bandwidth = kIQBandwidth;
  // The audio chain reads complex floats at the native family's 3.125 MS/s;
  // 16-bit samples or the LTE family's 3.84 MS/s would make it demodulate
  // misread samples or play the audio 23 % sharp.
  iqSettings.dataType = zrDataType32fc;
  iqSettings.sampleRateMode = zrIQStreamSampleRateNative;

  const ZrStatus planned = networked ? ConfigureIQStreamingNet(device, gpioSwitching, host, iqSettings, iqEngine)
                                     : ConfigureIQStreamingUSB(device, gpioSwitching, host, iqSettings, iqEngine);
  // The I/Q plan has powered every ZR90 band its tuning needs.
  return BuildAudioOverIQ(planned, iqEngine, audioSettings, audioEngine,
                          instrument::EngineBuildStatuses{zrNoError, zrAllocationErr, zrInvalidConfigurationErr});
}

}  // namespace zr
