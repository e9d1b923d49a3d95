#pragma once

// BasicEngineBuilder: what the per-kind engine builders of either build share.
// Each build's engine_factory.cpp builds the engine of a kind through it, on
// the device's EngineHost (engine_host.h); when a test has set its maker
// (engine_maker_test_hook.h), the test's engine stands in for every kind.
//
// Not thread-safe while a test sets its maker: set it while no device
// initiates.

#include <functional>
#include <memory>
#include <utility>

#include "kq/engines/engine_maker_test_hook.h"

namespace kq {

// What a test sets in place of the library's engines: the engine of a kind
// on the device's EngineHost.
template <class Interface, class Kind>
using BasicEngineMaker = std::function<std::unique_ptr<Interface>(Kind, const typename Interface::Host&)>;

template <class Interface, class Kind>
class BasicEngineBuilder {
 public:
  using Maker = BasicEngineMaker<Interface, Kind>;
  // An empty maker restores the library's engines.
  static void SetMakerForTesting(Maker maker) { EngineMakerTestHook<Maker>::Set(std::move(maker)); }

  // The test's engine for `kind` when a test set a maker; else an Engine,
  // already measuring (engines start their threads in their constructors).
  template <class Engine>
  static std::unique_ptr<Interface> Build(Kind kind, const typename Interface::Host& host) {
    if (const Maker& maker = EngineMakerTestHook<Maker>::Get()) return maker(kind, host);
    return std::make_unique<Engine>(host);
  }
};

}  // namespace kq
