#pragma once

// The streaming engines' surroundings: a calibrated simulated unit whose
// stream runs free (it is made as fast as the engine takes it, so an engine
// that reads without sleeping never runs dry on the fake clock), set up as
// the device does before it builds an I/Q or audio engine.

#include <atomic>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "kq/core/model/sampling.h"
#include "kq/tests/engines/call_on_thread.h"
#include "kq/tests/engines/engine_fixture.h"

namespace kq_test {

class StreamFixture : public EngineFixture {
 protected:
  // The stream's sample rate (Hz).

  kq::DeviceInterface& OpenUnit(bool kq30, std::vector<sim::kq::Tone> tones) {
    kq::DeviceInterface& link = kq30 ? OpenKQ30(std::move(tones)) : OpenKQ10(std::move(tones));
    Unit().SetFreeRunningStream(true);
    return link;
  }

  // The device's set-up of a stream around `center` (Hz).
  void SetUpStream(kq::DeviceInterface& link, double center) {
    info_.sweepLength = 512;
    info_.binSize = 390.625;
    link.QuickSetLO(center + 10.7e6, -1);
  }
};

}  // namespace kq_test
