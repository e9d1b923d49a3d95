// CreateFileA, ReadFile, WriteFile, PurgeComm, CloseHandle and the names of
// COM ports (QueryDosDeviceA, GetFinalPathNameByHandleA), over a POSIX
// terminal device opened non-blocking and waited on with poll().

#include "platform/win32/com_port_path.h"
#include "platform/win32/win32.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <new>
#include <string>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

// The longest a single ReadFile or WriteFile call may take. Replies of the
// devices we drive are a few bytes, sent within milliseconds of the request;
// one second leaves room for a slow firmware or a busy USB adapter while
// bounding how long a silent device holds its caller.
constexpr std::chrono::milliseconds kTransferTimeout{kComPortTransferTimeoutMs};

struct ComPort {
  int fd;  // -1 once closed; the object then lives until CloseHandle succeeds
  std::string deviceName;  // as DeviceNameForUser named it at the open
};

ComPort* OpenPortOf(HANDLE handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
    return nullptr;
  }
  return static_cast<ComPort*>(handle);
}

// Raw 8N1 without flow control. The terminal defaults (echo, canonical line
// buffering, CR to NL on input, NL to CRNL on output, ^C and ^S handling)
// would echo requests back, hold binary replies until a newline and rewrite
// bytes 0x0D, 0x0A, 0x03, 0x11 and 0x13 wherever they occur in a value.
// VMIN = VTIME = 0 leaves all waiting to poll(), where the time-out is ours.
bool MakeRaw(int fd) {
  termios settings{};
  if (tcgetattr(fd, &settings) != 0) {
    return false;
  }
  cfmakeraw(&settings);
  settings.c_cflag |= CLOCAL | CREAD;
  settings.c_cflag &= ~(CSTOPB | CRTSCTS);
  settings.c_cc[VMIN] = 0;
  settings.c_cc[VTIME] = 0;
  return tcsetattr(fd, TCSANOW, &settings) == 0 && tcflush(fd, TCIOFLUSH) == 0;
}

enum class Readiness { kReady, kTimedOut, kFailed };

Readiness WaitUntilReady(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    const auto remaining =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (remaining <= 0) {
      return Readiness::kTimedOut;
    }
    pollfd watched{fd, events, 0};
    const int ready = poll(&watched, 1, static_cast<int>(remaining));
    if (ready < 0 && errno != EINTR) {
      return Readiness::kFailed;
    }
    if (ready > 0) {
      // A hung-up terminal polls readable but reads nothing for ever after.
      const bool failed = (watched.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
      return failed ? Readiness::kFailed : Readiness::kReady;
    }
  }
}

// Moves count bytes with transfer(fd, offset, bytesLeft) until done or the
// time-out; the shared loop of ReadFile and WriteFile.
template <typename Transfer>
BOOL MoveBytes(HANDLE handle, DWORD count, DWORD* moved, short events, Transfer transfer) {
  ComPort* port = OpenPortOf(handle);
  if (port == nullptr || port->fd < 0 || moved == nullptr) {
    return 0;
  }
  *moved = 0;
  const Clock::time_point deadline = Clock::now() + kTransferTimeout;
  while (*moved < count) {
    const ssize_t n = transfer(port->fd, *moved, count - *moved);
    if (n > 0) {
      *moved += static_cast<DWORD>(n);
      continue;
    }
    // A raw terminal with VMIN = 0 reads 0 bytes when none are waiting, and a
    // non-blocking one fails with EAGAIN; either way, wait for more.
    if (n < 0 && errno != EAGAIN && errno != EINTR) {
      return 0;
    }
    switch (WaitUntilReady(port->fd, events, deadline)) {
      case Readiness::kReady:
        break;
      case Readiness::kTimedOut:
        return 1;
      case Readiness::kFailed:
        return 0;
    }
  }
  return 1;
}

// Per thread, as Win32 keeps it.
thread_local DWORD tLastError = 0;

HANDLE FailedOpen(DWORD error) {
  tLastError = error;
  return INVALID_HANDLE_VALUE;
}

HANDLE FailedOpen(int fd, DWORD error) {
  close(fd);
  return FailedOpen(error);
}

// A port that exists but may not be opened (not in the device's group) is
// told apart from one that is not there: the cure differs.
DWORD ErrorOfOpen(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENXIO:
    case ENODEV:
      return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
      return ERROR_ACCESS_DENIED;
    case EBUSY:
      return ERROR_SHARING_VIOLATION;
    default:
      return ERROR_GEN_FAILURE;
  }
}

HANDLE OpenComPortDevice(const std::string& path, std::string deviceName) {
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    return FailedOpen(ErrorOfOpen(errno));
  }
  if (isatty(fd) == 0) {
    return FailedOpen(fd, ERROR_GEN_FAILURE);
  }
  // flock() locks belong to the open file description, so a second open of
  // the same device in this process conflicts as well as one in another.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    return FailedOpen(fd, errno == EWOULDBLOCK ? ERROR_SHARING_VIOLATION : ERROR_GEN_FAILURE);
  }
  if (!MakeRaw(fd)) {
    return FailedOpen(fd, ERROR_GEN_FAILURE);
  }
  auto* port = new (std::nothrow) ComPort{fd, std::move(deviceName)};
  if (port == nullptr) {
    return FailedOpen(fd, ERROR_NOT_ENOUGH_MEMORY);
  }
  // The lock keeps out only programs that lock too; the exclusive mode keeps
  // out every later open() (win32.h, "Exclusive use"). Taken last: a failed
  // open must not leave the device exclusive, refusing every open after it.
  if (ioctl(fd, TIOCEXCL) != 0) {
    delete port;
    return FailedOpen(fd, ERROR_GEN_FAILURE);
  }
  return port;
}

}  // namespace

HANDLE CreateFileA(const char* fileName, DWORD desiredAccess, DWORD shareMode,
                   SECURITY_ATTRIBUTES* securityAttributes, DWORD creationDisposition,
                   DWORD flagsAndAttributes, HANDLE templateFile) noexcept {
  if (fileName == nullptr || desiredAccess != (GENERIC_READ | GENERIC_WRITE) || shareMode != 0 ||
      securityAttributes != nullptr || creationDisposition != OPEN_EXISTING ||
      flagsAndAttributes != 0 || templateFile != nullptr) {
    return FailedOpen(ERROR_INVALID_PARAMETER);
  }
  const std::optional<int> comPort = win32_layer::ParseComPortName(fileName);
  if (!comPort) {
    return FailedOpen(ERROR_FILE_NOT_FOUND);
  }
  try {
    const std::string path = win32_layer::ComPortDevicePath(*comPort);
    return OpenComPortDevice(path, win32_layer::DeviceNameForUser(path));
  } catch (const std::bad_alloc&) {
    return FailedOpen(ERROR_NOT_ENOUGH_MEMORY);
  }
}

DWORD GetLastError() noexcept { return tLastError; }

DWORD QueryDosDeviceA(const char* deviceName, char* targetPath, DWORD maxChars) noexcept {
  const std::optional<int> comPort =
      deviceName != nullptr ? win32_layer::ParseDosDeviceName(deviceName) : std::nullopt;
  if (!comPort || targetPath == nullptr) {
    return 0;
  }
  try {
    const std::string name =
        win32_layer::DeviceNameForUser(win32_layer::ComPortDevicePath(*comPort));
    const std::size_t stored = name.size() + 2;  // the name, its NUL, the list's NUL
    if (stored > maxChars) {
      return 0;
    }
    std::memcpy(targetPath, name.c_str(), name.size() + 1);
    targetPath[name.size() + 1] = '\0';
    return static_cast<DWORD>(stored);
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

DWORD GetFinalPathNameByHandleA(HANDLE file, char* filePath, DWORD maxChars, DWORD flags) noexcept {
  const ComPort* port = OpenPortOf(file);
  if (port == nullptr || flags != 0) {
    return 0;
  }
  const std::string& name = port->deviceName;
  if (filePath == nullptr || name.size() >= maxChars) {
    return static_cast<DWORD>(name.size() + 1);
  }
  std::memcpy(filePath, name.c_str(), name.size() + 1);
  return static_cast<DWORD>(name.size());
}

BOOL ReadFile(HANDLE file, void* buffer, DWORD bytesToRead, DWORD* bytesRead,
              OVERLAPPED* overlapped) noexcept {
  if (overlapped != nullptr || (buffer == nullptr && bytesToRead != 0)) {
    return 0;
  }
  auto* bytes = static_cast<unsigned char*>(buffer);
  return MoveBytes(file, bytesToRead, bytesRead, POLLIN, [bytes](int fd, DWORD offset, DWORD left) {
    return read(fd, bytes + offset, left);
  });
}

BOOL WriteFile(HANDLE file, const void* buffer, DWORD bytesToWrite, DWORD* bytesWritten,
               OVERLAPPED* overlapped) noexcept {
  if (overlapped != nullptr || (buffer == nullptr && bytesToWrite != 0)) {
    return 0;
  }
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  return MoveBytes(file, bytesToWrite, bytesWritten, POLLOUT,
                   [bytes](int fd, DWORD offset, DWORD left) {
                     return write(fd, bytes + offset, left);
                   });
}

BOOL PurgeComm(HANDLE file, DWORD flags) noexcept {
  const ComPort* port = OpenPortOf(file);
  if (port == nullptr || port->fd < 0 || flags != PURGE_RXCLEAR) {
    return 0;
  }
  return tcflush(port->fd, TCIFLUSH) == 0 ? 1 : 0;
}

BOOL CloseHandle(HANDLE object) noexcept {
  ComPort* port = OpenPortOf(object);
  if (port == nullptr) {
    return 0;
  }
  // A device left in exclusive mode would refuse the next open, ours included,
  // as long as its terminal lives on (a pseudo-terminal lives while its
  // master side is open). Closing goes ahead whether or not this succeeds.
  if (port->fd >= 0) {
    ioctl(port->fd, TIOCNXCL);
  }
  // Linux releases the descriptor even when close() reports a fault, so it is
  // never closed twice; the object stays for the caller that keeps the handle
  // after a failed close, and goes with the next CloseHandle.
  if (port->fd >= 0 && close(std::exchange(port->fd, -1)) != 0) {
    return 0;
  }
  delete port;
  return 1;
}
