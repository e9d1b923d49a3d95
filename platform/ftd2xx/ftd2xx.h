#pragma once

// The FTDI D2XX calls that the wz and kq libraries make on their FTDI bridges
// (the tracking-generator accessory, the kq analyzer's two channels),
// implemented over libftdi1. Only what we call is declared; the numeric values
// are those the callers were written against.
//
// Channels: each channel of a multi-channel bridge is listed and opened on its
// own, as the callers expect. Such a channel's description is the bridge's USB
// product text followed by " A", " B", ... and its serial text the bridge's
// serial followed by the channel letter; a single-channel bridge keeps both
// texts as they are.
//
// Handles: every handle passed in is looked up among the handles this process
// opened and not yet closed; anything else (null, a closed handle, a made-up
// value) gives FT_INVALID_HANDLE and touches nothing.
//
// Waits: FT_Read returns at the latest when the read time-out set by
// FT_SetTimeouts has passed (5000 ms until it is set), FT_Write when libftdi's
// write time-out passes; no call waits without bound.
//
// Threading: calls on different handles may run concurrently; calls on one
// handle are serialised (a read waiting for its time-out delays a write on the
// same handle).

#include <cstdint>

extern "C" {

typedef std::uint32_t DWORD;
typedef std::uint32_t FT_STATUS;
typedef void* FT_HANDLE;
typedef std::uint8_t UCHAR;

enum : FT_STATUS {
  FT_OK = 0,
  FT_INVALID_HANDLE = 1,
  FT_DEVICE_NOT_FOUND = 2,
  FT_DEVICE_NOT_OPENED = 3,
  FT_IO_ERROR = 4,
  FT_INSUFFICIENT_RESOURCES = 5,
  FT_INVALID_PARAMETER = 6,
  FT_INVALID_BAUD_RATE = 7,
  FT_EEPROM_READ_FAILED = 11,
  FT_NOT_SUPPORTED = 17,
  FT_OTHER_ERROR = 18,
};

// Flags of a list entry.
#define FT_FLAGS_OPENED 1u   // the channel is open (here: by this process)
#define FT_FLAGS_HISPEED 2u  // a high-speed bridge

// Bridge types of a list entry.
#define FT_DEVICE_232R 5u
#define FT_DEVICE_2232H 6u
#define FT_DEVICE_4232H 7u
#define FT_DEVICE_232H 8u
#define FT_DEVICE_X_SERIES 9u

// FT_OpenEx: what arg names.
#define FT_OPEN_BY_SERIAL_NUMBER 1u
#define FT_OPEN_BY_DESCRIPTION 2u

// FT_Purge masks.
#define FT_PURGE_RX 1u
#define FT_PURGE_TX 2u

// Lists the FTDI channels attached now and keeps the list for the index-based
// calls below until the next call. *count: the number of channels.
FT_STATUS FT_CreateDeviceInfoList(DWORD* count) noexcept;

// Entry index of the kept list (FT_CreateDeviceInfoList first). Every output
// may be null. serial receives at most 15 characters and a NUL (16 bytes),
// description at most 63 and a NUL (64 bytes); id is vendor << 16 | product;
// location is 0 (libftdi does not report it); *handle the handle when this
// process has the channel open, else null. FT_DEVICE_NOT_FOUND for an index
// outside the list.
FT_STATUS FT_GetDeviceInfoDetail(DWORD index, DWORD* flags, DWORD* type, DWORD* id,
                                 DWORD* location, char* serial, char* description,
                                 FT_HANDLE* handle) noexcept;

// Opens entry index of the kept list (a new list when none was made yet).
// The channel is claimed: a channel open in this process or claimed by
// another gives FT_DEVICE_NOT_OPENED. *handle is written only on FT_OK.
FT_STATUS FT_Open(int index, FT_HANDLE* handle) noexcept;

// Opens the channel whose serial text (FT_OPEN_BY_SERIAL_NUMBER) or
// description (FT_OPEN_BY_DESCRIPTION) equals the NUL-terminated text arg,
// from a new list. FT_DEVICE_NOT_FOUND when none matches, FT_INVALID_PARAMETER
// for another kind of arg; otherwise as FT_Open.
FT_STATUS FT_OpenEx(void* arg, DWORD flags, FT_HANDLE* handle) noexcept;

// Releases the channel; the handle is invalid afterwards.
FT_STATUS FT_Close(FT_HANDLE handle) noexcept;

// Serial text (16 bytes) and description (64 bytes) of an open channel, as
// listed when it was opened. Outputs may be null; reserved is not read.
FT_STATUS FT_GetDeviceInfo(FT_HANDLE handle, DWORD* type, DWORD* id, char* serial,
                           char* description, void* reserved) noexcept;

// FT_INVALID_BAUD_RATE when the bridge cannot make the rate.
FT_STATUS FT_SetBaudRate(FT_HANDLE handle, DWORD baud) noexcept;

// Read and write time-outs in milliseconds (0: FT_INVALID_PARAMETER; a wait
// without end is not offered).
FT_STATUS FT_SetTimeouts(FT_HANDLE handle, DWORD readMs, DWORD writeMs) noexcept;

// The bridge's latency timer, 1 .. 255 ms (else FT_INVALID_PARAMETER).
FT_STATUS FT_SetLatencyTimer(FT_HANDLE handle, UCHAR ms) noexcept;

// Reads count bytes, returning when all came or the read time-out passed:
// FT_OK with *got < count then. FT_IO_ERROR when the link failed (*got: the
// bytes read before).
FT_STATUS FT_Read(FT_HANDLE handle, void* buffer, DWORD count, DWORD* got) noexcept;

// Writes count bytes; *written the number the bridge took. FT_IO_ERROR when
// the link failed or the write time-out passed first.
FT_STATUS FT_Write(FT_HANDLE handle, const void* buffer, DWORD count, DWORD* written) noexcept;

// *count: bytes received from the bridge and not yet read.
FT_STATUS FT_GetQueueStatus(FT_HANDLE handle, DWORD* count) noexcept;

// Discards received (FT_PURGE_RX) and/or unsent (FT_PURGE_TX) bytes; any
// other bit: FT_INVALID_PARAMETER.
FT_STATUS FT_Purge(FT_HANDLE handle, DWORD mask) noexcept;

// Resets the bridge (libftdi's reset request) and drops what was received.
// The handle stays open; callers close and reopen the channel afterwards as
// they would after a port cycle.
FT_STATUS FT_CyclePort(FT_HANDLE handle) noexcept;

// Reads up to size bytes of the configuration EEPROM's user area: the bytes
// between the end of the three string descriptors and the checksum word.
// *got: the bytes copied (fewer when the area is smaller, 0 when the strings
// fill the EEPROM). FT_EEPROM_READ_FAILED when the EEPROM cannot be read.
FT_STATUS FT_EE_UARead(FT_HANDLE handle, UCHAR* buffer, DWORD size, DWORD* got) noexcept;

}  // extern "C"
