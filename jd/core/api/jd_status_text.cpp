// jdGetErrorString: the text of each status. The status codes are fixed, so
// where one status has several causes that a user cures differently (a COM
// port that is missing, forbidden or in use), its text names the cause.

#include "jd/core/jd_api.h"

#include <string>

#include "instrument/install/installed_files.h"
#include "jd/core/device/device_table.h"

namespace {

// Names the user's guide where this library's install put it.
const char* PortAccessDeniedText() {
  static const std::string text =
      "COM port could not be opened: the serial device exists but this user may not open it (permission "
      "denied); add the user to the device's group, usually dialout (as root: \"usermod -aG dialout USER\"), "
      "and log in again" +
      instrument::installed::GuideSaysMore();
  return text.c_str();
}

const char* PortOpenText() {
  switch (jd::LastPortOpenError()) {
    case ERROR_FILE_NOT_FOUND:
      return "COM port could not be opened: no serial device at that port (COM port n is "
             "/dev/ttyS<n-1> unless ~/.vantrel/dosdevices/com<n> names another device)";
    case ERROR_ACCESS_DENIED:
      return PortAccessDeniedText();
    case ERROR_SHARING_VIOLATION:
      return "COM port could not be opened: it is in use (open in this or another program)";
    default:
      return "COM port could not be opened";
  }
}

}  // namespace

const char* jdGetErrorString(JdStatus status) {
  switch (status) {
    case jdNoError:
      return "No error";
    case jdPortOpenErr:
      return PortOpenText();
    case jdCommErr:
      return "Communication with the device failed: a transfer failed, was short or timed out, a "
             "reply did not match, or the port could not be closed";
    case jdNullPtrErr:
      return "A pointer argument is NULL";
    case jdInvalidPortErr:
      return "COM port number outside 0 to 255";
    case jdParameterRangeErr:
      return "Voltage outside its range, or not a finite number";
    case jdInvalidDeviceErr:
      return "Invalid device: index outside 0 to 7, device not open, or eight opens already done";
    case jdNotCalibratedErr:
      return "The device has no usable calibration";
  }
  return "Unknown status";
}
