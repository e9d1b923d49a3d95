#pragma once

// Sleeps microsecond-sized waits through the millisecond sleep that tests can
// run on a fake clock: waits are added up and slept in whole milliseconds
// once they reach one, so the total slept follows the total asked for while
// no single wait is stretched to a millisecond.

#include "instrument/base/system_time.h"

namespace kq {

class MicrosecondPacer {
 public:
  void Wait(long micros) {
    owed_ += micros;
    if (owed_ >= 1000) {
      SystemSleep(static_cast<int>(owed_ / 1000));
      owed_ %= 1000;
    }
  }

 private:
  long owed_ = 0;
};

}  // namespace kq
