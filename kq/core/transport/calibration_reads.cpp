// The two reads of the unit's calibration: its 4096-byte EEPROM, 4 bytes a
// command on the command channel, and the flash dump on the data channel.
// Neither reports success unless every byte came.

#include <algorithm>
#include <cstring>
#include <vector>

#include "kq/core/transport/device_interface.h"
#include "instrument/base/system_time.h"

namespace kq {
namespace {

constexpr int kWordBytes = 4;
constexpr int kWords = DeviceInterface::kEepromBytes / kWordBytes;
// Fill patterns of the two passes: a word the unit did not answer differs
// between them and is read once more.
constexpr std::uint8_t kFirstPassFill = 0x7F;
constexpr std::uint8_t kSecondPassFill = 0x80;
constexpr int kRereadSettleMs = 10;

// The flash dump: 'E', the flash-read guard, 0x03 and the page count. The
// reply is a 4-byte word, then the pages.
constexpr int kFlashPageBytes = 4096;
constexpr int kFlashPrefixBytes = 4;
constexpr int kKQ10FlashPages = 114;
constexpr int kKQ30FlashPages = 141;
constexpr int kFlashReadBytes = 4096;

}  // namespace

int DeviceInterface::ReadEepromWord(int address, std::uint8_t* dst, int settleMs) {
  commandBuffer_[0] = 'E';
  commandBuffer_[1] = 0xFF;
  commandBuffer_[2] = 0x01;
  commandBuffer_[3] = static_cast<std::uint8_t>(address & 0xFF);
  commandBuffer_[4] = static_cast<std::uint8_t>(address >> 8);
  SendSLIP(5);
  instrument::SystemSleep(settleMs);
  return GetSerialData(dst, kWordBytes);
}

bool DeviceInterface::ReadEepromPass(std::uint8_t* image, bool* complete) {
  // One word without an answer is read again later; two in a row mean the
  // unit has stopped answering, and every further word would only cost
  // another reply time-out.
  int silentInARow = 0;
  for (int word = 0; word < kWords; ++word) {
    const int got = ReadEepromWord(word * kWordBytes, image + word * kWordBytes, 0);
    complete[word] = got == kWordBytes;
    silentInARow = got == 0 ? silentInARow + 1 : 0;
    if (silentInARow == 2) return false;
  }
  return true;
}

bool DeviceInterface::ReadQvxFile(std::uint8_t* dst) {
  std::uint8_t first[kEepromBytes];
  bool firstComplete[kWords];
  bool secondComplete[kWords];
  std::memset(first, kFirstPassFill, sizeof first);
  if (!ReadEepromPass(first, firstComplete)) return false;
  std::memset(dst, kSecondPassFill, kEepromBytes);
  if (!ReadEepromPass(dst, secondComplete)) return false;
  for (int word = 0; word < kWords; ++word) {
    const int at = word * kWordBytes;
    if (secondComplete[word] && std::memcmp(first + at, dst + at, kWordBytes) == 0) continue;
    // The third reading stands; it must be whole.
    if (ReadEepromWord(at, dst + at, kRereadSettleMs) != kWordBytes) return false;
  }
  return true;
}

bool DeviceInterface::ReadBinFile(std::uint8_t* eeprom, std::uint8_t* block, bool kq30) {
  const int pages = kq30 ? kKQ30FlashPages : kKQ10FlashPages;
  const int expected = kFlashPrefixBytes + pages * kFlashPageBytes;
  std::vector<std::uint8_t> dump(static_cast<std::size_t>(expected));
  commandBuffer_[0] = 'E';
  commandBuffer_[1] = kFlashReadGuard[0];
  commandBuffer_[2] = kFlashReadGuard[1];
  commandBuffer_[3] = kFlashDumpCommand;
  commandBuffer_[4] = static_cast<std::uint8_t>(pages);
  // The dump starts at once; a pause would only let the unit's buffer fill.
  SendSLIP(5, commandHandle_, true);
  int received = 0;
  while (received < expected) {
    const int want = std::min(kFlashReadBytes, expected - received);
    DWORD got = 0;
    FT_Read(dataHandle_, dump.data() + received, static_cast<DWORD>(want), &got);
    if (got == 0) break;
    received += static_cast<int>(got);
  }
  if (received != expected) return false;
  const std::uint8_t* pagesStart = dump.data() + kFlashPrefixBytes;
  if (kq30) {
    std::memcpy(block, pagesStart, kKQ30BlockBytes);
  } else {
    std::memcpy(eeprom, pagesStart, kEepromBytes);
    std::memcpy(block, pagesStart + kEepromBytes, kKQ10BlockBytes);
  }
  return true;
}

}  // namespace kq
