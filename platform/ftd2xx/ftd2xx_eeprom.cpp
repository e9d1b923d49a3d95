// The user area of a bridge's configuration EEPROM.

#include <ftdi.h>

#include <algorithm>
#include <cstring>

#include "platform/ftd2xx/ftd2xx.h"
#include "platform/ftd2xx/open_channels.h"

namespace ftd2xx {
namespace {

// Largest configuration EEPROM of the bridges we list (93C66).
constexpr int kLargestEeprom = 512;

// The configuration EEPROM keeps a (pointer, length) byte pair per string
// descriptor at 0x0E (manufacturer), 0x10 (product) and 0x12 (serial); the
// pointer's top bits are flags, so it is taken modulo the EEPROM size. The
// user area runs from the end of the last string to the checksum word.
struct UserArea {
  int begin = 0;
  int end = 0;
};

UserArea FindUserArea(const std::uint8_t* eeprom, int size) {
  int stringsEnd = 0x18;  // the configuration words end here
  for (int field = 0x0E; field <= 0x12; field += 2) {
    const int length = eeprom[field + 1];
    if (length == 0) continue;
    stringsEnd = std::max(stringsEnd, (eeprom[field] & (size - 1)) + length);
  }
  return {stringsEnd, size - 2};
}

}  // namespace
}  // namespace ftd2xx

using namespace ftd2xx;

FT_STATUS FT_EE_UARead(FT_HANDLE handle, UCHAR* buffer, DWORD size, DWORD* got) noexcept {
  if (buffer == nullptr || got == nullptr) return FT_INVALID_PARAMETER;
  *got = 0;
  const std::shared_ptr<OpenChannel> channel = FindOpenChannel(handle);
  if (!channel) return FT_INVALID_HANDLE;
  std::lock_guard<std::mutex> lock(channel->mutex);
  if (channel->context == nullptr) return FT_INVALID_HANDLE;

  int eepromSize = 0;
  std::uint8_t eeprom[kLargestEeprom];
  if (ftdi_read_eeprom(channel->context) < 0 ||
      ftdi_get_eeprom_value(channel->context, CHIP_SIZE, &eepromSize) < 0 ||
      eepromSize < 0x20 || eepromSize > kLargestEeprom || (eepromSize & (eepromSize - 1)) != 0 ||
      ftdi_get_eeprom_buf(channel->context, eeprom, eepromSize) < 0) {
    return FT_EEPROM_READ_FAILED;
  }
  const UserArea area = FindUserArea(eeprom, eepromSize);
  if (area.end <= area.begin) return FT_OK;
  const auto n = std::min<DWORD>(size, static_cast<DWORD>(area.end - area.begin));
  std::memcpy(buffer, eeprom + area.begin, n);
  *got = n;
  return FT_OK;
}
