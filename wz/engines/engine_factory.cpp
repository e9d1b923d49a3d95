#include "wz/engines/engine_factory.h"

#include <exception>
#include <new>
#include <utility>

#include "wz/engines/iq/iq_direct_engine.h"
#include "wz/engines/iq/iq_engine.h"
#include "wz/engines/sweep/narrow_sweep_engine.h"
#include "wz/engines/sweep/sweep_engine_models.h"

namespace wz {

namespace {

std::shared_ptr<SweepEngine> MakeSweepEngine(SweepEngineKind kind, const SweepInfo& info, const Settings& settings,
                                             const ResidualInfo& residuals) {
  switch (kind) {
    case SweepEngineKind::kNarrow50A:
      return std::make_shared<EngineSweepNarrow>(&info, &settings);
    case SweepEngineKind::k50C:
      return std::make_shared<EngineSweep50C>(&info, &settings);
    case SweepEngineKind::kBandZeroCal50C:
      return std::make_shared<BandZeroCalEngine50C>(&info, &settings);
    case SweepEngineKind::k50A:
      break;
  }
  return std::make_shared<EngineSweep50A>(&info, &settings, &residuals);
}

}  // namespace

wzStatus BuildSweepEngine(SweepEngineKind kind, const SweepInfo& info, const Settings& settings,
                          const ResidualInfo& residuals, std::shared_ptr<SweepEngine>& engine) {
  // Only memory is caught here: a worker thread that cannot start leaves
  // through the caller's export guard.
  try {
    engine = MakeSweepEngine(kind, info, settings, residuals);
  } catch (const std::bad_alloc&) {
    return wzAllocationLimitErr;
  }
  return wzNoError;
}

wzStatus BuildIQEngine(bool direct, const Settings& settings, const SweepInfo& info, std::vector<double> gains,
                       IQSampleStore& store, TransferStatusSource transferStatus,
                       std::shared_ptr<EngineIQInterface>& engine) {
  try {
    if (direct) {
      engine = std::make_shared<EngineIQDirect>();
    } else {
      engine = std::make_shared<EngineIQ>(&settings, &info, std::move(gains), store, std::move(transferStatus));
    }
  } catch (const std::exception&) {
    return wzAllocationLimitErr;
  }
  return wzNoError;
}

wzStatus BuildRealTimeEngine(const Settings& settings, const SweepInfo& info, const std::vector<double>& corrections,
                             bool bandZeroAware, std::shared_ptr<EngineRealTime>& engine) {
  try {
    engine = std::make_shared<EngineRealTime>(&settings, &info, corrections, bandZeroAware);
  } catch (const std::exception&) {
    return wzAllocationLimitErr;
  }
  return wzNoError;
}

wzStatus BuildAudioEngine(double tunedFrequency, const AudioConfig& config, bool inverted, bool bandZero,
                          TransferStatusSource transferStatus, std::shared_ptr<EngineAudio>& engine) {
  try {
    engine = std::make_shared<EngineAudio>(tunedFrequency, config, inverted, bandZero, std::move(transferStatus));
  } catch (const std::exception&) {
    return wzAllocationLimitErr;
  }
  return wzNoError;
}

wzStatus BuildTgSweepEngine(const SweepInfo& info, const Settings& settings, TGInterface& tg,
                            std::atomic<int32_t>& calState, bool flagA, const std::vector<double>& primary,
                            const std::vector<double>& secondary, std::shared_ptr<EngineSweepTG>& engine) {
  try {
    auto built = std::make_shared<EngineSweepTG>(&info, &settings, &tg, &calState, flagA);
    built->LoadPriCorrData(primary);
    built->LoadSecCorrData(secondary);
    built->Start();
    engine = std::move(built);
  } catch (const std::exception&) {
    return wzAllocationLimitErr;
  }
  return wzNoError;
}

}  // namespace wz
