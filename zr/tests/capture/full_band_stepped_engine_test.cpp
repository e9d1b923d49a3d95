// FullBandSteppedEngine against the simulated run program: order, placement
// and conversion of every step, the slots kept in flight, the start/finish
// protocol and a failed step.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "zr/core/transport/command_list.h"
#include "zr/core/transport/device_interface.h"
#include "zr/engines/full_band_stepped/full_band_stepped_engine.h"
#include "zr/tests/maintenance/instrument_transport.h"

namespace zr_test {

using namespace zr;

namespace {


// The packets of a capture: per step an initiate and its segment fetches.
CommandList CaptureList(int steps, int segments) {
  CommandList list;
  for (int step = 0; step < steps; ++step) {
    if (step > 0) list.GotoNextCommandPacket();
    list.AddInitiateFullBandIQ(zrTriggerTypeImm, 1.0);
    for (int s = 0; s < segments; ++s) list.AddFetchFullBandIQSegment(static_cast<uint16_t>(s));
  }
  return list;
}

FullBandConfig Config(int steps, int points) {
  const int rounded = (points + 8191) / 8192 * 8192;
  return {steps, points, rounded, rounded / 2048, rounded * 4};
}

constexpr float kFullScale = 32768.0f;

// Step k of capture pass p (0-based) came from the unit's capture
// p * steps + k + 1, sample n of it.
void ExpectStepsInOrder(const std::vector<float>& iq, int steps, int points, int pass) {
  for (int k = 0; k < steps; ++k) {
    const float capture = static_cast<float>(pass * steps + k + 1) / kFullScale;
    for (int n = 0; n < points; ++n) {
      const size_t at = 2 * (static_cast<size_t>(k) * static_cast<size_t>(points) + static_cast<size_t>(n));
      ASSERT_EQ(iq[at], capture) << "step " << k << " sample " << n;
      ASSERT_EQ(iq[at + 1], static_cast<float>(std::min(n, 32765)) / kFullScale) << "step " << k << " sample " << n;
    }
  }
}

struct CaptureCase {
  const char* name;
  int steps;
  int points;
};

class FullBandEngine : public testing::TestWithParam<CaptureCase> {};

TEST_P(FullBandEngine, StepsArriveInOrderConvertedFromFullScale) {
  const CaptureCase c = GetParam();
  const FullBandConfig config = Config(c.steps, c.points);
  InstrumentTransport unit;
  FullBandSteppedEngine engine(unit, CaptureList(c.steps, config.segments), config);
  std::vector<float> iq(2 * static_cast<size_t>(c.steps) * static_cast<size_t>(c.points));

  for (int pass = 0; pass < 2; ++pass) {
    ASSERT_EQ(engine.StartAcquisition(), zrNoError);
    ASSERT_EQ(engine.FinishAcquisition(iq.data()), zrNoError);
    ExpectStepsInOrder(iq, c.steps, c.points, pass);
  }
  EXPECT_EQ(unit.dataTransfers, 2 * c.steps);
  EXPECT_EQ(unit.maxInFlight, std::min(c.steps, DeviceInterface::kSlotCount));
}

INSTANTIATE_TEST_SUITE_P(
    Captures, FullBandEngine,
    testing::Values(CaptureCase{"one step, default samples", 1, 32768},
                    // 32 steps in flight, then 8 slots posted again.
                    CaptureCase{"forty steps of 5000 samples in 8192", 40, 5000},
                    // Points 32766 and 32767 repeat point 32765.
                    CaptureCase{"full blocks", 3, 32768}, CaptureCase{"64 steps", 64, 2048}),
    [](const auto& info) {
      std::string name = info.param.name;
      std::replace_if(name.begin(), name.end(), [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
      return name;
    });

TEST(FullBandEngineProtocol, OneCaptureAtATime) {
  const FullBandConfig config = Config(2, 2048);
  InstrumentTransport unit;
  FullBandSteppedEngine engine(unit, CaptureList(2, config.segments), config);
  std::vector<float> iq(2 * 2 * 2048);

  EXPECT_EQ(engine.FinishAcquisition(iq.data()), zrMeasErr);
  ASSERT_EQ(engine.StartAcquisition(), zrNoError);
  EXPECT_EQ(engine.StartAcquisition(), zrMeasErr);
  EXPECT_EQ(engine.FinishAcquisition(iq.data()), zrNoError);
  EXPECT_EQ(engine.FinishAcquisition(iq.data()), zrMeasErr);
  EXPECT_EQ(unit.dataTransfers, 2);
}

TEST(FullBandEngineProtocol, AFailedStepDeliversTheTransportStatusAndNoSamples) {
  const FullBandConfig config = Config(40, 4096);
  InstrumentTransport unit;
  unit.shortTransfer = 35;  // a step posted again after the first 32
  FullBandSteppedEngine engine(unit, CaptureList(40, config.segments), config);
  std::vector<float> iq(2 * 40 * 4096, -7.0f);

  ASSERT_EQ(engine.StartAcquisition(), zrNoError);
  EXPECT_EQ(engine.FinishAcquisition(iq.data()), zrConnectionLostErr);
  EXPECT_TRUE(std::all_of(iq.begin(), iq.end(), [](float v) { return v == -7.0f; }));
  // The engine is idle again: a new capture can start (and reports the lost
  // connection, which stays).
  ASSERT_EQ(engine.StartAcquisition(), zrNoError);
  EXPECT_EQ(engine.FinishAcquisition(iq.data()), zrConnectionLostErr);
}

TEST(FullBandEngineProtocol, DestroyedWithACaptureStartedButNotFinished) {
  const FullBandConfig config = Config(40, 2048);
  InstrumentTransport unit;
  {
    FullBandSteppedEngine engine(unit, CaptureList(40, config.segments), config);
    ASSERT_EQ(engine.StartAcquisition(), zrNoError);
  }
  // Stopped before the capture began, or after all of it: never half way,
  // with transfers left on the slots.
  EXPECT_TRUE(unit.dataTransfers == 0 || unit.dataTransfers == 40) << unit.dataTransfers;
}

}  // namespace

}  // namespace zr_test
