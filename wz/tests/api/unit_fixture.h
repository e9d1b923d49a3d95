#pragma once

// Simulated WZ50s on an empty bus, opened through the exports, with the
// library's clock faked so that the flash and restart pauses take no time.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "sim/usb/bus.h"
#include "sim/wz/cal_image_builder.h"
#include "sim/wz/calibrated_unit.h"
#include "sim/wz/signal_source.h"
#include "sim/wz/usb_unit.h"
#include "wz/core/api/device_table.h"
#include "wz/core/device/wz_device.h"
#include "wz/core/wz_api.h"
#include "instrument/base/clock_test_hooks.h"

namespace wz_test {
using namespace wz;

class UnitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::usb::Bus::UnplugAll();
    instrument::UseFakeClockForTesting(0, 1000);
  }
  void TearDown() override {
    for (int32_t device = 0; device < 8; ++device) wzCloseDevice(device);
    sim::usb::Bus::UnplugAll();
    instrument::UseRealClockForTesting();
  }

  static std::shared_ptr<sim::wz::UsbUnit> Plug(sim::wz::Model model, int32_t serial,
                                                sim::wz::CalImageOptions image = {}) {
    return sim::wz::PlugCalibratedUnit(model, serial, {}, std::move(image));
  }

  // Plugs a unit of `model` fed `options` (its signal, faults) with the
  // calibration `image` (model and serial set here), and opens it as device 0.
  static std::shared_ptr<sim::wz::UsbUnit> OpenUnit(sim::wz::Model model, sim::wz::UnitOptions options,
                                                    sim::wz::CalImageOptions image = {}) {
    constexpr int32_t kSerial = 10000001;
    auto unit = sim::wz::PlugCalibratedUnit(model, kSerial, std::move(options), std::move(image));
    int32_t device = -1;
    EXPECT_GE(wzOpenDevice(&device), wzNoError);
    EXPECT_EQ(device, 0);
    return unit;
  }

  // OpenUnit with one tone of `amplitude` at `frequency` at the input.
  // `pairInterval`: the stream's pace (sim::wz::UnitOptions::streamPairInterval).
  static std::shared_ptr<sim::wz::UsbUnit> OpenWithTone(sim::wz::Model model, double frequency,
                                                        double amplitude = 0.3,
                                                        std::chrono::microseconds pairInterval = {}) {
    sim::wz::UnitOptions options;
    options.signal = sim::wz::SignalSource({{frequency, amplitude}}, 0.0);
    options.streamPairInterval = pairInterval;
    return OpenUnit(model, std::move(options));
  }

  static Device& DeviceOf(int32_t device) { return *wz::Devices().At(device); }

  // The unit has received `count` commands of `opcode`: the library queues
  // a command and returns while its interface thread writes it. False after
  // a generous bound.
  static bool WaitForCommands(const sim::wz::UsbUnit& unit, uint8_t opcode, size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (Commands(unit, opcode).size() < count) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::yield();
    }
    return true;
  }

  // The commands of one opcode the unit received.
  static std::vector<sim::wz::CommandPacket> Commands(const sim::wz::UsbUnit& unit, uint8_t opcode) {
    std::vector<sim::wz::CommandPacket> found;
    for (const auto& c : unit.Received()) {
      if (c.opcode == opcode) found.push_back(c);
    }
    return found;
  }
};

}  // namespace wz_test
