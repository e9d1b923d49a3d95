#pragma once

// The list of FTDI channels behind FT_CreateDeviceInfoList, made with libftdi.
// libftdi lists bridges; D2XX callers expect one entry per channel, so each
// bridge is searched by its product ID, which tells how many channels it has,
// and expanded into its channels.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ftd2xx/ftd2xx.h"

namespace ftd2xx {

constexpr int kFtdiVendorId = 0x0403;

struct ListedChannel {
  int productId = 0;
  int bridgeIndex = 0;  // among the bridges of this product ID, in libftdi's order
  int channel = 0;      // 0 = A
  DWORD type = 0;
  bool highSpeed = false;
  std::string bridgeSerial;  // the bridge's USB serial text; may be empty
  std::string serial;        // as listed: bridge serial + channel letter on multi-channel bridges
  std::string description;   // as listed: product text + " A" ... on multi-channel bridges
};

// The channels attached now. A bridge whose strings cannot be read (no
// permission, just unplugged) is listed with empty texts.
std::vector<ListedChannel> ListChannels();

// Notes a bridge that refused to open for lack of permission, and whether an
// open found its channel held by another program (bridge_access.h);
// ListChannels notes afresh what each listing met and forgets the open.
void NoteBridgeWithoutAccess();
void NoteChannelInUse(bool inUse);

// Whether the libftdi call that just failed was refused for lack of
// permission. errno must be cleared before the call.
bool RefusedForPermission();

// True when both entries name the same channel of the same bridge.
bool SameChannel(const ListedChannel& a, const ListedChannel& b);

}  // namespace ftd2xx
