#pragma once

// The boot loader of the YQ70's USB chip, where a unit whose flash holds no
// boot program waits: it shows the chip's own identity (no strings, no
// serial number) and takes a program into the chip's RAM over one vendor
// request, OUT 0x40 / 0xA0 with the RAM address in wValue (low 16 bits) and
// wIndex (high 16 bits): with 1 to kLoaderMaxBytes of data it stores them
// there; without data it starts the program at that address. Any other
// request stalls. Written from the chip's loader protocol, not from the
// library's loader.
//
// Not thread-safe: the unit calls it under its own mutex.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "sim/usb/device_model.h"

namespace sim::yq {

inline constexpr std::uint16_t kChipLoaderVendorId = 0x04B4;
inline constexpr std::uint16_t kChipLoaderProductId = 0x00F3;
inline constexpr std::uint8_t kLoaderRequest = 0xA0;
inline constexpr std::size_t kLoaderMaxBytes = 4096;

struct LoaderFaults {
  // Every RAM write stalls.
  bool refusesWrites = false;
  // The started program never comes back on the bus.
  bool vanishesOnStart = false;
};

class ChipLoader {
 public:
  enum class Outcome {
    kStored,   // data went to RAM
    kStarted,  // the program starts at StartedAt()
    kStalled,  // not a loader request, or refused
  };

  void SetFaults(const LoaderFaults& faults) { faults_ = faults; }
  const LoaderFaults& Faults() const { return faults_; }

  Outcome Control(const usb::ControlSetup& setup, std::span<const std::uint8_t> data);

  // `count` bytes of RAM from `address` on, as loaded (0 where nothing was).
  std::vector<std::uint8_t> Ram(std::uint32_t address, std::size_t count) const;
  // RAM writes taken.
  int Writes() const { return writes_; }
  std::optional<std::uint32_t> StartedAt() const { return startedAt_; }

 private:
  LoaderFaults faults_;
  std::map<std::uint32_t, std::uint8_t> ram_;
  int writes_ = 0;
  std::optional<std::uint32_t> startedAt_;
};

}  // namespace sim::yq
