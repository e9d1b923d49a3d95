/* A C client of the installed jd library, built with
 *   cc jd_client.c $(pkg-config --cflags --libs jd_api)
 * It prints the library's version. */
#include <stdio.h>

#include "jd_api.h"

int main(void) {
  printf("jd_api %s\n", jdGetAPIVersion());
  return 0;
}
