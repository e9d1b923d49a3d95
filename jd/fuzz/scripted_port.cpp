/*
 * Serves the Win32 port calls from one global cursor over a byte span. OpenScriptedPort resets the
 * cursor, ReadFile moves it forward, and the other calls that take an open handle only check that
 * it is the address of that global. Opening again therefore replaces the script behind a handle
 * already given out.
 */
#include "jd/fuzz/scripted_port.h"

#include <algorithm>
#include <cstring>

namespace {

struct Script {
  std::span<const std::uint8_t> bytes;
  std::size_t next = 0;
};

Script gScript;  // the fuzz targets run one input at a time, on one thread

bool IsScriptedPort(HANDLE handle) { return handle == &gScript; }

}  // namespace

namespace jd_fuzz {

HANDLE OpenScriptedPort(std::span<const std::uint8_t> script) {
  gScript = {script, 0};
  return &gScript;
}

}  // namespace jd_fuzz

HANDLE CreateFileA(const char*, DWORD, DWORD, SECURITY_ATTRIBUTES*, DWORD, DWORD, HANDLE) noexcept {
  return INVALID_HANDLE_VALUE;
}

DWORD GetLastError() noexcept { return ERROR_FILE_NOT_FOUND; }

DWORD QueryDosDeviceA(const char*, char*, DWORD) noexcept { return 0; }

DWORD GetFinalPathNameByHandleA(HANDLE file, char* filePath, DWORD maxChars, DWORD flags) noexcept {
  constexpr char kName[] = "scripted port";
  if (!IsScriptedPort(file) || flags != 0) {
    return 0;
  }
  // The room needed counts the terminating zero: a buffer of 13 is refused with the answer 14,
  // while success answers 13, the length alone.
  if (filePath == nullptr || maxChars < sizeof kName) {
    return sizeof kName;
  }
  std::memcpy(filePath, kName, sizeof kName);
  return sizeof kName - 1;
}

BOOL ReadFile(HANDLE file, void* buffer, DWORD bytesToRead, DWORD* bytesRead,
              OVERLAPPED* overlapped) noexcept {
  if (!IsScriptedPort(file) || bytesRead == nullptr || overlapped != nullptr) {
    return 0;
  }
  // next never passes the end, so the subtraction cannot wrap. With 3 bytes left, a read of 8
  // moves 3.
  const std::size_t count = std::min<std::size_t>(bytesToRead, gScript.bytes.size() - gScript.next);
  // An empty span may hold a null pointer, which memcpy must not get even for zero bytes.
  if (count > 0) {
    std::memcpy(buffer, gScript.bytes.data() + gScript.next, count);
  }
  gScript.next += count;
  *bytesRead = static_cast<DWORD>(count);
  return 1;
}

BOOL WriteFile(HANDLE file, const void*, DWORD bytesToWrite, DWORD* bytesWritten,
               OVERLAPPED* overlapped) noexcept {
  if (!IsScriptedPort(file) || bytesWritten == nullptr || overlapped != nullptr) {
    return 0;
  }
  *bytesWritten = bytesToWrite;
  return 1;
}

BOOL PurgeComm(HANDLE file, DWORD flags) noexcept {
  return IsScriptedPort(file) && flags == PURGE_RXCLEAR ? 1 : 0;
}

BOOL CloseHandle(HANDLE object) noexcept { return IsScriptedPort(object) ? 1 : 0; }

void Sleep(DWORD) noexcept {}
