#pragma once

// BasicEngineBuilder: what the per-kind engine builders of either build share.
// Each build's engine_factory.cpp builds the engine of a kind through it, on
// the pointers the device hands every engine; when a test has set its maker
// (engine_maker_test_hook.h), the test's engine stands in for every kind.
//
// Not thread-safe while a test sets its maker: set it while no device
// initiates.

#include <functional>
#include <memory>
#include <utility>

#include "kq/engines/engine_maker_test_hook.h"

namespace kq {

class Corrections;
class Settings;
struct SweepInfo;

// The device's pointers an engine is built on: its settings copy, FFT, link,
// corrections, video processor and sweep geometry (the FFT and video
// processor may be null for an engine that uses none).
template <class Interface>
struct BasicEngineHost {
  Settings* settings;
  typename Interface::FFT* fft;
  typename Interface::USBInterface* usb;
  Corrections* corrections;
  typename Interface::VideoProc* video;
  SweepInfo* info;
};

// What a test sets in place of the library's engines: the engine of a kind
// on the pointers the device hands every engine.
template <class Interface, class Kind>
using BasicEngineMaker = std::function<std::unique_ptr<Interface>(
    Kind, Settings*, typename Interface::FFT*, typename Interface::USBInterface*, Corrections*,
    typename Interface::VideoProc*, SweepInfo*)>;

template <class Interface, class Kind>
class BasicEngineBuilder {
 public:
  using Maker = BasicEngineMaker<Interface, Kind>;
  // An empty maker restores the library's engines.
  static void SetMakerForTesting(Maker maker) { EngineMakerTestHook<Maker>::Set(std::move(maker)); }

  // The test's engine for `kind` when a test set a maker; else an Engine,
  // already measuring (engines start their threads in their constructors).
  template <class Engine>
  static std::unique_ptr<Interface> Build(Kind kind, const BasicEngineHost<Interface>& p) {
    if (const Maker& maker = EngineMakerTestHook<Maker>::Get()) {
      return maker(kind, p.settings, p.fft, p.usb, p.corrections, p.video, p.info);
    }
    return std::make_unique<Engine>(p.settings, p.fft, p.usb, p.corrections, p.video, p.info);
  }
};

}  // namespace kq
