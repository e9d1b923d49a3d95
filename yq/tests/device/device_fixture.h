#pragma once

// Simulated YQ70 units opened through the exported functions, on the fake
// clock and with a data folder of their own (yq/tests/transport/
// unit_fixture.h). Units are plugged in their run program with their
// calibration cached, so that they open without reading their flash.

#include <gtest/gtest.h>

#include <memory>

#include "sim/yq/usb_unit.h"
#include "yq/core/yq_api.h"
#include "yq/tests/transport/unit_fixture.h"

namespace yq_test {

class DeviceTest : public UnitTest {
 protected:
  static constexpr int kSlots = 9;

  void TearDown() override {
    for (int handle = 0; handle < kSlots; ++handle) yqCloseDevice(handle);
    UnitTest::TearDown();
  }

  // Plugs a unit with `image` (cached and in its flash) and opens it; the
  // handle, or -1 when the open did not give `expected`.
  int OpenUnit(const Image& image = SignedImage(), int serial = kSerial, YqStatus expected = yqNoError) {
    WriteCache(image, serial);
    unit_ = Plug(sim::yq::Program::kRun, image, serial);
    int handle = -1;
    const YqStatus status = yqOpenDeviceBySerial(&handle, serial);
    EXPECT_EQ(status, expected);
    return status == expected ? handle : -1;
  }

  sim::yq::Instrument& Analyzer() { return unit_->Analyzer(); }

  std::shared_ptr<sim::yq::UsbUnit> unit_;
};

}  // namespace yq_test
