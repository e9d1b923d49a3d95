/*
 * Builds audio demodulation on top of I/Q streaming. The audio settings are first turned into an
 * I/Q record, a streaming engine is built from that record, and the demodulation chain then pulls
 * its samples through a small adapter around that engine.
 */
#include "zr/engines/audio/audio_engine.h"

#include "instrument/engines/audio/audio_design_of.h"
#include "instrument/engines/engine_build.h"
#include "zr/core/settings/device_records.h"
#include "zr/engines/audio/audio_plan.h"
#include "zr/engines/iq/iq_plan.h"

namespace zr {

// Samples land directly in dst, which needs room for n complex floats; the record's data type must
// therefore stay the 32fc that PlanAudioIQ sets.
int AudioEngine::IQSource::Fetch(Cplx32f* dst, int n) {
  IQPacket packet;
  packet.data = dst;
  packet.count = n;
  return iq.GetIQ(&packet);
}

// source_ is declared before chain_, so it exists when the chain starts its thread and outlives it
// on destruction. One block gives 100000 / 10 / 10 = 1000 audio samples.
AudioEngine::AudioEngine(IQEngineInterface& iq, const AudioSettings& settings)
    : source_{iq},
      chain_(source_,
             {.iqBlock = kIQBlock, .preDecimation = kDecimation, .preCutoff = kPreCutoff, .audioDecimation = kDecimation,
              .iqRate = kIQRate},
             instrument::AudioDesignOf<AudioFields>(settings)) {}

ZrStatus BuildAudioEngineFromPlan(const SweepPlanDevice& device, const GPIOSwitchState& gpioSwitching,
                                  IQEngineHost& host, IQSettings& iqSettings, const AudioSettings& audioSettings,
                                  std::unique_ptr<IQEngineInterface>& iqEngine,
                                  std::unique_ptr<AudioEngine>& audioEngine) {
  // The old audio engine reads from the I/Q engine the plan replaces.
  audioEngine.reset();

  const bool networked = device.IsNetworked();
  // The same flag picks decimation and builder: decimation 64 on the USB base rate of 50 MS/s
  // would give 0.78125 MS/s. The record stays overwritten even if building fails.
  PlanAudioIQ(audioSettings, networked, iqSettings);

  const ZrStatus planned = networked ? BuildIQNetworkEngineFromPlan(device, gpioSwitching, host, iqSettings, iqEngine)
                                     : BuildIQUSBEngineFromPlan(device, gpioSwitching, host, iqSettings, iqEngine);
  // The I/Q plan has powered every ZR90 band its tuning needs.
  return BuildAudioOverIQ(planned, iqEngine, audioSettings, audioEngine,
                          instrument::EngineBuildStatuses{zrNoError, zrAllocationErr, zrInvalidConfigurationErr});
}

}  // namespace zr
