#pragma once

// Test-only: never called by library code and not exported from any shared
// library. Tests put a pseudo-terminal where a COM port would be, and take the
// fixed waits of a device protocol out of real time so that they can be
// measured without slowing the suite.

#include <cstdint>
#include <string>

// From the next CreateFileA on, COM port comPort opens devicePath instead of
// its /dev/ttyS device. An empty path restores the normal rule.
void AttachComPortForTesting(int comPort, const std::string& devicePath);

// Called by Sleep in place of waiting. The hook runs on the thread that called
// Sleep and may record, scale or skip the wait.
using SleepHookForTesting = void (*)(std::uint32_t milliseconds, void* context);

// From the next Sleep on, Sleep calls hook(milliseconds, context) instead of
// waiting; a null hook restores real waiting. Thread-safe.
void SetSleepHookForTesting(SleepHookForTesting hook, void* context);
