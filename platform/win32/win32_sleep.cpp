/*
 * Waits for real unless a test has set a hook, which then decides alone what becomes of the wait.
 */
#include "platform/win32/win32.h"
#include "platform/win32/win32_test_hooks.h"

#include <chrono>
#include <mutex>
#include <thread>

namespace {

struct SleepHook {
  SleepHookForTesting hook = nullptr;
  void* context = nullptr;
};

std::mutex gSleepHookMutex;
SleepHook gSleepHook;  // guarded by gSleepHookMutex

}  // namespace

void Sleep(DWORD milliseconds) noexcept {
  SleepHook current;
  {
    // Held just for the copy: a hook that calls SetSleepHookForTesting would otherwise block on
    // this non-recursive mutex.
    std::lock_guard lock(gSleepHookMutex);
    current = gSleepHook;
  }
  if (current.hook != nullptr) {
    current.hook(milliseconds, current.context);
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void SetSleepHookForTesting(SleepHookForTesting hook, void* context) {
  std::lock_guard lock(gSleepHookMutex);
  gSleepHook = {hook, context};
}
