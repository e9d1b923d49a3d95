#pragma once

// The host as the soak program of a USB family with calibration caches sees
// it, for the object's life: the library's fake clock from a fixed date (its
// stream times must not read 1970), its program data in a temporary folder,
// and at the end every simulated unit off the bus before the library's hooks
// are restored. Header-only: the hooks are the library's, which the soak
// program links.

#include <cstdint>

#include "instrument/base/clock_test_hooks.h"
#include "platform/data_folder/data_folder_test_hooks.h"
#include "sim/soak/temporary_folder.h"
#include "sim/usb/bus.h"

namespace soak {

class UsbSoakHost {
 public:
  UsbSoakHost() {
    instrument::UseFakeClockForTesting(kStartNanos, 1000);
    OverrideProgramDataPathForTesting(folder_.Path().string() + "/");
  }
  ~UsbSoakHost() {
    sim::usb::Bus::UnplugAll();
    OverrideProgramDataPathForTesting("");
    instrument::UseRealClockForTesting();
  }
  UsbSoakHost(const UsbSoakHost&) = delete;
  UsbSoakHost& operator=(const UsbSoakHost&) = delete;

 private:
  static constexpr std::uint64_t kStartNanos = 1'700'000'000'000'000'000ull;

  TemporaryFolder folder_;
};

}  // namespace soak
