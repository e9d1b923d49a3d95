/* A C client of the installed yq library, built with
 *   cc yq_client.c $(pkg-config --cflags --libs yq_api)
 * It lists the YQ70 units on the bus and prints the library's version. */
#include <stdio.h>

#include "yq_api.h"

int main(void) {
  int serials[9];
  int count = 9;
  YqStatus status = yqGetDeviceList(serials, &count);
  if (status != yqNoError) count = 0;
  printf("yq_api %s: %d unit(s); %s\n", yqGetAPIVersion(), count, yqGetErrorString(status));
  for (int i = 0; i < count; ++i) printf("  serial %d\n", serials[i]);
  return 0;
}
