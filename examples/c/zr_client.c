/* A C client of the installed zr library, built with
 *   cc zr_client.c $(pkg-config --cflags --libs zr_api)
 * It lists the units on the bus and prints the library's version. */
#include <stdio.h>

#include "zr_api.h"

int main(void) {
  int serials[16];
  int count = 16;
  ZrStatus status = zrGetDeviceList(serials, &count);
  if (status != zrNoError) count = 0;
  printf("zr_api %s: %d unit(s); %s\n", zrGetAPIVersion(), count, zrGetErrorString(status));
  for (int i = 0; i < count; ++i) printf("  serial %d\n", serials[i]);
  return 0;
}
