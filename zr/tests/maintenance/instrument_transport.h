#pragma once

// A transport whose far end is the simulated run program itself, without a
// bus: each command packet runs through the instrument as it is sent, its
// blocks queue in order, and each data transfer takes the next bytes, as the
// unit hands them out. Faults on demand, by the number of the data transfer
// (from 0): one comes back half full, one has a bit flipped.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/zr/instrument.h"
#include "zr/core/transport/command_list.h"
#include "zr/core/transport/device_interface.h"

namespace zr_test {

using namespace zr;

class InstrumentTransport final : public DeviceInterface {
 public:
  InstrumentTransport() : DeviceInterface(CommandList::kPacketBytes), unit_({false, {}, {}}) {}

  ZrDeviceType GetDeviceType() const override { return zrDeviceTypeZR80B; }
  int Disconnect() override { return 0; }
  bool PresetDevice() override { return false; }

  void BeginCommandXfer(int, const uint8_t* packet) override {
    unit_.Execute(std::span(packet, CommandList::kPacketBytes), queued_);
  }
  instrument::XferResult FinishCommandXfer(int) override {
    return {false, CommandList::kPacketBytes, CommandList::kPacketBytes, nullptr};
  }
  void BeginDataXfer(int slot, int len, int) override {
    requested_[slot] = len;
    maxInFlight = std::max(maxInFlight, ++inFlight_);
  }
  instrument::XferResult FinishDataXfer(int slot) override {
    --inFlight_;
    const int number = dataTransfers++;
    const int len = requested_[slot];
    const int available = std::min<int>(len, static_cast<int>(queued_.size()));
    const int moved = number == shortTransfer ? available / 2 : available;
    buffers_[slot].assign(queued_.begin(), queued_.begin() + moved);
    queued_.erase(queued_.begin(), queued_.begin() + available);
    if (number == corruptTransfer) buffers_[slot].at(corruptByte) ^= 0x10;
    instrument::XferResult result{false, len, moved, buffers_[slot].data()};
    if (!result.Good()) MarkTransferFailed();
    return result;
  }

  int maxInFlight = 0;
  int dataTransfers = 0;
  int shortTransfer = -1;
  int corruptTransfer = -1;
  size_t corruptByte = 0;

 private:
  sim::zr::Instrument unit_;
  std::vector<uint8_t> queued_;
  int requested_[kSlotCount] = {};
  std::vector<uint8_t> buffers_[kSlotCount];
  int inFlight_ = 0;
};

}  // namespace zr_test
