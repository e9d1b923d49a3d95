/*
 * Checks each control request, then either records a start address or stores the data byte by byte
 * in a sparse map, which Ram reads back.
 */
#include "sim/yq/chip_loader.h"

namespace sim::yq {
namespace {

constexpr std::uint8_t kLoaderVendorOut = 0x40;

}  // namespace

ChipLoader::Outcome ChipLoader::Control(const usb::ControlSetup& setup, std::span<const std::uint8_t> data) {
  if (setup.requestType != kLoaderVendorOut || setup.request != kLoaderRequest) return Outcome::kStalled;
  // Index 0x4000 with value 0x0100 gives address 0x40000100.
  const std::uint32_t address = static_cast<std::uint32_t>(setup.index) << 16 | setup.value;
  // Decided before the fault check, so refusesWrites does not stop a program from starting.
  if (setup.length == 0) {
    startedAt_ = address;
    return Outcome::kStarted;
  }
  // Data that differs in size from the announced length stores nothing.
  if (faults_.refusesWrites || setup.length > kLoaderMaxBytes || data.size() != setup.length) {
    return Outcome::kStalled;
  }
  for (std::size_t i = 0; i < data.size(); ++i) ram_[address + static_cast<std::uint32_t>(i)] = data[i];
  ++writes_;
  return Outcome::kStored;
}

std::vector<std::uint8_t> ChipLoader::Ram(std::uint32_t address, std::size_t count) const {
  std::vector<std::uint8_t> bytes(count, 0);
  for (std::size_t i = 0; i < count; ++i) {
    const auto found = ram_.find(address + static_cast<std::uint32_t>(i));
    if (found != ram_.end()) bytes[i] = found->second;
  }
  return bytes;
}

}  // namespace sim::yq
