// An output call that waits on a slow unit, ended from another thread by an
// abort, a close or a preset, as a window's Stop button does: the waiting
// call returns qraAbortedErr within about a second, the ending call succeeds,
// nothing the waiting call uses is freed under it (the sanitizer trees catch
// a use after free or a race), and the unit takes a new stream afterwards.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "qra/core/resampling/resample_state.h"
#include "qra/tests/api/generator_fixture.h"

namespace qra_test {
namespace {

using Clock = std::chrono::steady_clock;

// 100 kHz interpolates by 256 to 25.6 MHz: a short client block is many
// output words, so the rings fill without a large client buffer.
constexpr double kClientRate = 100e3;
// The unit plays 8 million words a second: a whole 1 MiB transfer takes
// 33 ms, the twelve the host keeps in flight 0.4 s, well inside their
// time-out, while the waits below would last seconds.
constexpr double kUnitWordsPerSecond = 8e6;
// Four times what the output ring holds: the submission waits for room.
constexpr int kLongSubmission = 160'000;
// Nearly a ring's worth, queued at once: the flush then waits more than a
// second for the unit to play it.
constexpr int kQueuedBeforeFlush = 40'000;
// The waiting call ends this soon after the ending call is made (one second
// and room for the sanitizer trees).
constexpr auto kEndBound = std::chrono::seconds(2);
// A call still running this long after the ending call hangs.
constexpr auto kHang = std::chrono::seconds(30);

// Whether the kernel reports the thread asleep (blocked), from its stat line:
// "tid (name) S ...".
bool Sleeping(pid_t tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const size_t name = line.rfind(')');
  return name != std::string::npos && name + 2 < line.size() && line[name + 2] == 'S';
}

// The result of a call on a thread of its own, or a failed test process when
// it hangs: a thread that never returns cannot be joined, and its frame
// points into this test's.
QraStatus ResultWithin(std::future<QraStatus>& call, const char* what) {
  if (call.wait_for(kHang) != std::future_status::ready) {
    std::fprintf(stderr, "%s did not return within %lld s\n", what, static_cast<long long>(kHang.count()));
    std::_Exit(EXIT_FAILURE);
  }
  return call.get();
}

struct WaitCase {
  const char* name;
  int queuedFirst;  // client samples submitted before the waiting call
  // The waiting call on `iq` of a handle whose unit plays slowly.
  QraStatus (*wait)(int handle, float* iq);
  QraStatus (*interrupt)(int handle);
  bool releasesHandle;  // a close or preset: the unit is opened again
};

void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.name; }

QraStatus SubmitLong(int h, float* iq) { return qraSubmitIQ(h, iq, kLongSubmission); }
QraStatus FlushQueued(int h, float*) { return qraFlushAndWait(h); }
QraStatus OutputLong(int h, float* iq) { return qraOutputWaveform(h, iq, kLongSubmission); }

class AbortWaitTest : public GeneratorTest, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(AbortWaitTest, TheWaitingCallReturnsAbortedAndTheUnitStreamsAgain) {
  const WaitCase& c = GetParam();
  auto unit = Plug(Model::QRA50, kSerial50);
  const int h = Open(kSerial50);
  ASSERT_EQ(qraSetSampleRate(h, kClientRate), qraNoError);
  const int ratio = qra::GetResampleState(kClientRate, false).ResampleRatio();
  unit->SetCaptureSamples(false);
  unit->SetPacedSampleRate(kUnitWordsPerSecond);

  std::vector<float> iq(2 * static_cast<size_t>(kLongSubmission), 0.25f);
  if (c.queuedFirst > 0) {
    ASSERT_EQ(qraSubmitIQ(h, iq.data(), c.queuedFirst), qraNoError);
  }
  std::atomic<pid_t> waiter{0};
  std::future<QraStatus> waiting = std::async(std::launch::async, [&] {
    waiter = gettid();
    return c.wait(h, iq.data());
  });
  // Blocked: the call is under way (nothing before it blocks) and waits on
  // the unit, for seconds unless it is ended.
  const auto giveUp = Clock::now() + kHang;
  while ((waiter.load() == 0 || !Sleeping(waiter.load())) && Clock::now() < giveUp &&
         waiting.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  const Clock::time_point called = Clock::now();
  std::future<QraStatus> interrupting = std::async(std::launch::async, [&] { return c.interrupt(h); });
  const QraStatus waited = ResultWithin(waiting, "the waiting call");
  const auto ended = Clock::now() - called;
  EXPECT_EQ(ResultWithin(interrupting, "the ending call"), qraNoError);
  EXPECT_EQ(waited, qraAbortedErr) << qraGetErrorString(waited);
  EXPECT_LE(ended, kEndBound);

  unit->SetPacedSampleRate(0.0);
  unit->ClearCaptured();
  int again = h;
  if (c.releasesHandle) {
    EXPECT_EQ(qraSubmitIQ(h, iq.data(), 1000), qraInvalidDeviceErr) << "the handle is closed";
    ASSERT_EQ(qraOpenDeviceBySerial(&again, kSerial50), qraNoError);
    ASSERT_EQ(qraSetSampleRate(again, kClientRate), qraNoError);
    unit->ClearCaptured();
  }
  EXPECT_EQ(qraSubmitIQ(again, iq.data(), 1000), qraNoError);
  EXPECT_EQ(qraFlushAndWait(again), qraNoError);
  EXPECT_EQ(unit->SampleCount(), uint64_t{1000} * static_cast<uint64_t>(ratio));
  EXPECT_FALSE(unit->StreamError());
  EXPECT_EQ(qraGetUSBStatus(again), qraNoError);
}

INSTANTIATE_TEST_SUITE_P(
    EachWaitByAbortCloseAndPreset, AbortWaitTest,
    ::testing::Values(WaitCase{"AbortSubmitIQ", 0, SubmitLong, qraAbort, false},
                      WaitCase{"AbortFlushAndWait", kQueuedBeforeFlush, FlushQueued, qraAbort, false},
                      WaitCase{"AbortOutputWaveform", 0, OutputLong, qraAbort, false},
                      WaitCase{"CloseSubmitIQ", 0, SubmitLong, qraCloseDevice, true},
                      WaitCase{"CloseFlushAndWait", kQueuedBeforeFlush, FlushQueued, qraCloseDevice, true},
                      WaitCase{"CloseOutputWaveform", 0, OutputLong, qraCloseDevice, true},
                      WaitCase{"PresetSubmitIQ", 0, SubmitLong, qraPreset, true},
                      WaitCase{"PresetFlushAndWait", kQueuedBeforeFlush, FlushQueued, qraPreset, true},
                      WaitCase{"PresetOutputWaveform", 0, OutputLong, qraPreset, true}),
    [](const ::testing::TestParamInfo<WaitCase>& info) { return info.param.name; });

}  // namespace
}  // namespace qra_test
