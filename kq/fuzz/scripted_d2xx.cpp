/*
 * Plays the D2XX bridge from one global bus, so a session runs against a fixed byte script instead
 * of hardware. Attaching an analyzer resets the bus; listing and opening then give out the
 * addresses of its two channel slots as handles, and most later calls look the handle up before
 * they act. Reads on the command channel move a shared cursor through the script, while writes are
 * accepted without affecting it. An analyzer has to be attached before the session starts, since
 * an unattached bus has an empty serial and script.
 */
#include "kq/fuzz/scripted_d2xx.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/ftd2xx/bridge_access.h"
#include "platform/ftd2xx/ftd2xx.h"

namespace {

constexpr DWORD kChannels = 2;
constexpr const char* kDescriptions[kChannels] = {"Vantrel A", "Vantrel B"};
constexpr char kLetters[kChannels] = {'A', 'B'};
constexpr DWORD kCommandChannel = 1;
constexpr std::size_t kSerialCapacity = 16;
constexpr std::size_t kDescriptionCapacity = 64;

struct Channel {
  bool open = false;
};

struct Bus {
  std::string serial;
  std::span<const std::uint8_t> script;
  // Stays at or below the script's size, so the subtraction in FT_Read cannot wrap.
  std::size_t next = 0;
  Channel channels[kChannels];
};

Bus gBus;  // the fuzz targets run one input at a time, on one thread

// The channel a handle names, or null for anything this layer did not hand out.
Channel* ChannelOf(FT_HANDLE handle) {
  // Compares addresses without dereferencing the handle, so a null, foreign or closed one is
  // refused. A reopened channel gets the same address, which makes its old handle valid again.
  for (Channel& channel : gBus.channels) {
    if (handle == &channel && channel.open) return &channel;
  }
  return nullptr;
}

bool IsCommandChannel(FT_HANDLE handle) { return handle == &gBus.channels[kCommandChannel]; }

// Cuts text to capacity - 1 characters; a capacity of 0 would wrap. The caller's buffer has to
// hold the full capacity, as its real size is unknown here.
void CopyText(char* out, std::size_t capacity, const std::string& text) {
  if (out == nullptr) return;
  const std::size_t length = std::min(text.size(), capacity - 1);
  std::memcpy(out, text.data(), length);
  out[length] = '\0';
}

// The 14 characters kept at most, plus the letter, make 15; with the NUL they fill the 16 bytes,
// so the letter that tells the channels apart is not cut off.
std::string SerialOf(DWORD index) { return gBus.serial + kLetters[index]; }

}  // namespace

namespace kq_fuzz {

void AttachScriptedAnalyzer(std::string_view serial, std::span<const std::uint8_t> script) {
  // Also closes both channels and rewinds the script, so nothing carries over from the previous
  // input.
  gBus = Bus{};
  // Room for the channel letter and the NUL.
  gBus.serial.assign(serial.substr(0, kSerialCapacity - 2));
  gBus.script = script;
}

}  // namespace kq_fuzz

FT_STATUS FT_CreateDeviceInfoList(DWORD* count) noexcept {
  if (count == nullptr) return FT_INVALID_PARAMETER;
  *count = kChannels;
  return FT_OK;
}

FT_STATUS FT_GetDeviceInfoDetail(DWORD index, DWORD* flags, DWORD* type, DWORD* id, DWORD* location,
                                 char* serial, char* description, FT_HANDLE* handle) noexcept {
  if (index >= kChannels) return FT_DEVICE_NOT_FOUND;
  Channel& channel = gBus.channels[index];
  if (flags != nullptr) *flags = FT_FLAGS_HISPEED | (channel.open ? FT_FLAGS_OPENED : 0u);
  if (type != nullptr) *type = FT_DEVICE_2232H;
  if (id != nullptr) *id = 0x04036010u;
  if (location != nullptr) *location = 0;
  CopyText(serial, kSerialCapacity, SerialOf(index));
  CopyText(description, kDescriptionCapacity, kDescriptions[index]);
  if (handle != nullptr) *handle = channel.open ? &channel : nullptr;
  return FT_OK;
}

FT_STATUS FT_Open(int index, FT_HANDLE* handle) noexcept {
  if (handle == nullptr) return FT_INVALID_PARAMETER;
  // The sign is tested before the cast, which would turn -1 into a huge index.
  if (index < 0 || static_cast<DWORD>(index) >= kChannels) return FT_DEVICE_NOT_FOUND;
  Channel& channel = gBus.channels[index];
  if (channel.open) return FT_DEVICE_NOT_OPENED;
  channel.open = true;
  *handle = &channel;
  return FT_OK;
}

// The tracking-generator accessory is the only channel opened by its text:
// none is attached.
FT_STATUS FT_OpenEx(void*, DWORD, FT_HANDLE*) noexcept { return FT_DEVICE_NOT_FOUND; }

// The scripted analyzer is open to this user, and no other program holds it.
bool Ftd2xxMetBridgeWithoutAccess() { return false; }
bool Ftd2xxLatestOpenFoundChannelInUse() { return false; }

FT_STATUS FT_Close(FT_HANDLE handle) noexcept {
  Channel* channel = ChannelOf(handle);
  if (channel == nullptr) return FT_INVALID_HANDLE;
  // The script position stays, so a reopened command channel continues where it stopped.
  channel->open = false;
  return FT_OK;
}

FT_STATUS FT_GetDeviceInfo(FT_HANDLE handle, DWORD* type, DWORD* id, char* serial, char* description,
                           void*) noexcept {
  Channel* channel = ChannelOf(handle);
  if (channel == nullptr) return FT_INVALID_HANDLE;
  // ChannelOf returns a slot of this array, so the pointer difference is its index, 0 or 1.
  const auto index = static_cast<DWORD>(channel - gBus.channels);
  if (type != nullptr) *type = FT_DEVICE_2232H;
  if (id != nullptr) *id = 0x04036010u;
  CopyText(serial, kSerialCapacity, SerialOf(index));
  CopyText(description, kDescriptionCapacity, kDescriptions[index]);
  return FT_OK;
}

FT_STATUS FT_SetBaudRate(FT_HANDLE handle, DWORD) noexcept {
  return ChannelOf(handle) != nullptr ? FT_OK : FT_INVALID_HANDLE;
}

FT_STATUS FT_SetTimeouts(FT_HANDLE handle, DWORD readMs, DWORD writeMs) noexcept {
  if (ChannelOf(handle) == nullptr) return FT_INVALID_HANDLE;
  return readMs == 0 || writeMs == 0 ? FT_INVALID_PARAMETER : FT_OK;
}

FT_STATUS FT_SetLatencyTimer(FT_HANDLE handle, UCHAR ms) noexcept {
  if (ChannelOf(handle) == nullptr) return FT_INVALID_HANDLE;
  return ms == 0 ? FT_INVALID_PARAMETER : FT_OK;
}

FT_STATUS FT_Read(FT_HANDLE handle, void* buffer, DWORD count, DWORD* got) noexcept {
  if (buffer == nullptr || got == nullptr) return FT_INVALID_PARAMETER;
  *got = 0;
  if (ChannelOf(handle) == nullptr) return FT_INVALID_HANDLE;
  if (!IsCommandChannel(handle)) return FT_OK;
  // With 10 script bytes, 8 of them taken, a read of 5 moves 2; the next moves 0 and still returns
  // FT_OK.
  const std::size_t moved = std::min<std::size_t>(count, gBus.script.size() - gBus.next);
  // An empty script may have a null data pointer, which memcpy must not get even for zero bytes.
  if (moved > 0) std::memcpy(buffer, gBus.script.data() + gBus.next, moved);
  gBus.next += moved;
  *got = static_cast<DWORD>(moved);
  return FT_OK;
}

FT_STATUS FT_Write(FT_HANDLE handle, const void* buffer, DWORD count, DWORD* written) noexcept {
  if (buffer == nullptr || written == nullptr) return FT_INVALID_PARAMETER;
  *written = 0;
  // The count was zeroed first, so a refused handle reports nothing written.
  if (ChannelOf(handle) == nullptr) return FT_INVALID_HANDLE;
  *written = count;
  return FT_OK;
}

// What the bridge holds for the host: the data channel never sends; the
// command channel's replies are taken by reads alone.
FT_STATUS FT_GetQueueStatus(FT_HANDLE handle, DWORD* count) noexcept {
  if (count == nullptr) return FT_INVALID_PARAMETER;
  *count = 0;
  return ChannelOf(handle) != nullptr ? FT_OK : FT_INVALID_HANDLE;
}

FT_STATUS FT_Purge(FT_HANDLE handle, DWORD mask) noexcept {
  if (ChannelOf(handle) == nullptr) return FT_INVALID_HANDLE;
  // Bits other than the two purge flags are refused; an empty mask passes.
  return (mask & ~(FT_PURGE_RX | FT_PURGE_TX)) != 0 ? FT_INVALID_PARAMETER : FT_OK;
}

FT_STATUS FT_CyclePort(FT_HANDLE handle) noexcept {
  // The channel stays open and its handle usable after the cycle.
  return ChannelOf(handle) != nullptr ? FT_OK : FT_INVALID_HANDLE;
}

FT_STATUS FT_EE_UARead(FT_HANDLE, UCHAR*, DWORD, DWORD* got) noexcept {
  if (got != nullptr) *got = 0;
  return FT_EEPROM_READ_FAILED;
}
