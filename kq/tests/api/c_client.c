/* The public header as a C client sees it. */

#include <stddef.h>

#include "kq/core/kq_api.h"

/* Built as C, these functions report the header's type sizes, a field offset and an error text,
   for comparison with what C++ code sees. */
const char* KqCClientErrorText(int status) { return kqGetErrorString((kqStatus)status); }

int KqCClientStatusSize(void) { return (int)sizeof(kqStatus); }

int KqCClientIQPacketSize(void) { return (int)sizeof(kqIQPacket); }

int KqCClientSelfTestPowerOffset(void) { return (int)offsetof(kqSelfTestResults, highBandPower); }

int KqCClientSelfTestFlags(void) {
  kqSelfTestResults results = {0};
  return results.highBandPass + results.preampPass;
}
