#pragma once

// EngineTable: the engine factory of either build, from a list of engine
// kinds and the class that measures each. Each build names its engine base,
// its kinds and its engines once (engine_factory.cpp); building the engine
// of a kind on the device's pointers, and the test-only maker that stands in
// for every engine, are the same for both.
//
// Not thread-safe while a test sets its maker (engine_maker_hook.h): set it
// while no device initiates.

#include <functional>
#include <memory>
#include <utility>

#include "kq/engines/engine_maker_hook.h"

namespace kq {

class Corrections;
class Settings;
struct SweepInfo;

// One row of the table: the engine class that measures this kind.
template <auto kKind, class EngineT>
struct EngineOfKind {
  static constexpr auto kind = kKind;
  using Engine = EngineT;
};

// What a test sets in place of the library's engines: the engine of a kind
// on the pointers the device hands every engine.
template <class Interface, class Kind>
using BasicEngineMaker = std::function<std::unique_ptr<Interface>(
    Kind, Settings*, typename Interface::FFT*, typename Interface::USBInterface*, Corrections*,
    typename Interface::VideoProc*, SweepInfo*)>;

template <class Interface, class Kind, class... Rows>
class EngineTable {
 public:
  using Maker = BasicEngineMaker<Interface, Kind>;
  using FFT = typename Interface::FFT;
  using USBInterface = typename Interface::USBInterface;
  using VideoProc = typename Interface::VideoProc;

  // An empty maker restores the library's engines.
  static void SetMakerForTesting(Maker maker) { EngineMakerHook<Maker>::Set(std::move(maker)); }

  // The test's engine when a test set a maker; else the engine of the row of
  // this kind, already measuring (engines start their threads in their
  // constructors); null for a kind the table has no row for.
  static std::unique_ptr<Interface> Make(Kind kind, Settings* settings, FFT* fft, USBInterface* usb,
                                          Corrections* corrections, VideoProc* video, SweepInfo* info) {
    if (const Maker& maker = EngineMakerHook<Maker>::Get()) {
      return maker(kind, settings, fft, usb, corrections, video, info);
    }
    std::unique_ptr<Interface> engine;
    const auto buildIfKind = [&]<class Row>(Row) {
      if (kind != Row::kind) return false;
      engine = std::make_unique<typename Row::Engine>(settings, fft, usb, corrections, video, info);
      return true;
    };
    // Stops at the first row of this kind.
    (buildIfKind(Rows{}) || ...);
    return engine;
  }
};

}  // namespace kq
