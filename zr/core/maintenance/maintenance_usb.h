#pragma once

// The maintenance session of the USB models (ZR80A, ZR80B, ZR90B) behind the
// zrConfigUSB exports: one unit at a time, always under handle 0, opened in
// whichever program it runs, over a DeviceInterfaceUSB with 2048-byte command
// packets. The boot program version read at open is the mode of every erase
// (version 1 cannot be polled and gets a fixed 2 s wait).
//
// Threading: the session is process-wide; opening and closing it take one
// mutex, and the transport stays valid until the session is closed. Calls on
// the session must not overlap its close.

#include <cstdint>

#include "instrument/flash/flash_image_writer.h"
#include "zr/core/zr_api.h"

namespace zr {

class DeviceInterface;

// Opens the unit with `serial` for maintenance. 1 when a session is open, or
// the unit is open in this process already (for measurement); 2 when it is not
// attached or cannot be taken (its interface claimed elsewhere); 6 when its
// boot program version cannot be read. On every failure the unit's handle is
// closed and no session is left.
ZrInitStatus OpenUsbMaintenance(int serial);

// The open session's transport, or null.
DeviceInterface* UsbMaintenanceUnit();
// Its boot program version, the mode of its erases.
uint32_t UsbMaintenanceBootVersion();

// Restarts the unit into its boot program (the preset request), waits 3000 ms
// for it to leave the bus and ends the session.
void CloseUsbMaintenance();

// A transport's flash page operations as the image writer needs them; pages
// above 65535 do not exist (-5).
class TransportFlashAccess final : public instrument::FlashPageAccess {
 public:
  explicit TransportFlashAccess(DeviceInterface& transport) : transport_(transport) {}
  int WritePage(uint32_t page, const uint8_t* data) override;
  int ReadBlock(uint32_t page, uint8_t* dst) override;

 private:
  DeviceInterface& transport_;
};

}  // namespace zr
