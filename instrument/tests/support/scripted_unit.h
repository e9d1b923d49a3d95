#pragma once

// A bare USB device for the USB layer's own tests, with any identity: IN data
// queued by the test (or, streaming, handed to every transfer that asks), OUT
// packets and control requests recorded. Plus helpers to open it through the
// library's own walk of the bus.

#include <libusb-1.0/libusb.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "sim/usb/bus.h"
#include "sim/zr/usb_identity.h"
#include "instrument/transport/usb_bus.h"

namespace instrument_test {

inline constexpr std::uint8_t kOut = 0x01;
inline constexpr std::uint8_t kIn = 0x81;

// A zr unit's description with these identity strings and IDs.
inline sim::usb::DeviceDescription Identity(std::uint16_t productId, std::string product,
                                            std::string serial,
                                            std::uint16_t vendorId = sim::zr::kVendorId) {
  sim::usb::DeviceDescription d =
      sim::zr::Describe(sim::zr::Model::kZR80A, sim::zr::Program::kRun, 0);
  d.vendorId = vendorId;
  d.productId = productId;
  d.product = std::move(product);
  d.serial = std::move(serial);
  return d;
}

// Bytes 0, 1, 2, ... wrapping at 256, offset by `first`.
inline std::vector<std::uint8_t> Pattern(std::size_t size, std::uint8_t first = 0) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(first + i);
  return bytes;
}

class ScriptedUnit : public sim::usb::DeviceModel {
 public:
  // Accepts every control request and records its setup.
  int Control(const sim::usb::ControlSetup& setup, std::span<std::uint8_t>) override {
    std::lock_guard lock(mutex_);
    controls_.push_back(setup);
    return 0;
  }

  void BulkOut(std::uint8_t, std::span<const std::uint8_t> bytes) override {
    std::lock_guard lock(mutex_);
    outPackets_.emplace_back(bytes.begin(), bytes.end());
  }

  // A streaming unit has data for every transfer, however many.
  void BulkInPending(std::uint8_t endpoint, int length) override {
    bool streaming;
    {
      std::lock_guard lock(mutex_);
      streaming = streaming_;
    }
    if (streaming) {
      sim::usb::Bus::QueueIn(*this, endpoint, Pattern(static_cast<std::size_t>(length)));
    }
  }

  void SetStreaming(bool on) {
    std::lock_guard lock(mutex_);
    streaming_ = on;
  }
  std::vector<sim::usb::ControlSetup> Controls() const {
    std::lock_guard lock(mutex_);
    return controls_;
  }
  std::vector<std::vector<std::uint8_t>> OutPackets() const {
    std::lock_guard lock(mutex_);
    return outPackets_;
  }

 private:
  mutable std::mutex mutex_;
  bool streaming_ = false;
  std::vector<sim::usb::ControlSetup> controls_;
  std::vector<std::vector<std::uint8_t>> outPackets_;
};

inline std::shared_ptr<ScriptedUnit> PlugScripted(const sim::usb::DeviceDescription& identity) {
  auto unit = std::make_shared<ScriptedUnit>();
  sim::usb::Bus::Plug(unit, identity);
  return unit;
}

// An open handle to the first device on the bus (null when none opens).
inline libusb_device_handle* OpenFirstDevice() {
  return instrument::VisitAttachedDevices([](libusb_device_handle*) { return true; });
}

}  // namespace instrument_test
