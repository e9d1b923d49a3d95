// The one call a device takes from another thread: while a sweep fetch waits
// for a unit that holds its data back, or an I/Q fetch for more samples than
// a slow stream soon gives, wzAbort or wzCloseDevice
// ends the fetch, which says it was aborted; the close frees nothing under
// it (the sanitizer trees catch a device freed under its fetch).

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "unit_fixture.h"
#include "wz/core/api/device_table.h"

namespace wz_test {
namespace {

using sim::wz::Model;

class WzFetchAbort : public UnitTest {
 protected:
  // Runs `fetch` on a thread of its own, waits until it waits on the held
  // data, then ends it with `end`; the fetch's status.
  template <typename Fetch, typename Ready, typename End>
  static wzStatus EndWaitingFetch(Fetch fetch, Ready waiting, End end, wzStatus& ended) {
    wzStatus fetched = wzNoError;
    std::thread fetcher([&] { fetched = fetch(); });
    EXPECT_TRUE(waiting());
    ended = end();
    fetcher.join();
    return fetched;
  }

  // The fetch thread is inside device 0's fetch gate, past which an abort
  // ends it as aborted: an I/Q fetch tells nothing on the bus when it starts.
  static bool InsideTheFetchGate() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
      // No other thread calls the device meanwhile: the one inside is the fetch.
      if (wz::Devices().Gate(0)->Occupied()) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::yield();
    }
  }
};

TEST_F(WzFetchAbort, AbortOrCloseFromAnotherThreadEndsAWaitingFetchAsAborted) {
  struct Case {
    const char* name;
    bool iq;
    bool close;
  };
  for (const Case c : {Case{"sweep, abort", false, false}, Case{"sweep, close", false, true},
                       Case{"I/Q, abort", true, false}, Case{"I/Q, close", true, true}}) {
    SCOPED_TRACE(c.name);
    sim::usb::Bus::UnplugAll();
    // A pair every 20 ms: the I/Q fetch below waits many seconds.
    const auto unit = OpenWithTone(Model::kWZ50C2, 1000.05e6, 0.3, std::chrono::milliseconds(c.iq ? 20 : 0));
    if (c.iq) {
      ASSERT_EQ(wzConfigureIQCenter(0, 1000e6), wzNoError);
      ASSERT_EQ(wzConfigureIQ(0, 64, 500e3), wzNoError);
      ASSERT_EQ(wzInitiate(0, wzModeStreaming, 0), wzNoError);
    } else {
      ASSERT_EQ(wzConfigureCenterSpan(0, 1000e6, 100e6), wzNoError);
      ASSERT_EQ(wzInitiate(0, wzModeSweeping, 0), wzNoError);
    }
    const size_t sweepsBefore = Commands(*unit, sim::wz::kConfigure).size();
    // The sweep's data stay in the unit: its fetch waits on them.
    sim::wz::UnitFaults hold;
    hold.holdData = !c.iq;
    unit->SetFaults(hold);

    std::vector<float> trace(1 << 20);
    constexpr int32_t kManySamples = 1 << 22;
    std::vector<float> iq(2 * kManySamples);
    const auto fetch = [&](int32_t samples) {
      if (!c.iq) return wzFetchTrace_32f(0, 0, trace.data(), trace.data());
      wzIQPacket packet{};
      packet.iqData = iq.data();
      packet.iqCount = samples;
      return wzGetIQ(0, &packet);
    };
    const auto waiting = [&] {
      return c.iq ? InsideTheFetchGate() : WaitForCommands(*unit, sim::wz::kConfigure, sweepsBefore + 1);
    };
    wzStatus ended = wzNoError;
    const wzStatus fetched =
        EndWaitingFetch([&] { return fetch(kManySamples); }, waiting, [&] { return c.close ? wzCloseDevice(0) : wzAbort(0); }, ended);
    EXPECT_EQ(fetched, wzAbortedErr);
    EXPECT_EQ(ended, wzNoError);
    EXPECT_STREQ(wzGetErrorString(fetched), "Fetch aborted");
    unit->SetFaults({});
    if (c.close) {
      EXPECT_EQ(wz::Devices().At(0), nullptr);
      continue;
    }
    // Aborted, the device is idle: nothing more to fetch, and it starts again.
    EXPECT_EQ(fetch(1024), wzDeviceNotConfiguredErr);
    ASSERT_EQ(wzInitiate(0, c.iq ? wzModeStreaming : wzModeSweeping, 0), wzNoError);
    EXPECT_GE(fetch(1024), wzNoError);
    wzCloseDevice(0);
  }
}

}  // namespace
}  // namespace wz_test
