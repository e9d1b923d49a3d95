/*
 * Hands millisecond pauses to the shared sleep utility; the signed form ignores zero and negative
 * values.
 */
#include "panel/core/sleep.h"

#include "instrument/base/system_time.h"

namespace panel {

void Sleep(unsigned int ms) {
  if (ms > 1000) {
    // 2500 ms becomes 2000, then 500.
    instrument::SystemSleep(static_cast<int>(ms / 1000) * 1000);
    ms %= 1000;
  }
  instrument::SystemSleep(static_cast<int>(ms));
}

void Sleep(int ms) {
  if (ms > 0) instrument::SystemSleep(ms);
}

}  // namespace panel
