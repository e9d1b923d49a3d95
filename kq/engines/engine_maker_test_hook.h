#pragma once

// The test-only hook of an engine factory: a maker that a test sets in place
// of the library's engines (engine_factory_test_hooks.h of each build), kept
// once per Maker type. Not thread-safe: set while no device initiates.

#include <utility>

namespace kq {

template <typename Maker>
class EngineMakerTestHook {
 public:
  // An empty maker restores the library's engines.
  static void Set(Maker maker) { Slot() = std::move(maker); }
  // The test's maker; empty unless a test set one.
  static const Maker& Get() { return Slot(); }

 private:
  // Never destroyed: a device may still initiate while the process exits.
  static Maker& Slot() {
    static Maker* const maker = new Maker;
    return *maker;
  }
};

}  // namespace kq
