#pragma once

namespace instrument {

// The value the I/Q engines write into the entries of a caller's trigger
// buffer that hold no trigger. Process wide (each library compiles its own),
// 0.0 at load; set by zrSetIQTriggerSentinel or yqSetIQTriggerSentinel, read
// by engine threads.

void SetIQTriggerSentinel(double value);
double IQTriggerSentinel();

}  // namespace instrument
