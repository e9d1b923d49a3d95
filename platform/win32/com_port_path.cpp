#include "platform/win32/com_port_path.h"

#include "platform/data_folder/data_folder.h"
#include "platform/win32/win32_test_hooks.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <map>
#include <mutex>

namespace win32_layer {
namespace {

// A COM port's file name is its DOS device name behind this prefix.
constexpr std::string_view kFileNamePrefix = R"(\\.\)";
constexpr std::string_view kDosDevicePrefix = "COM";
// In the data folder: the entries "com1", "com2", ... of the mapped ports.
constexpr char kComPortFolder[] = "dosdevices/com";

struct AttachedPorts {
  std::mutex mutex;
  std::map<int, std::string> paths;  // guarded by mutex
};

// Never destroyed: an open on another thread may still look a port up while
// the process exits.
AttachedPorts& Attached() {
  static AttachedPorts* const attached = new AttachedPorts;
  return *attached;
}

}  // namespace

std::optional<int> ParseComPortName(std::string_view fileName) {
  if (!fileName.starts_with(kFileNamePrefix)) {
    return std::nullopt;
  }
  return ParseDosDeviceName(fileName.substr(kFileNamePrefix.size()));
}

std::optional<int> ParseDosDeviceName(std::string_view deviceName) {
  if (!deviceName.starts_with(kDosDevicePrefix)) {
    return std::nullopt;
  }
  const std::string_view digits = deviceName.substr(kDosDevicePrefix.size());
  // from_chars accepts a leading '-'; a port number is digits only.
  if (digits.empty() || digits.front() < '0' || digits.front() > '9') {
    return std::nullopt;
  }
  int port = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
  if (error != std::errc{} || end != digits.data() + digits.size() || port < 1) {
    return std::nullopt;
  }
  return port;
}

std::string ComPortDevicePath(int comPort) {
  {
    AttachedPorts& ports = Attached();
    std::lock_guard lock(ports.mutex);
    if (const auto attached = ports.paths.find(comPort); attached != ports.paths.end()) {
      return attached->second;
    }
  }
  // No data folder (a user without a home) leaves every port at its default.
  if (const std::string dataFolder = GetProgramDataPath(); !dataFolder.empty()) {
    const std::string entry = dataFolder + kComPortFolder + std::to_string(comPort);
    // lstat, not stat: a link whose device is unplugged is still the user's
    // choice of device, and must not let the port fall back to another one.
    struct stat info {};
    if (lstat(entry.c_str(), &info) == 0) {
      return entry;
    }
  }
  return "/dev/ttyS" + std::to_string(comPort - 1);
}

std::string DeviceNameForUser(const std::string& devicePath) {
  if (char* resolved = realpath(devicePath.c_str(), nullptr); resolved != nullptr) {
    std::string name(resolved);
    std::free(resolved);
    return name;
  }
  std::string target(PATH_MAX, '\0');
  const ssize_t length = readlink(devicePath.c_str(), target.data(), target.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) {
    return devicePath;
  }
  target.resize(static_cast<std::size_t>(length));
  return target;
}

}  // namespace win32_layer

void AttachComPortForTesting(int comPort, const std::string& devicePath) {
  win32_layer::AttachedPorts& ports = win32_layer::Attached();
  std::lock_guard lock(ports.mutex);
  if (devicePath.empty()) {
    ports.paths.erase(comPort);
  } else {
    ports.paths[comPort] = devicePath;
  }
}
