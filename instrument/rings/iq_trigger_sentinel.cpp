/*
 * Keeps the sentinel in one atomic double, so a store during engine reads never yields a torn
 * value.
 */
#include "instrument/rings/iq_trigger_sentinel.h"

#include <atomic>

namespace instrument {

namespace {
std::atomic<double> g_triggerSentinelValue{0.0};
}

void SetIQTriggerSentinel(double value) { g_triggerSentinelValue.store(value); }

double IQTriggerSentinel() { return g_triggerSentinelValue.load(); }

}  // namespace instrument
