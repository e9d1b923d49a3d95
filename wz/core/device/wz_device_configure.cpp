// What every model's mode set-up shares (the models' own are in
// wz_device_50a_configure.cpp and wz_device_50c_configure.cpp): the plans'
// last step, which builds the mode's engine through the engine factory and
// makes it current, and the tracking-generator plans' first step.

#include "wz/core/device/wz_device.h"

namespace wz {

wzStatus Device::InstallSweepEngine(SweepEngineKind kind, const ResidualInfo& residuals) {
  std::shared_ptr<SweepEngineInterface> engine;
  const wzStatus built = BuildSweepEngine(kind, sweepInfo_, *settings_, residuals, engine);
  if (built != wzNoError) return built;
  std::lock_guard lock(engineMutex_);
  sweepEngine_ = std::move(engine);
  return wzNoError;
}

wzStatus Device::InstallIQEngine(bool expectTriggers, bool direct, std::vector<double> gains) {
  iqTriggers_.store(expectTriggers);
  std::shared_ptr<IQEngineInterface> engine;
  const wzStatus built = BuildIQEngine(direct, *settings_, sweepInfo_, std::move(gains), iqStore_,
                                       EngineHost{[this] { return transport_->TransferStatus(); }}, engine);
  if (built != wzNoError) return built;
  std::lock_guard lock(engineMutex_);
  iqEngine_ = std::move(engine);
  return wzNoError;
}

wzStatus Device::InstallRealTimeEngine(const std::vector<double>& corrections, bool bandZeroAware) {
  std::shared_ptr<RealTimeEngine> engine;
  const wzStatus built = BuildRealTimeEngine(*settings_, sweepInfo_, corrections, bandZeroAware, engine);
  if (built != wzNoError) return built;
  {
    std::lock_guard lock(engineMutex_);
    realTimeEngine_ = std::move(engine);
  }
  SetMode(kModeRealTime);
  // The stream's pairs go to the engine from the first on.
  SetInitiated(true);
  return AddCommand();
}

wzStatus Device::InstallAudioEngine(double tunedFrequency, bool inverted, bool bandZero) {
  std::shared_ptr<AudioEngine> engine;
  const wzStatus built = BuildAudioEngine(tunedFrequency, settings_->audio, inverted, bandZero,
                                          EngineHost{[this] { return transport_->TransferStatus(); }}, engine);
  if (built != wzNoError) return built;
  {
    std::lock_guard lock(engineMutex_);
    audioEngine_ = std::move(engine);
  }
  SetMode(kModeAudio);
  // The stream's pairs go to the engine from the first on.
  SetInitiated(true);
  return AddCommand();
}

void Device::StopForTgPlan() {
  Abort();
  transport_->WaitUntilIdle();
}

wzStatus Device::InstallTgEngine(bool flagA, const std::vector<double>& primary,
                                 const std::vector<double>& secondary) {
  std::shared_ptr<TGSweepEngine> engine;
  const wzStatus built =
      BuildTgSweepEngine(sweepInfo_, *settings_, TrackingGenerator(), tgCalState_, flagA, primary, secondary, engine);
  if (built != wzNoError) return built;
  {
    std::lock_guard lock(engineMutex_);
    tgEngine_ = std::move(engine);
  }
  SetMode(kModeTgSweep);
  SetInitiated(true);
  return wzNoError;
}

}  // namespace wz
