#pragma once

// How the zr and yq configurations build an engine and report the outcome in
// their own statuses. Building one allocates its buffers and starts its
// threads; either can fail (std::bad_alloc, std::system_error), which the
// configuration reports as its allocation status rather than letting the
// exception reach the C interface. The caller's engine is released first, so
// a failed build leaves no engine behind, never the old one.

#include <exception>
#include <memory>
#include <new>
#include <system_error>
#include <utility>

namespace instrument {

// The statuses of one library that an engine build reports.
template <typename Status>
struct EngineBuildStatuses {
  Status ok;
  Status allocation;             // no memory or no thread to be had
  Status invalidConfiguration;   // an engine to build on is missing
};
template <typename Status>
EngineBuildStatuses(Status, Status, Status) -> EngineBuildStatuses<Status>;

// `make` constructs the engine; `start` allocates what it keeps and starts its
// threads, false when an allocation failed. The engine is handed over only
// once it runs.
template <typename Status, typename Engine, typename Make, typename Start>
Status CreateEngine(std::unique_ptr<Engine>& engine, const EngineBuildStatuses<Status>& statuses, Make&& make,
                    Start&& start) {
  engine.reset();
  try {
    std::unique_ptr<Engine> created = make();
    if (!start(*created)) return statuses.allocation;
    engine = std::move(created);
    return statuses.ok;
  } catch (const std::bad_alloc&) {
    return statuses.allocation;
  } catch (const std::system_error&) {  // a thread could not be started
    return statuses.allocation;
  }
}

// The end of an audio configuration: the audio engine reads the I/Q engine
// that the configuration's I/Q plan (outcome `planned`) has just built, so it
// is built only on a plan that succeeded and left an engine.
template <typename Status, typename AudioEngine, typename IQEngine, typename AudioSettings>
Status BuildAudioOverIQ(Status planned, const std::unique_ptr<IQEngine>& iqEngine, const AudioSettings& settings,
                        std::unique_ptr<AudioEngine>& audioEngine, const EngineBuildStatuses<Status>& statuses) {
  if (planned != statuses.ok) return planned;
  if (!iqEngine) return statuses.invalidConfiguration;
  try {
    audioEngine = std::make_unique<AudioEngine>(*iqEngine, settings);
  } catch (const std::exception&) {
    return statuses.allocation;
  }
  return statuses.ok;
}

}  // namespace instrument
