#pragma once

// Simulated analyzers on the simulated FTDI bus, host time on the fake clock
// (a unit's running stream follows the host's sleeps), and a link opened to
// the first unit as the device object opens it.
//
// The link's type, the firmware dialect the units speak and how the device
// opens the link are a policy, so that the ARM build's tests run on the same
// fixture with their link (kq/arm/tests/support/arm_link_fixture.h).

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "kq/core/transport/device_interface.h"
#include "platform/ftd2xx/ftd2xx_test_hooks.h"
#include "sim/kq/fixtures.h"
#include "instrument/base/clock_test_hooks.h"
#include "instrument/base/system_time.h"

namespace kq_test {

using Bytes = std::vector<std::uint8_t>;

// The kq library's link: units in the kq dialect, opened by the list indices
// of the unit with the wanted serial number.
struct KqLinkPolicy {
  using Link = kq::DeviceInterface;
  static constexpr bool kArmDialect = false;
  static void Open(Link& link, int serial) {
    int serials[8] = {};
    int data[8] = {};
    int command[8] = {};
    int count = 0;
    kq::DeviceInterface::GetVantrelDevices(serials, data, command, &count);
    for (int i = 0; i < count; ++i) {
      if (serials[i] == serial) {
        EXPECT_EQ(link.InitializeWithFTDIIndex(data[i], command[i]), 1);
      }
    }
  }
};

template <class Policy>
class BasicLinkFixture : public ::testing::Test {
 public:
  using Link = typename Policy::Link;

 protected:
  void SetUp() override {
    instrument::UseFakeClockForTesting(0, 1000);
    UseFakeFtd2xxClockForTesting(true);
    instrument::SetFakeSleepHookForTesting([this](std::uint64_t ms) {
      for (const sim::kq::Unit& unit : units_) unit.model->Advance(ms);
    });
  }

  void TearDown() override {
    link_.reset();
    instrument::SetFakeSleepHookForTesting({});
    sim::ftdi::ResetBus();
    UseFakeFtd2xxClockForTesting(false);
    instrument::UseRealClockForTesting();
  }

  sim::kq::Unit& Attach(sim::kq::KqSetup setup) {
    setup.armDialect = Policy::kArmDialect;
    units_.push_back(sim::kq::AttachKq(std::move(setup)));
    return units_.back();
  }

  // Opens a link to the unit with this serial number and gives it the model
  // type; the unit's record of commands starts empty afterwards.
  Link& Open(int serial, int type) {
    link_ = std::make_unique<Link>();
    Policy::Open(*link_, serial);
    EXPECT_TRUE(link_->IsOpen()) << "unit " << serial << " not listed";
    link_->SetDeviceType(type);
    for (const sim::kq::Unit& unit : units_) unit.model->ClearFrames();
    return *link_;
  }

  // A KQ10 (type 2) or KQ30 (type 4) from the fixtures, opened.
  Link& OpenKQ10(sim::kq::KqSetup setup = sim::kq::KQ10Setup()) {
    const int serial = std::atoi(setup.serial.c_str());
    Attach(std::move(setup));
    return Open(serial, 2);
  }
  Link& OpenKQ30(sim::kq::KqSetup setup = sim::kq::KQ30Setup()) {
    const int serial = std::atoi(setup.serial.c_str());
    Attach(std::move(setup));
    return Open(serial, 4);
  }

  sim::kq::SimulatedKq& Unit(int i = 0) { return *units_.at(i).model; }

  // Decoded commands the first unit received, opcode and payload each.
  std::vector<Bytes> Commands(int i = 0) {
    std::vector<Bytes> out;
    for (const sim::kq::SlipFrame& frame : Unit(i).Frames()) out.push_back(frame.bytes);
    return out;
  }

  std::vector<sim::kq::Unit> units_;
  std::unique_ptr<Link> link_;
};

using LinkFixture = BasicLinkFixture<KqLinkPolicy>;

}  // namespace kq_test
