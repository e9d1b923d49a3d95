#pragma once

// A fetch that waits on one thread while another thread aborts or closes its
// device number, as a window's Stop button or a signal handler's thread does,
// for either build's exports. The fetch must return kqAbortedErr, never data
// or a warning, and nothing it uses may be freed under it (the sanitizer
// trees catch a use after free or a race on the mode).

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "instrument/units/fetch_gate.h"
#include "kq/core/api/device_table.h"
#include "kq/core/kq_api_common.h"

namespace kq_test {

// The points of the sweep a waiting engine reports.
inline constexpr int kWaitingSweepLength = 1 << 20;

// An engine of either build (Engine: its EngineInterface) whose every getter,
// once a fetch is in it, waits until an abort or close has shut the number's
// fetch gate (a probe of the gate is refused then), and then answers as if
// it had measured: a point of a sweep far longer than the test runs, or a
// whole frame. What the fetch then reports is the library's doing. The wait
// is bounded: an abort that never shuts the gate ends it after a minute.
template <class Engine>
class WaitsForTheAbort : public Engine {
 public:
  // Keeps only the host's settings and sweep geometry: it measures nothing.
  WaitsForTheAbort(const typename Engine::Host& host, int device, std::atomic<bool>* inside)
      : Engine({host.settings, nullptr, nullptr, nullptr, nullptr, host.info}), device_(device), inside_(inside) {
    host.info->sweepLength = kWaitingSweepLength;
  }

  kqStatus GetSweepTime(int* ms) const override {
    *ms = 1;
    return kqNoError;
  }
  kqStatus GetSweep(float*, float*) override { return WaitForTheGateToShut(); }
  kqStatus GetSweep(double*, double*) override { return WaitForTheGateToShut(); }
  kqStatus GetPartialSweep(float*, float*, int* start, int* stop) override { return Point(start, stop); }
  kqStatus GetPartialSweep(double*, double*, int* start, int* stop) override { return Point(start, stop); }

 private:
  kqStatus Point(int* start, int* stop) {
    *start = next_;
    *stop = ++next_;
    return WaitForTheGateToShut();
  }

  kqStatus WaitForTheGateToShut() {
    inside_->store(true);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < limit) {
      if (!instrument::FetchGate::Pass(kq::GateAt(device_)).Admitted()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return kqNoError;
  }

  int device_;
  std::atomic<bool>* inside_;
  int next_ = 0;
};

// One row of a build's table: what interrupts which fetch in which mode.
struct AbortCase {
  const char* name;
  kqStatus (*interrupt)(int device);
  int mode;                                           // kqInitiate's
  kqStatus (*fetch)(int device, float* a, float* b);  // into two arrays of kWaitingSweepLength
  kqStatus fetchAfter;                                // a fetch once the interrupt has returned
};

inline kqStatus FetchSweep(int device, float* min, float* max) { return kqGetSweep_32f(device, min, max); }
inline kqStatus FetchPartialSweep(int device, float* min, float* max) {
  int start = 0;
  int stop = 0;
  return kqGetPartialSweep_32f(device, min, max, &start, &stop);
}

// Runs the case's fetch on another thread on `device`, whose mode runs a
// WaitsForTheAbort that sets `inside`, and its interrupt on this one once the
// fetch is in the engine.
inline void ExpectTheFetchAborted(int device, const AbortCase& c, const std::atomic<bool>& inside) {
  // Room for a sweep, and for a frame of any size the real-time set-up plans.
  std::vector<float> a(kWaitingSweepLength);
  std::vector<float> b(kWaitingSweepLength);
  kqStatus fetched = kqNoError;
  std::thread fetch([&] { fetched = c.fetch(device, a.data(), b.data()); });
  // Bounded: only a fetch that never reaches its engine ends it.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!inside.load() && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(inside.load()) << "the fetch never reached its engine";
  EXPECT_EQ(c.interrupt(device), kqNoError);
  fetch.join();
  EXPECT_EQ(fetched, kqAbortedErr) << kqGetErrorString(fetched);
  EXPECT_EQ(c.fetch(device, a.data(), b.data()), c.fetchAfter);
}

}  // namespace kq_test
