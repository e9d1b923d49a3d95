/* A C client of the installed kq ARM build, built with
 *   cc kq_arm_client.c $(pkg-config --cflags --libs kq_api_arm)
 * It opens the first free analyzer, prints the library's version and
 * notice, and closes the analyzer again. */
#include <stdio.h>

#include "kq_api_arm.h"

int main(void) {
  int device = -1;
  kqStatus status = kqOpenDevice(&device);
  printf("kq_api_arm %s: %s\n", kqGetAPIVersion(), kqGetErrorString(status));
  printf("  %s\n", kqGetCopyright());
  /* An analyzer with too old a firmware is open all the same: close it. */
  if (status == kqNoError || status == kqIncompatibleFirmwareErr) {
    int serial = 0;
    kqGetSerialNumber(device, &serial);
    printf("  device %d: serial %08d\n", device, serial);
    kqCloseDevice(device);
  }
  return 0;
}
