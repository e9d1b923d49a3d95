#include "wz/engines/realtime/realtime_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "wz/engines/realtime/realtime_plan.h"

namespace wz_test {
using namespace wz;
namespace {

constexpr double kCentre = 900e6;
constexpr double kIF = 20e6;  // where the fixed LO puts the centre in the 80 MS/s stream

// A continuous real tone at `offset` Hz from the tuned centre, one transfer
// at a time.
class ToneStream {
 public:
  explicit ToneStream(double offset) : step_(2 * std::numbers::pi * (kIF + offset) / 80e6) {}
  const int16_t* Next() {
    for (int16_t& s : transfer_) s = static_cast<int16_t>(std::lround(8192 * std::cos(step_ * static_cast<double>(n_++))));
    return transfer_.data();
  }

 private:
  double step_;
  int64_t n_ = 0;
  std::vector<int16_t> transfer_ = std::vector<int16_t>(RealTimeSampleRing::kTransferSamples);
};

struct Frame {
  std::vector<float> min, max, density, persistence;
};

class EngineRealTimeTest : public testing::Test {
 protected:
  void Plan(double span, bool inverted) {
    settings_.center = kCentre;
    settings_.span = span;
    settings_.rbw = 10e3;
    settings_.referenceLevel = 0.0;
    ASSERT_GT(PlanRealTime(settings_, 1.0, kRealTime50A, info_), 0.0);
    if (inverted) info_.patches.Append(Patch{.inversion = 1});
  }

  // Feeds the stream until a frame is out, then takes it.
  Frame Next(RealTimeEngine& engine, ToneStream& tone) {
    const RealTimeGeometry& g = engine.Geometry();
    const int64_t perFrame = static_cast<int64_t>(g.fftsPerFrame) * g.hop + g.fftSize;
    for (int64_t fed = 0; fed < perFrame + RealTimeSampleRing::kTransferSamples;
         fed += RealTimeSampleRing::kTransferSamples) {
      engine.Store(tone.Next());
    }
    Frame f;
    const int points = g.imageWidth * g.binsPerColumn;
    f.min.resize(points);
    f.max.resize(points);
    f.density.resize(static_cast<size_t>(g.imageWidth) * 256);
    f.persistence.resize(f.density.size());
    EXPECT_EQ(engine.GetSweepFrame(f.min.data(), f.max.data(), f.density.data(), f.persistence.data()), 0);
    return f;
  }

  Settings50A settings_;
  SweepInfo info_;
};

// The highest image row hit in a column.
int TopRow(const Frame& f, int width, int column) {
  for (int row = 255; row >= 0; --row) {
    if (f.density[static_cast<size_t>(row) * width + column] > 0) return row;
  }
  return -1;
}

TEST_F(EngineRealTimeTest, ToneLandsInItsColumnWithFullPersistence) {
  struct Case {
    double span, offset;
    bool inverted;
  };
  const Case cases[] = {{5e6, 1.25e6, false}, {20e6, -6e6, false}, {5e6, 1.25e6, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.span << " " << c.offset << (c.inverted ? " inverted" : ""));
    info_ = SweepInfo{};
    Plan(c.span, c.inverted);
    RealTimeEngine engine(&settings_, &info_, {}, false);
    ToneStream tone(c.offset);
    const RealTimeGeometry& g = engine.Geometry();
    // With an inverted step the spectrum is mirrored, so the output mirrors
    // about the sweep's middle.
    double expectedPoint = (kCentre + c.offset - info_.startFrequency) / info_.binSize;
    if (c.inverted) expectedPoint = g.imageWidth * g.binsPerColumn - 1 - expectedPoint + 2 * info_.binOffset;

    for (int frame = 0; frame < 3; ++frame) {
      const Frame f = Next(engine, tone);
      const auto peak = std::max_element(f.max.begin(), f.max.end()) - f.max.begin();
      EXPECT_NEAR(static_cast<double>(peak), expectedPoint, 2.0);
      EXPECT_LE(f.min[peak], f.max[peak]);
      // A -12 dBFS tone read through a mean-1 window: (8192/32768/2)^2, in dBm.
      EXPECT_NEAR(f.max[peak], 10 * std::log10(0.125 * 0.125), 1.5);

      const int column = static_cast<int>(peak) / g.binsPerColumn;
      const int farColumn = (column + g.imageWidth / 2) % g.imageWidth;
      const int top = TopRow(f, g.imageWidth, column);
      EXPECT_GT(top, TopRow(f, g.imageWidth, farColumn));
      EXPECT_FLOAT_EQ(f.persistence[static_cast<size_t>(top) * g.imageWidth + column], 1.0f);
    }
  }
}

// The traces leave in the settings' unit with the plan's corrections: dBm
// plus the correction on a log scale, mV times the factor on a linear one.
TEST_F(EngineRealTimeTest, TracesAreInTheSettingsUnitWithTheCorrections) {
  struct Case {
    bool logScale;
    double correction, expected;
  };
  const double power = 0.125 * 0.125;
  const Case cases[] = {{true, 3.0, 10 * std::log10(power) + 3.0}, {false, 2.0, 223.6 * std::sqrt(power) * 2.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logScale ? "log" : "linear");
    info_ = SweepInfo{};
    Plan(5e6, false);
    settings_.logScale = c.logScale;
    const std::vector<double> corrections(static_cast<size_t>(info_.fftSize), c.correction);
    RealTimeEngine engine(&settings_, &info_, corrections, false);
    ToneStream tone(1.25e6);
    const Frame f = Next(engine, tone);
    const float peak = *std::max_element(f.max.begin(), f.max.end());
    EXPECT_NEAR(peak, c.expected, c.logScale ? 1.5 : 0.2 * c.expected);
  }
}

// A tone that moves away leaves a trail that decays frame by frame.
TEST_F(EngineRealTimeTest, PersistenceDecaysWhereTheToneWas) {
  Plan(5e6, false);
  RealTimeEngine engine(&settings_, &info_, {}, false);
  ToneStream before(1e6);
  const Frame first = Next(engine, before);
  const int width = engine.Geometry().imageWidth;
  const auto peak = std::max_element(first.max.begin(), first.max.end()) - first.max.begin();
  const int column = static_cast<int>(peak) / engine.Geometry().binsPerColumn;
  const int top = TopRow(first, width, column);
  const size_t pixel = static_cast<size_t>(top) * width + column;

  ToneStream after(-1e6);
  // Frames mixing both tones may follow; then the old pixel only fades.
  float last = 1.0f;
  for (int frame = 0; frame < 6; ++frame) {
    const Frame f = Next(engine, after);
    EXPECT_LE(f.persistence[pixel], last);
    last = f.persistence[pixel];
  }
  EXPECT_GT(last, 0.0f);
  EXPECT_LT(last, 0.92f * 0.92f);
}

TEST_F(EngineRealTimeTest, OverlapSetsTheProbabilityOfInterceptTime) {
  Plan(5e6, false);
  settings_.realTimeOverlap = 0.5;
  RealTimeEngine engine(&settings_, &info_, {}, false);
  EXPECT_DOUBLE_EQ(engine.PoiTime(), 1.5 * info_.fftSize / 80e6);
}

}  // namespace
}  // namespace wz_test
