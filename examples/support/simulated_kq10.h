#pragma once

// The kq examples' analyzer (not part of a client program): a simulated
// KQ10 on the simulated FTDI bus whose flash holds the calibration that the
// kq calibration fixture builds (kq/tests/calibration), read by the library
// at open, with tones at its input. While it is attached the host's pauses
// (the fake clock's sleeps, FTDI reads that wait) let its stream flow as a
// real unit's does while time passes. Made after the SimulatedBench, whose
// fake clock it follows; gone before it.

#include <vector>

#include "sim/kq/simulated_kq.h"

namespace example {

class SimulatedKQ10 {
 public:
  // armFirmware: the firmware the ARM build of the library speaks.
  SimulatedKQ10(int serial, std::vector<sim::kq::Tone> tones, bool armFirmware);
  ~SimulatedKQ10();
  SimulatedKQ10(const SimulatedKQ10&) = delete;
  SimulatedKQ10& operator=(const SimulatedKQ10&) = delete;

 private:
  sim::kq::Unit unit_;
};

}  // namespace example
