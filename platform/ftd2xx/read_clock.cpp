#include "platform/ftd2xx/read_clock.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/ftd2xx/ftd2xx_test_hooks.h"

namespace ftd2xx {
namespace {

constexpr std::uint64_t kPollPauseMs = 1;
constexpr int kFakePauseYieldMicros = 20;

std::atomic<bool> g_fake{false};
std::atomic<std::uint64_t> g_fakeMillis{0};
struct PauseHook {
  std::mutex mutex;
  std::function<void(std::uint64_t)> hook;  // guarded by mutex
};

// Never destroyed: the threads of a unit still open pause on while the
// process exits.
PauseHook& ThePauseHook() {
  static PauseHook* const pauseHook = new PauseHook;
  return *pauseHook;
}

}  // namespace

std::uint64_t ReadClockMillis() {
  if (g_fake.load()) return g_fakeMillis.load();
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void ReadClockPause() {
  if (g_fake.load()) {
    // The fake pause costs no time, but still gives up the processor a
    // moment: a reader at real-time priority must not hold its core.
    std::this_thread::sleep_for(std::chrono::microseconds(kFakePauseYieldMicros));
    g_fakeMillis += kPollPauseMs;
    std::function<void(std::uint64_t)> hook;
    {
      PauseHook& pauseHook = ThePauseHook();
      std::lock_guard<std::mutex> lock(pauseHook.mutex);
      hook = pauseHook.hook;
    }
    if (hook) hook(kPollPauseMs);
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(kPollPauseMs));
}

}  // namespace ftd2xx

void UseFakeFtd2xxClockForTesting(bool on) {
  ftd2xx::g_fakeMillis = 0;
  ftd2xx::g_fake = on;
}

std::uint64_t Ftd2xxFakeClockMillisForTesting() { return ftd2xx::g_fakeMillis.load(); }

void SetFtd2xxReadPauseHookForTesting(std::function<void(std::uint64_t)> hook) {
  ftd2xx::PauseHook& pauseHook = ftd2xx::ThePauseHook();
  std::lock_guard<std::mutex> lock(pauseHook.mutex);
  pauseHook.hook = std::move(hook);
}
