#include "yq/core/maintenance/boot_device_finder.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "instrument/base/system_time.h"
#include "instrument/flash/flash_image.h"
#include "instrument/flash/flash_image_file.h"
#include "yq/core/transport/fx3_chip_loader.h"
#include "instrument/transport/usb_device.h"
#include "yq/core/transport/usb_discovery.h"

namespace yq {
namespace {

// A started chip leaves the bus and comes back with the program within
// about a second; it is looked for this often, this many times.
constexpr int kReturnPollMs = 100;
constexpr int kReturnPolls = 50;

std::vector<int> BootProgramSerials() {
  std::vector<int> serials;
  for (const BootState& unit : GetAllDevices()) {
    if (!unit.isRun) serials.push_back(unit.serial);
  }
  return serials;
}

// The first unit in its boot program whose serial number is not in
// `before`, opened; null when there is none yet.
libusb_device_handle* OpenNewBootUnit(const std::vector<int>& before) {
  for (const int serial : BootProgramSerials()) {
    if (std::find(before.begin(), before.end(), serial) != before.end()) continue;
    libusb_device_handle* usb = GetUSBDeviceHandleBySerial(serial);
    if (usb == nullptr) continue;
    // It may have changed program since the bus was listed.
    if (IsUSBBootDevice(usb)) return usb;
    instrument::CloseUSBDevice(usb);
  }
  return nullptr;
}

}  // namespace

libusb_device_handle* FindInitBootDevice(const char* imagePath) {
  // A unit is started only from an image it would accept.
  const std::vector<uint8_t> image = instrument::GetFileContents(imagePath, instrument::kFx3ImageBytes);
  if (image.empty() || image.size() > instrument::kFx3ImageBytes) return nullptr;
  const std::optional<instrument::Fx3BootProgram> program = instrument::ReadFx3BootProgram(image);
  if (!program) return nullptr;

  libusb_device_handle* loader = OpenFx3ChipLoader();
  if (loader == nullptr) return nullptr;
  const std::vector<int> before = BootProgramSerials();
  const bool started = LoadFx3Program(loader, *program);
  instrument::CloseUSBDevice(loader);
  if (!started) return nullptr;

  for (int poll = 0; poll < kReturnPolls; ++poll) {
    if (libusb_device_handle* usb = OpenNewBootUnit(before)) return usb;
    instrument::SystemSleep(kReturnPollMs);
  }
  return nullptr;
}

}  // namespace yq
