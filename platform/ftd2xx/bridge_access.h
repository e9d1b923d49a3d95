#pragma once

// Not D2XX calls. D2XX has no status for a bridge this user may not open
// (Linux gives USB devices to root alone unless a udev rule says otherwise):
// the list shows it without texts and FT_Open gives FT_DEVICE_NOT_OPENED, so
// a library's open ends as if no unit were attached. Nor has it one for a
// channel that another program holds: FT_Open gives FT_DEVICE_NOT_OPENED as
// for any failed open. What this layer can tell, for the libraries' status
// texts: libftdi reports a refused libusb_open as any other failed open, and
// libusb leaves errno at EACCES from the device node's open; libftdi reports
// an interface it cannot claim with a code of its own.
//
// Both answers belong to the calling thread, as errno: a library asks on the
// thread that listed and opened, undisturbed by other threads.

// Whether the calling thread's latest listing of the bridges
// (FT_CreateDeviceInfoList, or the one FT_Open and FT_OpenEx make), or an
// open since, met an FTDI bridge that this user may not open.
bool Ftd2xxMetBridgeWithoutAccess();

// Whether the calling thread's latest FT_Open or FT_OpenEx, since its latest
// listing, failed because another program holds the channel.
bool Ftd2xxLatestOpenFoundChannelInUse();
