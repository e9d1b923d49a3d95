/* Compiled as C: the public header must serve C clients as it stands. */
#include "jd/jd_api.h"

_Static_assert(sizeof(JD20CalData) == 76, "the record is its 76-byte file image");

/* Called from the C++ test so that the C object is linked, not only compiled. */
int JdHeaderSeenFromC(void) {
  JdStatus (*open)(int, int*) = jdOpenDevice;
  bool (*unused)(void) = 0;
  (void)open;
  (void)unused;
  return (int)jdNotCalibratedErr;
}
