// I/Q streaming end to end: the exports configure and fetch, the simulated
// YQ70 places a tone at centre + delta as it decodes the words it was sent,
// and the stream must carry it at delta with the level yqGetIQCorrection
// predicts, whatever the decimation and the output type. Also the loss flag,
// purge, the transport's status and the statuses of the unit's flags.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <memory>
#include <numbers>
#include <thread>
#include <vector>

#include "sim/yq/signal_source.h"
#include "instrument/rings/iq_trigger_sentinel.h"
#include "yq/core/model/sampling.h"
#include "yq/tests/device/device_fixture.h"

namespace yq_test {
namespace {

constexpr double kIqToneDbm = -20.0;
using Samples = std::vector<std::complex<double>>;

// Complex amplitude of the component at `cycles` per sample.
double AmplitudeAt(const Samples& x, double cycles) {
  std::complex<double> sum = 0.0;
  for (size_t n = 0; n < x.size(); ++n) {
    sum += x[n] * std::polar(1.0, -2.0 * std::numbers::pi * cycles * static_cast<double>(n));
  }
  return std::abs(sum) / static_cast<double>(x.size());
}

class IQTest : public DeviceTest {
 protected:
  void SetUp() override {
    handle_ = OpenUnit();
    ASSERT_GE(handle_, 0);
    Analyzer().SetSampleSource(source_);
  }

  void Stream(double centre, int decimation, YqDataType type = yqDataType32fc) {
    type_ = type;
    ASSERT_EQ(yqSetIQCenterFreq(handle_, centre), yqNoError);
    ASSERT_EQ(yqSetIQSampleRate(handle_, decimation), yqNoError);
    ASSERT_EQ(yqSetIQDataType(handle_, type), yqNoError);
    ASSERT_EQ(yqConfigure(handle_, yqModeIQStreaming), yqNoError);
    ASSERT_EQ(yqGetIQParameters(handle_, &rate_, nullptr), yqNoError);
    ASSERT_EQ(yqGetIQCorrection(handle_, &scalar_), yqNoError);
  }

  // `count` samples as full-scale complex values (16-bit ones taken by the
  // correction as a client would); the status of the fetch.
  YqStatus Fetch(int count, YqBool purge, Samples& out, int* loss = nullptr, int64_t* time = nullptr,
                 int* remaining = nullptr) {
    std::vector<float> f(2 * static_cast<size_t>(count));
    std::vector<int16_t> s(2 * static_cast<size_t>(count));
    void* buffer = type_ == yqDataType16sc ? static_cast<void*>(s.data()) : static_cast<void*>(f.data());
    const YqStatus status = yqGetIQ(handle_, buffer, count, nullptr, 0, time, purge, loss, remaining);
    out.resize(static_cast<size_t>(count));
    for (size_t n = 0; n < out.size(); ++n) {
      out[n] = type_ == yqDataType16sc ? std::complex<double>(s[2 * n], s[2 * n + 1]) * (scalar_ / 32768.0)
                                       : std::complex<double>(f[2 * n], f[2 * n + 1]);
    }
    return status;
  }

  // A gap-free run of `count` samples, after the filters have settled. Pacing
  // off, the unit streams as fast as the host can take it, so the host may
  // drop blocks (yqUncalData, the loss flag): such a run is fetched again.
  Samples SettledRun(int count) {
    Samples x;
    // The run and the one before it (over which the filters settle) gap-free.
    for (int attempt = 0; attempt < 50; ++attempt) {
      int settleLoss = 0, loss = 0;
      EXPECT_GE(Fetch(count, yqTrue, x), yqNoError);
      if (Fetch(count, yqFalse, x, &settleLoss) < yqNoError || settleLoss != 0) continue;
      if (Fetch(count, yqFalse, x, &loss) >= yqNoError && loss == 0) return x;
    }
    ADD_FAILURE() << "no gap-free run";
    return x;
  }

  std::shared_ptr<sim::yq::SignalSource> source_ = std::make_shared<sim::yq::SignalSource>();
  int handle_ = -1;
  YqDataType type_ = yqDataType32fc;
  double rate_ = 0.0;
  float scalar_ = 0.0f;
};

TEST_F(IQTest, ToneAtCentrePlusDeltaAtThePredictedLevel) {
  struct Case {
    double centre;
    int decimation;
  };
  const Case cases[] = {{1e9, 1}, {1e9, 2}, {1e9, 4}, {2.4e9 + 123456.0, 8}, {1e9, 128},
                        {10e6, 1}, {10e6, 128}};
  const double expected = std::pow(10.0, kIqToneDbm / 20.0);
  for (const Case& c : cases) {
    for (const YqDataType type : {yqDataType32fc, yqDataType16sc}) {
      const double rate = 61.44e6 / c.decimation;
      // Off the 960 kHz grid, so the host's tuner moves it too.
      const double delta = rate / 16 + 1000.0 / c.decimation;
      source_->SetTones({{c.centre + delta, kIqToneDbm}});
      // The host's filters take the stream whole even when a sanitizer slows
      // them down: the unit runs at a thirty-second of its rate.
      unit_->SetPaced(c.decimation >= 8, 32);
      Stream(c.centre, c.decimation, type);
      ASSERT_DOUBLE_EQ(rate_, rate);
      const Samples x = SettledRun(1024);
      const double level = 20.0 * std::log10(AmplitudeAt(x, delta / rate));
      EXPECT_NEAR(level, kIqToneDbm, 0.3) << c.centre << " Hz, decimation " << c.decimation << ", type " << type;
      EXPECT_LT(AmplitudeAt(x, -delta / rate), expected * 0.01) << "no mirror image";
    }
  }
  EXPECT_EQ(Analyzer().UnhandledWords(), 0u);
}

// Centres through the direct path, the rows of the low-frequency map and the
// grid's steps near a band edge: the unit must be tuned through a band that
// passes the centre, so the tone comes out where and as strong as asked.
TEST_F(IQTest, ToneCarriedAtCentresAcrossTheBands) {
  const double centres[] = {10e6, 30e6, 50e6, 70e6, 100e6, 140e6, 200e6, 270e6, 290e6, 570e6, 1e9};
  const double rate = 61.44e6;
  const double delta = rate / 16 + 1000.0;  // off the 960 kHz grid
  for (const double centre : centres) {
    source_->SetTones({{centre + delta, kIqToneDbm}});
    Stream(centre, 1);
    const Samples x = SettledRun(1024);
    EXPECT_NEAR(20.0 * std::log10(AmplitudeAt(x, delta / rate)), kIqToneDbm, 0.3) << centre << " Hz";
  }
  EXPECT_EQ(Analyzer().UnhandledWords(), 0u);
}

// A unit power-cycled and opened again is tuned afresh by the words it is
// sent then, however many it had taken before.
TEST_F(IQTest, ToneCarriedAfterThePowerCycledUnitIsOpenedAgain) {
  const double rate = 61.44e6 / 8;
  const double delta = rate / 16;
  for (const double centre : {1e9, 2.2e9}) {
    SCOPED_TRACE(centre);
    source_->SetTones({{centre + delta, kIqToneDbm}});
    unit_->SetPaced(true, 32);
    Stream(centre, 8);
    const Samples x = SettledRun(1024);
    EXPECT_NEAR(20.0 * std::log10(AmplitudeAt(x, delta / rate)), kIqToneDbm, 0.3);
    ASSERT_EQ(yqCloseDevice(handle_), yqNoError);
    unit_->PowerCycle();
    ASSERT_EQ(yqOpenDeviceBySerial(&handle_, kSerial), yqNoError);
  }
}

// A centre a hair above the channel it is tuned to: the tuner's shift rounds
// to a whole cycle, which is no shift at all.
TEST_F(IQTest, ResidualShiftOfAWholeCycleIsNoShift) {
  const double centre = std::nextafter(9.6e6, 1e10);
  source_->SetTones({{9.6e6 + 960000.0, kIqToneDbm}});
  Stream(centre, 1);
  const Samples x = SettledRun(4096);
  EXPECT_NEAR(20.0 * std::log10(AmplitudeAt(x, 960000.0 / 61.44e6)), kIqToneDbm, 0.3);
}

// Pacing off, the unit streams as fast as the host takes data; a client
// that does not read loses the oldest samples, and is told. The ring holds
// half a second at any rate: a quarter of the full rate fills it with a
// quarter of the unit's data.
TEST_F(IQTest, UnreadStreamReportsItsLoss) {
  Stream(1e9, 4);
  Samples x;
  int loss = 0;
  ASSERT_GE(Fetch(1, yqTrue, x, &loss), yqNoError);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (loss == 0 && std::chrono::steady_clock::now() < deadline) {
    int remaining = 0;
    const YqStatus status = Fetch(1, yqFalse, x, &loss, nullptr, &remaining);
    ASSERT_TRUE(status == yqNoError || status == yqUncalData) << status;
  }
  EXPECT_EQ(loss, 1);
}

TEST_F(IQTest, PurgeDropsWhatWasBuffered) {
  Stream(1e9, 1);
  Samples x;
  int64_t first = 0;
  int remaining = 0;
  ASSERT_GE(Fetch(1, yqTrue, x, nullptr, &first, &remaining), yqNoError);
  // Let the stream run on until a good share of the ring is buffered.
  while (remaining < 1000000) ASSERT_GE(Fetch(1, yqFalse, x, nullptr, &first, &remaining), yqNoError);
  int64_t purged = 0;
  ASSERT_GE(Fetch(1, yqTrue, x, nullptr, &purged, &remaining), yqNoError);
  EXPECT_GE(purged - first, static_cast<int64_t>(1000000 * 1e9 / 61.44e6)) << "buffered samples were skipped";
}

TEST_F(IQTest, UnitFlagsAndTimeOutsBecomeStatuses) {
  Stream(1e9, 4);
  Samples x;
  struct Case {
    bool overflow, lost;
    YqStatus expected;
  };
  for (const Case c : {Case{true, false, yqADCOverflow}, Case{true, true, yqUncalData}}) {
    sim::yq::InstrumentFaults faults;
    faults.adcOverflow = c.overflow;
    faults.dataLost = c.lost;
    Analyzer().SetFaults(faults);
    YqStatus status = yqNoError;
    for (int i = 0; i < 100 && status != c.expected; ++i) status = Fetch(1024, yqTrue, x);
    EXPECT_EQ(status, c.expected);
  }
  sim::yq::InstrumentFaults faults;
  faults.stopsAnswering = true;
  Analyzer().SetFaults(faults);
  YqStatus status = yqNoError;
  for (int i = 0; i < 100 && status >= yqNoError; ++i) status = Fetch(1024, yqTrue, x);
  EXPECT_EQ(status, yqConnectionLostErr);
}

// A tone that starts at a tick of the unit's clock, with an external trigger
// at the same tick, under GPS time: the trigger must mark the edge, through
// the host filters' delay, and the edge's time stamp must be that tick's UTC.
class IQEdgeTest : public IQTest {
 protected:
  struct Edge {
    bool seen = false;
    double trigger = -1.0;  // output samples from the first sample of `time`
    double edge = -1.0;     // the first sample at half the tone's amplitude, likewise
    int64_t time = 0;       // ns since 1970
  };

  // A burst and a trigger a little ahead of the unit's clock, read in chunks
  // from shortly before them (a purge once the unit is close). The chunk
  // with the trigger and the one after it must have come without a gap
  // before or inside them; otherwise (the host dropped data on a loaded
  // machine) the edge counts as not seen.
  Edge Capture(uint64_t& tick) {
    tick = Analyzer().Clock() + 122880000 / 20;
    source_->SetTones({{1e9 + 100e3, kIqToneDbm, tick}});
    Analyzer().AddTrigger(tick);
    const uint64_t close = tick - 122880000 / 100;
    for (int i = 0; i < 10000000 && Analyzer().Clock() < close; ++i) std::this_thread::yield();

    constexpr int kChunk = 4096;
    Edge result;
    Samples pair;  // the trigger's chunk and the next
    std::vector<float> f(2 * kChunk);
    for (int i = 0; i < 2000 && pair.size() < 2 * kChunk; ++i) {
      double triggers[4] = {};
      int64_t time = 0;
      int loss = 0;
      if (yqGetIQ(handle_, f.data(), kChunk, triggers, 4, &time, i == 0 ? yqTrue : yqFalse, &loss, nullptr) <
          yqNoError) {
        return result;
      }
      if (pair.empty()) {
        if (triggers[0] == instrument::IQTriggerSentinel()) continue;
        if (loss != 0) return result;
        result.trigger = triggers[0];
        result.time = time;
      } else if (loss != 0) {
        return result;
      }
      for (int n = 0; n < kChunk; ++n) pair.emplace_back(f[2 * size_t(n)], f[2 * size_t(n) + 1]);
    }
    const double half = 0.5 * std::pow(10.0, kIqToneDbm / 20.0);
    size_t edge = 0;
    while (edge < pair.size() && std::abs(pair[edge]) < half) ++edge;
    result.edge = static_cast<double>(edge);
    result.seen = pair.size() == 2 * kChunk && edge < pair.size();
    return result;
  }
};

TEST_F(IQEdgeTest, TriggerAndTimeStampMarkTheEdge) {
  sim::yq::GpsScene gps;
  gps.present = true;
  gps.utcAtTickZero = 1700000000;
  Analyzer().SetGps(gps);
  for (const int decimation : {4, 8}) {
    unit_->SetPaced(true);
    Stream(1e9, decimation);
    // The stream's aux blocks bring the receiver's PPS and fix.
    YqGPSState state = yqGPSStateNotPresent;
    for (int i = 0; i < 10000000 && state == yqGPSStateNotPresent; ++i) {
      ASSERT_EQ(yqGetGPSState(handle_, &state), yqNoError);
      std::this_thread::yield();
    }
    // From here a thirty-second of the instrument's rate, so that a host
    // slowed down by a sanitizer still takes the stream whole.
    unit_->SetPaced(true, 32);
    Edge edge;
    uint64_t tick = 0;
    for (int attempt = 0; attempt < 20 && !edge.seen; ++attempt) edge = Capture(tick);
    ASSERT_TRUE(edge.seen) << "decimation " << decimation;
    EXPECT_NEAR(edge.edge, edge.trigger, 1.5) << "decimation " << decimation;
    const int64_t edgeNanos = edge.time + std::llround(edge.edge * 1e9 / rate_);
    const int64_t expected = gps.utcAtTickZero * 1'000'000'000 + std::llround(static_cast<double>(tick) * yq::kTickNanos);
    EXPECT_NEAR(static_cast<double>(edgeNanos - expected), 0.0, 1.5e9 / rate_) << "decimation " << decimation;
  }
}

}  // namespace
}  // namespace yq_test
