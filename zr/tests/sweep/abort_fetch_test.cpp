// A fetch that waits on one thread while another thread aborts or closes the
// device, as a window's Stop button or a signal handler's thread does: a
// sweep time of seconds that the host takes seconds to process, a unit
// that stopped answering, whose fetch waits on transfer time-outs, and every
// kind of blocking fetch waiting on data the unit holds back, on USB and on
// the network. The fetch must return zrAbortedErr, never data or a warning,
// the abort must not wait for the measurement to run its course, its
// transfers to time out or a silent unit's realignment to give up, and
// nothing the fetch uses may be freed under it (the sanitizer trees catch a
// use after free); an aborted device sweeps again.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "instrument/tests/support/scoped_data_folder.h"
#include "instrument/tests/support/scoped_fake_clock.h"
#include "platform/sanitizers.h"
#include "sim/usb/bus.h"
#include "sim/zr/udp_unit.h"
#include "sim/zr/usb_identity.h"
#include "sim/zr/usb_unit.h"
#include "zr/core/api/device_table.h"
#include "zr/core/device/zr_device.h"
#include "zr/core/zr_api.h"

namespace zr_test {
namespace {

constexpr int kAbortTestSerial = 10000077;

class AbortFetchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::zr::UnitOptions options;
    options.serial = kAbortTestSerial;
    options.program = sim::zr::Program::kRun;
    // The model with every kind of capture, segmented ones included.
    options.model = sim::zr::Model::kZR80B;
    unit_ = sim::zr::UsbUnit::Plug(options);
    ASSERT_GE(zrOpenDeviceBySerial(&device_, kAbortTestSerial), zrNoError);
  }

  void TearDown() override {
    zrCloseDevice(device_);
    sim::usb::Bus::UnplugAll();
  }

  // Configures a 20 MHz sweep at `speed`, `rbw` and `sweepTime`; its points.
  int ConfigureSweep(ZrSweepSpeed speed, double rbw, double sweepTime) {
    EXPECT_EQ(zrSetSweepSpeed(device_, speed), zrNoError);
    EXPECT_EQ(zrSetSweepCenterSpan(device_, 2.4e9, 20e6), zrNoError);
    EXPECT_EQ(zrSetSweepCoupling(device_, rbw, rbw, sweepTime), zrNoError);
    EXPECT_EQ(zrConfigure(device_, zrModeSweeping), zrNoError);
    int points = 0;
    EXPECT_EQ(zrGetSweepParameters(device_, nullptr, nullptr, nullptr, nullptr, &points), zrNoError);
    EXPECT_GT(points, 0);
    return points;
  }

  // Fetches a sweep of `points` on another thread and, once `waiting()` says
  // the sweep is under way, runs `interrupt(device)` on this one; the fetch's
  // status.
  ZrStatus SweepInterruptedBy(int points, ZrStatus (*interrupt)(int), const std::function<bool()>& waiting) {
    std::vector<float> min(static_cast<size_t>(points));
    std::vector<float> max(static_cast<size_t>(points));
    ZrStatus fetched = zrNoError;
    std::thread fetch([&] { fetched = zrGetSweep(device_, min.data(), max.data(), nullptr); });
    // Bounded: only a fetch that never starts its sweep ends it.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!waiting() && std::chrono::steady_clock::now() < limit) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(waiting()) << "the sweep never started";
    EXPECT_EQ(interrupt(device_), zrNoError);
    fetch.join();
    return fetched;
  }

  // A sweep that takes the host seconds: a 1 kHz RBW over 10 s of samples.
  ZrStatus LongSweepInterruptedBy(ZrStatus (*interrupt)(int)) {
    const int points = ConfigureSweep(zrSweepSpeedNormal, 1e3, 10.0);
    const uint64_t before = unit_->CommittedDataBytes();
    return SweepInterruptedBy(points, interrupt, [&] { return unit_->CommittedDataBytes() > before; });
  }

  instrument_test::ScopedDataFolder folder_;
  instrument_test::ScopedFakeClock clock_;
  std::shared_ptr<sim::zr::UsbUnit> unit_;
  int device_ = -1;
};

TEST_F(AbortFetchTest, AbortFromAnotherThreadEndsALongSweepAndTheDeviceSweepsAgain) {
  EXPECT_EQ(LongSweepInterruptedBy(zrAbort), zrAbortedErr);
  ZrMode mode = zrModeSweeping;
  EXPECT_EQ(zrGetCurrentMode(device_, &mode), zrNoError);
  EXPECT_EQ(mode, zrModeIdle);

  const int points = ConfigureSweep(zrSweepSpeedNormal, 100e3, 1e-3);
  std::vector<float> max(static_cast<size_t>(points));
  EXPECT_EQ(zrGetSweep(device_, nullptr, max.data(), nullptr), zrNoError);
}

TEST_F(AbortFetchTest, CloseFromAnotherThreadEndsALongSweepFirst) {
  EXPECT_EQ(LongSweepInterruptedBy(zrCloseDevice), zrAbortedErr);
  std::vector<float> max(16);
  EXPECT_EQ(zrGetSweep(device_, nullptr, max.data(), nullptr), zrInvalidDeviceErr);
}

// The waits of both sweeps end on an abort while the unit holds its data
// back: neither may run on through its transfers' time-outs and report the
// lost connection instead. (The lost connection stays with the device: each
// case opens the unit afresh.)
TEST_F(AbortFetchTest, AbortEndsASweepWaitingOnAUnitThatStoppedAnswering) {
  for (const ZrSweepSpeed speed : {zrSweepSpeedNormal, zrSweepSpeedFast}) {
    SCOPED_TRACE(speed);
    zrCloseDevice(device_);
    unit_->Analyzer().SetFaults({});
    ASSERT_GE(zrOpenDeviceBySerial(&device_, kAbortTestSerial), zrNoError);
    const int points = ConfigureSweep(speed, 100e3, 1e-3);
    unit_->Analyzer().SetFaults({.stopsAnswering = true});
    const auto waiting = [&] { return sim::usb::Bus::WaitingInTransfers(*unit_, sim::zr::kDataEndpoint) > 0; };
    EXPECT_EQ(SweepInterruptedBy(points, zrAbort, waiting), zrAbortedErr);
  }
}

// ---------------------------------------------------------------- every fetch

// Generous: the bound is against a wait that runs on to its transfers'
// 2-second time-out, not a measure of speed.
constexpr auto kAbortBound = std::chrono::milliseconds(1500);
// The interrupting call also tears down: a close frees the device's I/Q ring
// (hundreds of megabytes), which takes the sanitizers' allocators more than
// a second on a loaded machine. The fetch's own bound stays the same.
#if defined(VANTREL_THREAD_SANITIZER) || defined(VANTREL_ADDRESS_SANITIZER)
constexpr auto kInterruptBound = std::chrono::milliseconds(3000);
#else
constexpr auto kInterruptBound = kAbortBound;
#endif
// An abort against a unit that does not answer it frees nothing large; it
// must return within the second a user waits, with room for the sanitizer
// trees, and well before a silent unit's realignment (1.7 s) or a networked
// receive (2 s) would give up.
#if defined(VANTREL_THREAD_SANITIZER) || defined(VANTREL_ADDRESS_SANITIZER)
constexpr auto kSilentUnitAbortBound = std::chrono::milliseconds(1400);
#else
constexpr auto kSilentUnitAbortBound = std::chrono::milliseconds(1000);
#endif

// Room for the largest result any case asks for.
struct FetchBuffers {
  std::vector<float> floats = std::vector<float>(size_t{1} << 22);
  std::vector<float> second = std::vector<float>(size_t{1} << 22);
  std::vector<int64_t> times = std::vector<int64_t>(16);
  std::vector<uint8_t> bytes = std::vector<uint8_t>(2 * 8192);
};

// One kind of blocking fetch: the mode it needs (set up on the open device;
// the modes that no export configures through the device itself) and the
// fetch, which starts what it then waits for.
struct FetchCase {
  const char* name;
  std::function<ZrStatus(int)> configure;
  std::function<ZrStatus(int, FetchBuffers&)> fetch;
};

ZrStatus ConfigureSweepOf(int device, ZrSweepSpeed speed) {
  zrSetSweepSpeed(device, speed);
  zrSetSweepCenterSpan(device, 2.4e9, 20e6);
  zrSetSweepCoupling(device, 100e3, 100e3, 1e-3);
  return zrConfigure(device, zrModeSweeping);
}

ZrStatus ConfigureRealTime(int device, bool onTheUnit) {
  zrSetRealTimeCenterSpan(device, 1e9, onTheUnit ? 100e6 : 1e6);
  zrSetRealTimeRBW(device, 100e3);
  zr::Device& d = *zr::DeviceAt(device);
  return onTheUnit ? d.ConfigureHWRealTime() : d.ConfigureSWRealTime();
}

ZrStatus ConfigureSweepList(int device) {
  zrSetIQSweepListSteps(device, 2);
  for (int step = 0; step < 2; ++step) {
    zrSetIQSweepListFreq(device, step, 1.1e9 + step * 1e9);
    zrSetIQSweepListSampleCount(device, step, 4096u);
  }
  return zr::DeviceAt(device)->ConfigureIQSweepListUSB();
}

ZrStatus ConfigureSegmented(int device) {
  zrSetSegIQSegmentCount(device, 1);
  zrSetSegIQSegment(device, 0, zrTriggerTypeImm, 0, 6000, 0.0);
  return zr::DeviceAt(device)->ConfigureSegmentedIQ();
}

ZrStatus Idle(int) { return zrNoError; }

// The frames made before the unit fell silent (a loaded host can take that
// long to get from the configure to the hold) are read first.
ZrStatus FetchRealTimeFrames(int device, FetchBuffers& b) {
  ZrStatus status = zrNoError;
  while (status >= zrNoError) {
    status = zrGetRealTimeFrame(device, b.floats.data(), b.second.data(), nullptr, nullptr, nullptr, nullptr);
  }
  return status;
}

const std::vector<FetchCase>& FetchCases() {
  static const std::vector<FetchCase> cases = {
      {"sweep", [](int h) { return ConfigureSweepOf(h, zrSweepSpeedNormal); },
       [](int h, FetchBuffers& b) { return zrGetSweep(h, nullptr, b.floats.data(), nullptr); }},
      {"queued fast sweep", [](int h) { return ConfigureSweepOf(h, zrSweepSpeedFast); },
       [](int h, FetchBuffers& b) {
         const ZrStatus started = zrStartSweep(h, 3);
         if (started < zrNoError) return started;
         return zrFinishSweep(h, 3, b.floats.data(), b.second.data(), nullptr);
       }},
      {"I/Q stream",
       [](int h) {
         zrSetIQCenterFreq(h, 1e9);
         return zrConfigure(h, zrModeIQStreaming);
       },
       // The samples already in the ring are read first.
       [](int h, FetchBuffers& b) {
         ZrStatus status = zrNoError;
         while (status >= zrNoError) {
           status = zrGetIQ(h, b.floats.data(), 1 << 20, nullptr, 0, nullptr, zrFalse, nullptr, nullptr);
         }
         return status;
       }},
      {"real-time frame computed by the unit", [](int h) { return ConfigureRealTime(h, true); },
       FetchRealTimeFrames},
      {"real-time frame computed on the host", [](int h) { return ConfigureRealTime(h, false); },
       FetchRealTimeFrames},
      {"audio",
       [](int h) {
         zrSetAudioCenterFreq(h, 60.1e6);
         return zr::DeviceAt(h)->ConfigureAudio();
       },
       // The blocks already made are read first.
       [](int h, FetchBuffers& b) {
         ZrStatus status = zrNoError;
         while (status >= zrNoError) status = zrGetAudio(h, b.floats.data());
         return status;
       }},
      {"sweep list", ConfigureSweepList,
       [](int h, FetchBuffers& b) { return zrIQSweepListGetSweep(h, b.floats.data(), b.times.data()); }},
      {"queued sweep list", ConfigureSweepList,
       [](int h, FetchBuffers& b) {
         const ZrStatus started = zrIQSweepListStartSweep(h, 2, b.floats.data(), b.times.data());
         if (started < zrNoError) return started;
         return zrIQSweepListFinishSweep(h, 2);
       }},
      {"segmented capture wait", ConfigureSegmented,
       [](int h, FetchBuffers&) {
         const ZrStatus started = zrSegIQCaptureStart(h, 0);
         if (started < zrNoError) return started;
         return zrSegIQCaptureWait(h, 0);
       }},
      {"segmented capture in one call", ConfigureSegmented,
       [](int h, FetchBuffers& b) {
         return zrSegIQCaptureFull(h, 0, b.floats.data(), 0, 4096, nullptr, nullptr);
       }},
      {"full-band capture", Idle,
       [](int h, FetchBuffers& b) { return zrGetIQFullBand(h, b.floats.data(), 10); }},
      {"full-band stepped capture", Idle,
       [](int h, FetchBuffers& b) { return zrGetIQFullBandSweep(h, b.floats.data(), 10, 1, 4); }},
      {"custom data", [](int h) { return zr::DeviceAt(h)->ConfigureCustomData(); },
       [](int h, FetchBuffers& b) {
         const ZrStatus started = zrStartCustomData(h, 2, b.bytes.data());
         if (started < zrNoError) return started;
         return zrFinishCustomData(h);
       }},
  };
  return cases;
}

size_t FetchCaseNamed(const std::string& name) {
  const std::vector<FetchCase>& cases = FetchCases();
  const auto found = std::find_if(cases.begin(), cases.end(), [&](const FetchCase& c) { return c.name == name; });
  return static_cast<size_t>(found - cases.begin());
}

// What the unit does while the fetch waits and the interrupting call runs.
enum class Unit {
  // A USB unit that holds the fetch's data back, then answers the abort's
  // realignment.
  kUsbAnswersAgain,
  // A USB unit that stays silent: the abort's realignment gets no answer.
  kUsbSilent,
  // A networked unit that stays silent: nothing ends its receive but the
  // abort.
  kNetworkedSilent,
};

// An abort or a close from another thread, the kind of fetch it ends, and
// the unit.
struct InterruptCase {
  const char* interruptName;
  ZrStatus (*interrupt)(int);
  size_t fetchCase;
  Unit unit = Unit::kUsbAnswersAgain;
};

std::vector<InterruptCase> InterruptCases() {
  std::vector<InterruptCase> cases;
  for (size_t c = 0; c < FetchCases().size(); ++c) {
    cases.push_back({"Abort", zrAbort, c});
    cases.push_back({"Close", zrCloseDevice, c});
  }
  // A sweep cut short and a stream, each on an engine of its own.
  for (const char* fetch : {"sweep", "I/Q stream"}) {
    cases.push_back({"Abort", zrAbort, FetchCaseNamed(fetch), Unit::kUsbSilent});
    cases.push_back({"Abort", zrAbort, FetchCaseNamed(fetch), Unit::kNetworkedSilent});
  }
  return cases;
}

const char* UnitName(Unit unit) {
  switch (unit) {
    case Unit::kUsbAnswersAgain: return "";
    case Unit::kUsbSilent: return " on a silent unit";
    case Unit::kNetworkedSilent: return " on a silent networked unit";
  }
  return "";
}

void PrintTo(const InterruptCase& c, std::ostream* os) {
  *os << c.interruptName << " of " << FetchCases()[c.fetchCase].name << UnitName(c.unit);
}

class AbortEveryFetchTest : public AbortFetchTest, public ::testing::WithParamInterface<InterruptCase> {
 protected:
  void SetUp() override {
    if (GetParam().unit != Unit::kNetworkedSilent) return AbortFetchTest::SetUp();
    sim::zr::UdpUnitOptions options;
    options.serial = kAbortTestSerial;
    // A stream at loopback speed overruns the receive buffer of a host that
    // runs slowly (the sanitizer trees on two cores), failing the fetch
    // before the abort it waits for.
    options.paceBytesPerSecond = 20e6;
    udp_ = std::make_unique<sim::zr::UdpUnit>(options);
    ASSERT_GE(Reopen(), zrNoError);
  }

  void TearDown() override {
    AbortFetchTest::TearDown();
    udp_.reset();
  }

  ZrStatus Reopen() {
    return udp_ ? zrOpenNetworkedDevice(&device_, "127.0.0.1", udp_->Address().c_str(), udp_->Port())
                : zrOpenDeviceBySerial(&device_, kAbortTestSerial);
  }

  sim::zr::Instrument& Analyzer() { return udp_ ? udp_->Analyzer() : unit_->Analyzer(); }

  std::unique_ptr<sim::zr::UdpUnit> udp_;
};

// Each kind of fetch, waiting on data the unit holds back, is ended by an
// abort and by a close from another thread: the fetch says it was aborted,
// neither it nor the interrupting call waits out a transfer time-out, and
// the unit measures again afterwards (after a close, or a lost connection
// that a silent unit leaves, once opened again). An abort that a silent
// unit never answers returns within a second.
TEST_P(AbortEveryFetchTest, EndsTheWaitWithinASecondAndTheUnitMeasuresAgain) {
  using Clock = std::chrono::steady_clock;
  const InterruptCase& param = GetParam();
  const FetchCase& c = FetchCases()[param.fetchCase];

  // A stream keeps many transfers queued; on a loaded host the oldest can
  // reach its time-out during the hold, and the fetch then rightly ends with
  // the transfer's failure before there is anything to interrupt. Such an
  // attempt tests nothing: it is made again on the unit opened anew.
  constexpr int kAttempts = 3;
  for (int attempt = 1;; ++attempt) {
    ASSERT_GE(c.configure(device_), zrNoError);
    Analyzer().SetFaults({.stopsAnswering = true});

    FetchBuffers buffers;
    std::atomic<ZrStatus> fetched{zrNoError};
    std::atomic<bool> returned{false};
    std::atomic<Clock::time_point> returnedAt{};
    std::thread fetch([&] {
      fetched = c.fetch(device_, buffers);
      returnedAt = Clock::now();
      returned = true;
    });
    // Long enough for the fetch to send what it waits for; nothing comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // What the unit dropped stays lost, so the fetch's transfers still wait
    // for their time-out; the unit answers the abort's realignment again,
    // unless it stays silent.
    if (param.unit == Unit::kUsbAnswersAgain) Analyzer().SetFaults({});
    if (returned.load() && attempt < kAttempts) {
      fetch.join();
      EXPECT_LT(fetched.load(), zrNoError) << "a fetch of held-back data succeeded";
      // A failed transfer leaves the device to be opened again.
      zrCloseDevice(device_);
      Analyzer().SetFaults({});
      ASSERT_GE(Reopen(), zrNoError);
      continue;
    }
    EXPECT_FALSE(returned.load()) << "the fetch did not wait: " << fetched.load();

    const Clock::time_point start = Clock::now();
    EXPECT_EQ(param.interrupt(device_), zrNoError);
    const Clock::duration interrupted = Clock::now() - start;
    fetch.join();
    EXPECT_EQ(fetched.load(), zrAbortedErr);
    EXPECT_LT(returnedAt.load() - start, kAbortBound);
    EXPECT_LT(interrupted, param.unit == Unit::kUsbAnswersAgain ? kInterruptBound : kSilentUnitAbortBound);
    break;
  }

  if (param.unit != Unit::kUsbAnswersAgain) {
    // The lost connection stays with the device, even once the unit answers,
    // until it is opened again: nothing it still sends is taken as new data.
    Analyzer().SetFaults({});
    EXPECT_EQ(zrConfigure(device_, zrModeSweeping), zrConnectionLostErr);
    zrCloseDevice(device_);
  }
  if (param.interrupt == zrCloseDevice || param.unit != Unit::kUsbAnswersAgain) {
    ASSERT_GE(Reopen(), zrNoError);
  }
  const int points = ConfigureSweep(zrSweepSpeedNormal, 100e3, 1e-3);
  std::vector<float> max(static_cast<size_t>(points));
  EXPECT_EQ(zrGetSweep(device_, nullptr, max.data(), nullptr), zrNoError);
}

std::string InterruptCaseName(const ::testing::TestParamInfo<InterruptCase>& info) {
  std::string name = info.param.interruptName;
  bool upper = true;
  for (const char ch : std::string(FetchCases()[info.param.fetchCase].name) + UnitName(info.param.unit)) {
    if (!std::isalnum(static_cast<unsigned char>(ch))) {
      upper = true;
      continue;
    }
    name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(ch))) : ch;
    upper = false;
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(EveryFetch, AbortEveryFetchTest, ::testing::ValuesIn(InterruptCases()), InterruptCaseName);

}  // namespace
}  // namespace zr_test
