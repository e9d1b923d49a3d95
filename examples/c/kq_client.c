/* A C client of the installed kq library, built with
 *   cc kq_client.c $(pkg-config --cflags --libs kq_api)
 * It lists the analyzers on the bus and prints the library's version. */
#include <stdio.h>

#include "kq_api.h"

int main(void) {
  int serials[8];
  int count = 0;
  kqStatus status = kqGetSerialNumberList(serials, &count);
  if (status != kqNoError) count = 0;
  printf("kq_api %s: %d unit(s); %s\n", kqGetAPIVersion(), count, kqGetErrorString(status));
  for (int i = 0; i < count; ++i) printf("  serial %08d\n", serials[i]);
  return 0;
}
