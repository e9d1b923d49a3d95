/* A C client of the public header: it must compile as C and call through. */
#include "wz/core/wz_api.h"

const char* WzCClientErrorText(int status) { return wzGetErrorString((wzStatus)status); }

int WzCClientStatusSize(void) { return (int)sizeof(wzStatus); }
