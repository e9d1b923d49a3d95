#pragma once

// Not a D2XX call. D2XX has no status for a bridge this user may not open
// (Linux gives USB devices to root alone unless a udev rule says otherwise):
// the list shows it without texts and FT_Open gives FT_DEVICE_NOT_OPENED, so
// a library's open ends as if no unit were attached. What this layer can
// tell, for the libraries' status texts: libftdi reports a refused
// libusb_open as any other failed open, and libusb leaves errno at EACCES
// from the device node's open.
//
// Whether the latest listing of the bridges (FT_CreateDeviceInfoList, or the
// one FT_Open and FT_OpenEx make), or an open since, met an FTDI bridge that
// this user may not open. Process-wide and thread-safe.
bool Ftd2xxMetBridgeWithoutAccess();
