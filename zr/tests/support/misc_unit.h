#pragma once

// What the tests of the audio, segmented, sweep-list, full-band I/Q and
// custom-data engines run against: a simulated unit on the simulated USB bus
// behind a connected transport, with the plan inputs of its calibration and
// the device sides the engines talk to (UnitFixture), plus an I/Q
// host over the same transport for the I/Q engines.
//
// Engines are held by the derived fixtures and destroyed in Stop(), which
// TearDown calls before the transport their threads use goes away.

#include <gtest/gtest.h>

#include <memory>

#include "zr/tests/iq/iq_test_host.h"
#include "zr/tests/sweep/sweep_test_unit.h"

namespace zr_test {

using namespace zr;

class MiscUnitTest : public UnitFixture {
 protected:
  void TearDown() override {
    Stop();
    iqHost_.reset();
    UnitFixture::TearDown();
  }

  // Destroys the engines of the test, newest first.
  virtual void Stop() {}

  // Plugs and connects a ZR80A in its run program with the flat fixture
  // calibration, its status refreshed as at a configuration.
  void ConnectZR80A() {
    Connect(sim::zr::Model::kZR80A);
    RefreshStatus();
    iqHost_ = std::make_unique<TestIQHost>(*transport_);
  }

  sim::zr::Instrument& Analyzer() { return unit_->Analyzer(); }

  std::unique_ptr<TestIQHost> iqHost_;
};

}  // namespace zr_test
