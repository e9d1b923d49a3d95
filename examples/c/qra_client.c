/* A C client of the installed qra library, built with
 *   cc qra_client.c $(pkg-config --cflags --libs qra_api)
 * It lists the generators on the bus and prints the library's version. */
#include <stdio.h>

#include "qra_api.h"

int main(void) {
  int serials[8];
  QraDeviceType types[8];
  int count = 8;
  QraStatus status = qraGetDeviceList2(serials, types, &count);
  if (status != qraNoError) count = 0;
  printf("qra_api %s: %d unit(s); %s\n", qraGetAPIVersion(), count, qraGetErrorString(status));
  for (int i = 0; i < count; ++i) {
    printf("  serial %d, %s\n", serials[i], types[i] == QRA80 ? "QRA80" : "QRA50");
  }
  return 0;
}
