#pragma once

#include "instrument/transport/install_paths.h"

// Telling a unit that is attached but may not be opened from one that is not
// there. Linux gives USB devices to root alone unless a udev rule says
// otherwise; without the rules the libraries' opens find nothing they may
// open and end with their "not found" status. The status stays (callers rely
// on it); its text names the cause and what to do.
//
// The bus walks (usb_bus.h) and the FTDI layer (platform/ftd2xx) note what
// they met; each library's status text function asks DeviceNotFoundText.
// Process-wide and thread-safe: the text follows the latest walk or listing
// of any thread.

// What cures it, with the installed rules and README named, so that the text
// helps a user who has no source tree.
#define VANTREL_UDEV_RULES_HELP                                                                          \
  "the udev rules " VANTREL_INSTALLED_UDEV_RULES " give the user access: as root,"                       \
  VANTREL_UDEV_RULES_COPY_STEP " run \"udevadm control --reload && udevadm trigger\" and plug the unit " \
  "in again (a user not logged in at the machine itself must also be in the group plugdev: "             \
  "\"usermod -aG plugdev USER\", then log in again); " VANTREL_INSTALLED_README                          \
  ", section \"Permissions\", says more"

// The text of a "not found" status after a walk met a unit of ours that this
// user may not open.
inline constexpr char kUnitAccessDeniedText[] =
    "Device not found: a unit is attached but this user may not open it (permission denied); "
    VANTREL_UDEV_RULES_HELP;

// The same for the FTDI bridges behind the kq analyzers: the bridge's USB
// identity is FTDI's, so it may be another FTDI device.
inline constexpr char kBridgeAccessDeniedText[] =
    "Device not found: an FTDI USB bridge is attached that this user may not open (permission denied); "
    "if it is the analyzer, " VANTREL_UDEV_RULES_HELP;

// Whether the latest walk over the USB bus met a device with the maker's
// vendor ID that libusb refused to open for lack of permission.
bool LatestUsbWalkMetDeniedUnit();

// The text of a library's "not found" status: `plainText`, or
// kUnitAccessDeniedText when the latest walk met a unit this user may not
// open.
const char* DeviceNotFoundText(const char* plainText);
