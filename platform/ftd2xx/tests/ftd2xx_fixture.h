#pragma once

// A clean simulated FTDI bus for each test, the read time-out on the fake
// clock, and every handle a test opened closed at the end.

#include <gtest/gtest.h>

#include <vector>

#include "platform/ftd2xx/ftd2xx.h"
#include "platform/ftd2xx/ftd2xx_test_hooks.h"
#include "sim/ftdi/bus.h"

namespace ftd2xx_test {

// Keeps every byte the host wrote; answers each write with `reply`.
class RecordingChannel : public sim::ftdi::ChannelModel {
 public:
  explicit RecordingChannel(std::vector<std::uint8_t> reply = {}) : reply_(std::move(reply)) {}
  void Receive(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& toHost) override {
    received.insert(received.end(), data, data + size);
    toHost.insert(toHost.end(), reply_.begin(), reply_.end());
  }
  std::vector<std::uint8_t> received;

 private:
  std::vector<std::uint8_t> reply_;
};

class Ftd2xxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::ftdi::ResetBus();
    UseFakeFtd2xxClockForTesting(true);
  }
  void TearDown() override {
    for (FT_HANDLE handle : opened_) FT_Close(handle);
    sim::ftdi::ResetBus();
    UseFakeFtd2xxClockForTesting(false);
  }

  int Attach(int productId, const std::string& product, const std::string& serial,
             std::vector<std::shared_ptr<sim::ftdi::ChannelModel>> channels = {},
             std::vector<std::uint8_t> eeprom = {}) {
    sim::ftdi::BridgeSetup setup;
    setup.productId = productId;
    setup.manufacturer = "Vantrel";
    setup.product = product;
    setup.serial = serial;
    setup.channels = std::move(channels);
    setup.eeprom = std::move(eeprom);
    return sim::ftdi::AttachBridge(std::move(setup));
  }

  FT_HANDLE OpenBySerial(const char* serial) {
    FT_HANDLE handle = nullptr;
    EXPECT_EQ(FT_OpenEx(const_cast<char*>(serial), FT_OPEN_BY_SERIAL_NUMBER, &handle), FT_OK);
    opened_.push_back(handle);
    return handle;
  }

  std::vector<FT_HANDLE> opened_;
};

}  // namespace ftd2xx_test
