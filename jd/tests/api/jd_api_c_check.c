/* Compiled as C: the public header must serve C clients as it stands. */
#include "jd/core/jd_api.h"

_Static_assert(sizeof(JD20CalData) == 76, "the record is its 76-byte file image");

/* Called from the C++ test so that the C object is linked, not only compiled. */
int JdHeaderSeenFromC(void) {
  JD20CalData record = {0};
  const bool calibrated = record.marker == 1;
  const JdStatus status = calibrated ? jdNoError : jdNotCalibratedErr;
  return (int)status;
}
