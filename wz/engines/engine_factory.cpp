#include "wz/engines/engine_factory.h"

#include <exception>
#include <new>
#include <utility>

#include "wz/engines/iq/iq_direct_engine.h"
#include "wz/engines/iq/iq_engine.h"
#include "wz/engines/narrow_sweep/narrow_sweep_engine.h"
#include "wz/engines/sweep/sweep_engine_models.h"

namespace wz {

namespace {

// Keeps what `make` builds in `engine`; an engine that cannot be had (what
// `make` throws as Caught) leaves `engine` as it was.
template <typename Caught = std::exception, typename Engine, typename Make>
wzStatus Build(std::shared_ptr<Engine>& engine, Make&& make) {
  try {
    engine = std::forward<Make>(make)();
  } catch (const Caught&) {
    return wzAllocationLimitErr;
  }
  return wzNoError;
}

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
  return Build<std::bad_alloc>(engine, [&] { return MakeSweepEngine(kind, info, settings, residuals); });
}

wzStatus BuildIQEngine(bool direct, const Settings& settings, const SweepInfo& info, std::vector<double> gains,
                       IQSampleStore& store, TransferStatusSource transferStatus,
                       std::shared_ptr<EngineIQInterface>& engine) {
  return Build(engine, [&]() -> std::shared_ptr<EngineIQInterface> {
    if (direct) return std::make_shared<EngineIQDirect>();
    return std::make_shared<EngineIQ>(&settings, &info, std::move(gains), store, std::move(transferStatus));
  });
}

wzStatus BuildRealTimeEngine(const Settings& settings, const SweepInfo& info, const std::vector<double>& corrections,
                             bool bandZeroAware, std::shared_ptr<EngineRealTime>& engine) {
  return Build(engine, [&] { return std::make_shared<EngineRealTime>(&settings, &info, corrections, bandZeroAware); });
}

wzStatus BuildAudioEngine(double tunedFrequency, const AudioConfig& config, bool inverted, bool bandZero,
                          TransferStatusSource transferStatus, std::shared_ptr<EngineAudio>& engine) {
  return Build(engine, [&] {
    return std::make_shared<EngineAudio>(tunedFrequency, config, inverted, bandZero, std::move(transferStatus));
  });
}

wzStatus BuildTgSweepEngine(const SweepInfo& info, const Settings& settings, TGInterface& tg,
                            std::atomic<int32_t>& calState, bool flagA, const std::vector<double>& primary,
                            const std::vector<double>& secondary, std::shared_ptr<EngineSweepTG>& engine) {
  return Build(engine, [&] {
    auto built = std::make_shared<EngineSweepTG>(&info, &settings, &tg, &calState, flagA);
    built->LoadPriCorrData(primary);
    built->LoadSecCorrData(secondary);
    built->Start();
    return built;
  });
}

}  // namespace wz
