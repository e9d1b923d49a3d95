#pragma once

// The value the I/Q engines write into the entries of a caller's trigger
// buffer that hold no trigger. Process wide, 0.0 at load; set by
// zrSetIQTriggerSentinel, read by engine threads.

void SetIQTriggerSentinel(double value);
double IQTriggerSentinel();
