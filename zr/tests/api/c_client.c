/* A C client of the public header: it must compile as C and lay the public
 * records out as the library does. */
#include "zr/core/zr_api.h"

int ZrCClientRecordSizes(void) {
  return (int)(sizeof(ZrSweepSettings) + 1000 * sizeof(ZrRealTimeSettings));
}

ZrStatus ZrCClientCallsThrough(int device) {
  ZrSweepSettings settings;
  return zrGetSweepSettings(device, &settings);
}
