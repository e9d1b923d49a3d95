/*
 * Gives each transport test a bus with no units on it and short ways to plug in a unit and build a
 * packet.
 */
#pragma once

// Simulated units on an empty bus, and the command packets the transport
// tests send.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sim/usb/bus.h"
#include "sim/wz/usb_unit.h"
#include "wz/core/transport/device_command.h"

namespace wz_test {
using namespace wz;

// The bus is shared by the whole process, so it is emptied before and after each test. A derived
// fixture that owns a transport should release it before calling this TearDown.
class TransportTest : public ::testing::Test {
 protected:
  void SetUp() override { sim::usb::Bus::UnplugAll(); }
  void TearDown() override { sim::usb::Bus::UnplugAll(); }

  static std::shared_ptr<sim::wz::UsbUnit> Plug(sim::wz::Model model, int serial) {
    sim::wz::UnitOptions options;
    options.model = model;
    options.serial = sim::wz::SerialText(serial);
    // The bus keeps the unit plugged in even if the caller drops the returned pointer.
    return sim::wz::UsbUnit::Plug(std::move(options));
  }

  // A sweep of entries {blocks per step, steps}.
  static DeviceCommand Sweep(const std::vector<std::pair<uint16_t, uint16_t>>& entries) {
    // The opcode stays as a new DeviceCommand has it, and a test may replace it.
    DeviceCommand command;
    command.SetU16(kModeOffset, kModeSweep);
    command.SetEntryCount(static_cast<uint16_t>(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
      command.SetEntry(static_cast<int>(i), {0, 0, 0, 0, entries[i].first, entries[i].second});
    }
    return command;
  }

  static DeviceCommand Stream(uint8_t stopBits = 0) {
    DeviceCommand command;
    command.SetU16(kModeOffset, kModeStream);
    command.SetU8(kStopFlagsOffset, stopBits);
    return command;
  }

  // The word at offset 4 is a flash page for some opcodes and a plain argument for others, such as
  // the preset.
  static DeviceCommand Opcode(uint8_t opcode, uint16_t wordAt4 = 0) {
    DeviceCommand command;
    command.SetOpcode(opcode);
    command.SetU16(kFlashPageOffset, wordAt4);
    return command;
  }
};

}  // namespace wz_test
