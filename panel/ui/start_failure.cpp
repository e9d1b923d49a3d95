/*
 * Turns a failed start into one line for the user: either no analyzer was found, or a named
 * calibration file is missing.
 */
#include "panel/ui/start_failure.h"

#include <cstdio>

#include "panel/core/usb_interface.h"
#include "panel/core/vt_corrections.h"

namespace panel {

std::string StartFailureText(int status, int serial) {
  char text[256];
  if (status == kOpenFailed) {
    std::snprintf(text, sizeof text,
                  "kqpanel: no analyzer found on USB (or it is in use); connect it and start kqpanel again");
    return text;
  }
  // Any status other than kCalFileMissing selects the D file; serial 1234 gives D00001234.bin.
  const char* missing = status == kCalFileMissing ? "%.8d.qvx" : "D%.8d.bin";
  char name[32];
  std::snprintf(name, sizeof name, missing, serial);
  std::snprintf(text, sizeof text,
                "kqpanel: calibration file %s is missing or incomplete in the working directory; start "
                "kqpanel where the analyzer's %.8d.qvx and D%.8d.bin are",
                name, serial, serial);
  return text;
}

}  // namespace panel
