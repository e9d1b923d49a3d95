/*
 * Constructs the measurement engines and turns a failed construction into a status. Each public
 * function wraps its constructor call in a lambda and hands it to Build, which runs it and stores
 * the result. The lambdas capture by reference, which holds because Build runs them before the
 * function returns.
 */
#include "wz/engines/engine_factory.h"

#include <exception>
#include <new>
#include <utility>

#include "wz/engines/iq/direct_iq_engine.h"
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
    // The assignment runs only after make has returned, so a throw leaves the old engine in place.
    // Until then the old and new engines exist side by side, and both need memory.
    engine = std::forward<Make>(make)();
  } catch (const Caught&) {
    // With the default Caught, every standard exception ends here, so a std::system_error from a
    // thread that cannot start also reports as an allocation limit.
    return wzAllocationLimitErr;
  }
  return wzNoError;
}

std::shared_ptr<SweepEngineInterface> MakeSweepEngine(SweepEngineKind kind, const SweepInfo& info, const Settings& settings,
                                             const ResidualInfo& residuals) {
  switch (kind) {
    case SweepEngineKind::kNarrow50A:
      return std::make_shared<NarrowSweepEngine>(&info, &settings);
    case SweepEngineKind::k50C:
      return std::make_shared<SweepEngine50C>(&info, &settings);
    case SweepEngineKind::kBandZeroCal50C:
      return std::make_shared<BandZeroCalEngine50C>(&info, &settings);
    case SweepEngineKind::k50A:
      break;
  }
  // Reached by k50A and by a value outside the enum. Only this engine takes the residuals.
  return std::make_shared<SweepEngine50A>(&info, &settings, &residuals);
}

}  // namespace

wzStatus BuildSweepEngine(SweepEngineKind kind, const SweepInfo& info, const Settings& settings,
                          const ResidualInfo& residuals, std::shared_ptr<SweepEngineInterface>& engine) {
  // Only memory is caught here: a worker thread that cannot start leaves
  // through the caller's export guard.
  return Build<std::bad_alloc>(engine, [&] { return MakeSweepEngine(kind, info, settings, residuals); });
}

wzStatus BuildIQEngine(bool direct, const Settings& settings, const SweepInfo& info, std::vector<double> gains,
                       instrument::IQSampleStore& store, EngineHost host,
                       std::shared_ptr<IQEngineInterface>& engine) {
  // The return type is spelled out because the two branches make different shared_ptr types, which
  // deduction would reject.
  return Build(engine, [&]() -> std::shared_ptr<IQEngineInterface> {
    if (direct) return std::make_shared<DirectIQEngine>();
    // Moving out of the captured parameters is fine because Build calls the lambda once.
    return std::make_shared<IQEngine>(&settings, &info, std::move(gains), store, std::move(host));
  });
}

wzStatus BuildRealTimeEngine(const Settings& settings, const SweepInfo& info, const std::vector<double>& corrections,
                             bool bandZeroAware, std::shared_ptr<RealTimeEngine>& engine) {
  return Build(engine, [&] { return std::make_shared<RealTimeEngine>(&settings, &info, corrections, bandZeroAware); });
}

wzStatus BuildAudioEngine(double tunedFrequency, const AudioConfig& config, bool inverted, bool bandZero,
                          EngineHost host, std::shared_ptr<AudioEngine>& engine) {
  return Build(engine, [&] {
    return std::make_shared<AudioEngine>(tunedFrequency, config, inverted, bandZero, std::move(host));
  });
}

wzStatus BuildTgSweepEngine(const SweepInfo& info, const Settings& settings, TGInterface& tg,
                            std::atomic<int32_t>& calState, bool flagA, const std::vector<double>& primary,
                            const std::vector<double>& secondary, std::shared_ptr<TGSweepEngine>& engine) {
  return Build(engine, [&] {
    // Held locally until both tables are loaded and Start has returned. A throw from any of these
    // steps drops this reference and leaves the caller's engine alone.
    auto built = std::make_shared<TGSweepEngine>(&info, &settings, &tg, &calState, flagA);
    built->LoadPriCorrData(primary);
    built->LoadSecCorrData(secondary);
    built->Start();
    return built;
  });
}

}  // namespace wz
