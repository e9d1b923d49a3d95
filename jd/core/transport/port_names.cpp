#include "jd/core/transport/port_names.h"

#include <climits>
#include <string>

namespace jd {
namespace {

// Room for any path (PATH_MAX, NUL included) and the list's second NUL.
constexpr DWORD kNameCapacity = PATH_MAX + 1;

}  // namespace

std::string ComPortDeviceName(int comPort) {
  std::string name(kNameCapacity, '\0');
  const std::string dosDevice = "COM" + std::to_string(comPort);
  const DWORD stored = QueryDosDeviceA(dosDevice.c_str(), name.data(), kNameCapacity);
  // stored counts both NULs of the one-name list.
  name.resize(stored >= 2 ? stored - 2 : 0);
  return name;
}

std::string OpenPortDeviceName(HANDLE port) {
  std::string name(kNameCapacity, '\0');
  const DWORD length = GetFinalPathNameByHandleA(port, name.data(), kNameCapacity, 0);
  name.resize(length < kNameCapacity ? length : 0);
  return name;
}

}  // namespace jd
