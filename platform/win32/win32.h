#pragma once

// The Win32 calls that the jd library makes on a COM port, implemented over
// POSIX terminals (this machine has no Win32). Only what we call is declared,
// and only the form the jd library uses is supported: any other argument
// combination fails as an unsupported request would.
//
// Port naming: "\\.\COM<n>" (n a decimal number from 1 on) is the serial device
// that the per-user COM port folder maps it to, as programs written for COM
// ports are run on Linux: the folder "dosdevices" in the per-user data folder
// (platform/data_folder/data_folder.h: "<home>/.vantrel/dosdevices/") holds an
// entry per mapped port, named "com<n>" in lower case (n without leading
// zeros), normally a symbolic link to the device, e.g. com3 -> /dev/ttyUSB0.
// A port without an entry is "/dev/ttyS<n-1>", so COM1 is /dev/ttyS0, the
// numbering Linux gives the PC's serial ports. An entry that leads nowhere is
// not replaced by that default: its open fails as a missing device's does.
// The folder is read at every open; nothing is cached but the data folder's
// own path (which the first look creates when it is missing).
//
// Line settings: an opened port is raw (no echo, no CR/LF translation, no
// canonical line buffering, no signal characters, no software or hardware flow
// control), 8 data bits, no parity, 1 stop bit. Its speed is left as the port
// has it: the device's rate is not ours to choose.
//
// Exclusive use: an opened port is taken for this handle alone, in two ways.
// An flock() lock refuses every other open that also locks (this layer's, in
// this process or another). The terminal's exclusive mode (TIOCEXCL) refuses
// every other open() of the device, locking or not, with EBUSY: a terminal
// program, a modem prober or a second copy of a client that opens the port
// behind our back would otherwise share the line, sending its own bytes into
// our exchanges and reading the device's replies out of them. The system lets
// privileged programs (CAP_SYS_ADMIN) past the exclusive mode; CloseHandle
// ends it, so that the next open, ours or another program's, succeeds.
//
// Time-outs: every ReadFile or WriteFile call returns at the latest
// kComPortTransferTimeoutMs (one second) after it started, reporting success
// with the bytes moved so far, as a COM port with total time-outs does. A
// device that stops answering therefore shows as a short transfer, never as a
// caller blocked for ever.
//
// Threading: calls on different handles may run concurrently; calls on one
// handle must not overlap.

#include <cstdint>

// The longest a single ReadFile or WriteFile call takes (see Time-outs above).
inline constexpr std::uint32_t kComPortTransferTimeoutMs = 1000;

extern "C" {

typedef int BOOL;               // nonzero: success
typedef std::uint32_t DWORD;
typedef void* HANDLE;

// Only ever passed as null.
typedef struct SECURITY_ATTRIBUTES SECURITY_ATTRIBUTES;
typedef struct OVERLAPPED OVERLAPPED;

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define OPEN_EXISTING 3u
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1)))
#define PURGE_RXCLEAR 0x0008u

// Why CreateFileA failed (GetLastError).
#define ERROR_FILE_NOT_FOUND 2u      // no device at the port's path (or no such COM port name)
#define ERROR_ACCESS_DENIED 5u       // the device exists but this user may not open it
#define ERROR_NOT_ENOUGH_MEMORY 8u
#define ERROR_GEN_FAILURE 31u        // the device could not be opened or set up as a terminal
#define ERROR_SHARING_VIOLATION 32u  // the port is open on another handle
#define ERROR_INVALID_PARAMETER 87u  // an argument combination the layer does not support

// Opens COM port fileName ("\\.\COM<n>") for reading and writing, without
// sharing: while the handle is open, a second open of the same port fails
// (see "Exclusive use" above). Any pending input of the port is discarded.
// Supported arguments: desiredAccess GENERIC_READ | GENERIC_WRITE, shareMode
// 0, securityAttributes null, creationDisposition OPEN_EXISTING,
// flagsAndAttributes 0, templateFile null. Returns INVALID_HANDLE_VALUE when
// the name is not a COM port name, the arguments are not supported, the device
// is missing, may not be opened, is not a terminal or is in use; GetLastError()
// then tells which.
HANDLE CreateFileA(const char* fileName, DWORD desiredAccess, DWORD shareMode,
                   SECURITY_ATTRIBUTES* securityAttributes, DWORD creationDisposition,
                   DWORD flagsAndAttributes, HANDLE templateFile) noexcept;

// The cause (an ERROR_ code above) of the calling thread's latest failed
// CreateFileA; 0 before any. Only CreateFileA sets it.
DWORD GetLastError() noexcept;

// The serial device that COM port deviceName ("COM<n>", n as in CreateFileA)
// leads to, by the naming rule above, for a user to read: where the port's
// entry links to (its final target when that exists, otherwise the target as
// the link names it), else the entry, else /dev/ttyS<n-1>. Stores it into
// targetPath as a list of one NUL-terminated name ended by a second NUL, and
// returns the characters stored, both NULs included. Returns 0 (storing
// nothing) when deviceName is no COM port name or the list does not fit into
// maxChars characters.
DWORD QueryDosDeviceA(const char* deviceName, char* targetPath, DWORD maxChars) noexcept;

// The serial device that handle file from CreateFileA opened, named as
// QueryDosDeviceA names it when the port was opened; flags must be 0. Stores
// it NUL-terminated into filePath and returns its length without the NUL; when
// it does not fit into maxChars characters, stores nothing and returns the
// characters it needs, NUL included. Returns 0 when the handle is not one from
// CreateFileA or flags is not 0. A handle whose CloseHandle failed still has
// its name.
DWORD GetFinalPathNameByHandleA(HANDLE file, char* filePath, DWORD maxChars, DWORD flags) noexcept;

// Reads bytesToRead bytes into buffer, waiting for them at most one second in
// all. *bytesRead is the number read: fewer than asked means the time-out
// passed. Returns 0 (with *bytesRead the bytes read before the fault) when the
// handle is not an open port, overlapped is not null, or the device hung up or
// failed.
BOOL ReadFile(HANDLE file, void* buffer, DWORD bytesToRead, DWORD* bytesRead,
              OVERLAPPED* overlapped) noexcept;

// Writes bytesToWrite bytes from buffer, as ReadFile reads them: at most one
// second in all, *bytesWritten the number written, 0 on a fault.
BOOL WriteFile(HANDLE file, const void* buffer, DWORD bytesToWrite, DWORD* bytesWritten,
               OVERLAPPED* overlapped) noexcept;

// With flags PURGE_RXCLEAR (the only flag supported), discards every byte the
// port has received and nobody has read yet. Returns 0 when the handle is not
// an open port, flags is anything else, or the device failed.
BOOL PurgeComm(HANDLE file, DWORD flags) noexcept;

// Ends the handle's exclusive use of the port and closes it. Returns 0 for
// null, INVALID_HANDLE_VALUE, or when closing the device reports a fault; the
// handle then stays valid (every read and write on it fails) and a second
// CloseHandle releases it.
BOOL CloseHandle(HANDLE object) noexcept;

// Suspends the calling thread for milliseconds ms (tests may replace the wait
// through the hook of win32_test_hooks.h).
void Sleep(DWORD milliseconds) noexcept;

}  // extern "C"
