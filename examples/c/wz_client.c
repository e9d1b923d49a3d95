/* A C client of the installed wz library, built with
 *   cc wz_client.c $(pkg-config --cflags --libs wz_api)
 * It lists the analyzers on the bus and prints the library's version. */
#include <stdio.h>

#include "wz_api.h"

int main(void) {
  int32_t serials[8];
  int32_t types[8];
  int32_t count = 8;
  wzStatus status = wzGetSerialNumberList2(serials, types, &count);
  if (status != wzNoError) count = 0;
  printf("wz_api %s: %d unit(s); %s\n", wzGetAPIVersion(), (int)count, wzGetErrorString(status));
  for (int i = 0; i < count; ++i) {
    printf("  serial %d, type %d\n", (int)serials[i], (int)types[i]);
  }
  return 0;
}
