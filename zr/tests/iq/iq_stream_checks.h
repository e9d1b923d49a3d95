#pragma once

// Stream checks that the engine tests and the end-to-end tests run alike,
// each over its own fetch: an engine's GetIQ or the zrGetIQ export. A fetch
// is callable as
//   std::vector<std::complex<double>> fetch(int n, ZrBool purge, IQPacket* out,
//                                           std::vector<double>* triggers)
// returning n samples in full-scale units (16-bit samples divided by 32768)
// with the packet's outputs in *out (null: not wanted) and the trigger
// buffer in *triggers (null: none).
//
// The streams these checks read run with the simulated unit paced at the
// instrument's own rate, a quarter of it under the sanitizers
// (kStreamPacing, set before the stream starts). A unit that delivers as fast
// as transfers are posted lets the engine fill the ring faster than a test
// thread starved by a loaded machine drains it, so that every window has a
// loss, and a purge is overrun before its first read. Paced, a loss needs the
// test thread kept away for the ring's whole half second (which the
// slow-reader check does on purpose). Should one still come (a machine so
// loaded that the engine drops a block), a check that needs a gap-free run
// reads again, or starts a fresh run, within kGapFreeTries tries.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <complex>
#include <cstdint>
#include <thread>
#include <vector>

#include "sim/zr/instrument.h"
#include "zr/core/settings/device_records.h"
#include "zr/tests/iq/iq_signal_measure.h"
#include "platform/sanitizers.h"

namespace zr_test {

using namespace zr;

using Samples = std::vector<std::complex<double>>;

// The share of the unit's real rate at which the checked streams are produced.
// The sanitizer builds' host chain runs slower than the instrument on a
// loaded machine (the long decimation filters above all), and an unpaced unit
// outruns it just the same: there the unit runs at a quarter of its rate.
#if defined(VANTREL_THREAD_SANITIZER) || defined(VANTREL_ADDRESS_SANITIZER)
inline constexpr double kStreamPacing = 0.25;
#else
inline constexpr double kStreamPacing = 1.0;
#endif

inline constexpr int kGapFreeTries = 50;

// n samples read after the previous ones without a gap.
template <typename Fetch>
Samples FetchGapFree(Fetch&& fetch, int n) {
  for (int attempt = 0; attempt < kGapFreeTries; ++attempt) {
    IQPacket packet;
    Samples x = fetch(n, zrFalse, &packet, nullptr);
    if (packet.sampleLoss == zrFalse) return x;
  }
  ADD_FAILURE() << "every window had a loss";
  return {};
}

// Fetches of one block each are stamped exactly one block duration apart.
// The first blocks of a stream may share the anchor time (a host clock that
// stands still in a test), so the comparison starts a few blocks in.
template <typename Fetch>
void ExpectBlocksStampedOneBlockApart(Fetch&& fetch, int block, double sampleRate) {
  IQPacket packet;
  fetch(3 * block, zrFalse, nullptr, nullptr);
  fetch(block, zrFalse, &packet, nullptr);
  int64_t previous = packet.timestamp;
  const auto blockNanos = static_cast<int64_t>(block * (1e9 / sampleRate));
  int compared = 0;
  for (int i = 0; i < 12 && compared < 6; ++i) {
    fetch(block, zrFalse, &packet, nullptr);
    // After a discard the stream resumes later: no step to compare.
    if (packet.sampleLoss == zrFalse) {
      EXPECT_EQ(packet.timestamp - previous, blockNanos);
      ++compared;
    }
    previous = packet.timestamp;
  }
  EXPECT_GE(compared, 3);
}

// A burst of the scene's tones starts at a trigger two blocks ahead of the
// unit's clock; the reported trigger position must fall on the burst's
// rising edge (within a sample: the filters' rounding). ticksPerOutput: the
// unit's 250 MHz ticks per delivered sample; toneAmplitude: the burst's
// amplitude as delivered. A run with a loss in it holds no edge to go by: a
// fresh burst is started.
template <typename Fetch>
void ExpectTriggerAtTheBurstItMarks(Fetch&& fetch, sim::zr::Instrument& unit, int block, double ticksPerOutput,
                                    double toneAmplitude) {
  for (int attempt = 0; attempt < kGapFreeTries; ++attempt) {
    fetch(block, zrTrue, nullptr, nullptr);
    unit.StartTriggeredBurstAhead(static_cast<uint64_t>(2.0 * block * ticksPerOutput));

    Samples stream;
    double trigger = -1.0;
    bool lost = false;
    // Generous: on a loaded machine the ring may hold a backlog of blocks.
    for (int i = 0; i < 100 && !lost && (trigger < 0 || stream.size() < trigger + block); ++i) {
      std::vector<double> triggers(4);
      const size_t offset = stream.size();
      IQPacket packet;
      const Samples x = fetch(block, zrFalse, &packet, &triggers);
      lost = packet.sampleLoss == zrTrue;
      stream.insert(stream.end(), x.begin(), x.end());
      if (trigger < 0 && triggers[0] != 0.0) trigger = static_cast<double>(offset) + triggers[0];
    }
    if (lost) continue;
    ASSERT_GE(trigger, 0.0) << "no trigger reported";
    const double edge = RisingEdge(stream, static_cast<size_t>(std::max(trigger - 64.0, 1.0)), 0.5 * toneAmplitude);
    EXPECT_NEAR(edge, trigger, 1.0);
    return;
  }
  ADD_FAILURE() << "every run had a loss";
}

// A client that stays away longer than the ring's half second sees the loss
// flag; a purging fetch then starts afresh without one, and its samples carry
// the tone at `cyclesPerSample` with `toneAmplitude`. A block the engine
// drops after the purge is a fresh loss, flagged on the fetch it falls in:
// purging fetches are tried again, so only a flag that a purge fails to clear
// fails every one.
template <typename Fetch>
void ExpectSlowReaderSeesLossAndPurgeRestarts(Fetch&& fetch, sim::zr::Instrument& unit, double cyclesPerSample,
                                              double toneAmplitude) {
  constexpr uint64_t kTicksPastTheRing = 200'000'000;  // 0.8 s of the unit's clock
  IQPacket packet;
  fetch(1000, zrTrue, &packet, nullptr);
  const uint64_t from = unit.Clock();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (unit.Clock() - from < kTicksPastTheRing && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  fetch(1000, zrFalse, &packet, nullptr);
  EXPECT_EQ(packet.sampleLoss, zrTrue);
  Samples x;
  for (int attempt = 0; attempt < kGapFreeTries; ++attempt) {
    x = fetch(4096, zrTrue, &packet, nullptr);
    if (packet.sampleLoss == zrFalse) break;
  }
  ASSERT_EQ(packet.sampleLoss, zrFalse) << "every purging fetch had a loss";
  EXPECT_NEAR(Db(ToneAmplitude(x, cyclesPerSample)), Db(toneAmplitude), 0.1);
}

}  // namespace zr_test
