// A step taken piece by piece as it arrives gives exactly what the whole
// step gives, whatever the pieces' lengths: blocks that span two pieces, pieces
// shorter than a hop, and samples past the pass.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "instrument/engines/sweep/sweep_step_processor.h"

namespace instrument_test {

namespace {

std::vector<Cplx32f> Noise(int64_t count) {
  std::mt19937 random(7);
  std::normal_distribution<float> gauss(0.0f, 0.1f);
  std::vector<Cplx32f> samples(static_cast<size_t>(count));
  for (Cplx32f& s : samples) s = {gauss(random), gauss(random)};
  return samples;
}

TEST(SweepStepProcessor, PiecewiseMatchesTheWholePass) {
  struct Case {
    const char* name;
    instrument::SweepDetector detector;
    instrument::SweepVideoUnits units;
    double vbwWeight;
    int averages;
  };
  const Case cases[] = {
      {"average, power", instrument::SweepDetector::kAverage, instrument::SweepVideoUnits::kPower, 1.0, 37},
      {"min/max, log, running mean then blend", instrument::SweepDetector::kMinMax, instrument::SweepVideoUnits::kLog, 0.1, 41},
      {"min/max, voltage", instrument::SweepDetector::kMinMax, instrument::SweepVideoUnits::kVoltage, 0.5, 9},
      {"sample units: the first block", instrument::SweepDetector::kAverage, instrument::SweepVideoUnits::kSample, 1.0, 12},
  };
  const int64_t pieceLengths[] = {1, 100, 256, 1000, 2048, 5000};
  for (const Case& c : cases) {
    instrument::SweepStepConfig config;
    config.detector = c.detector;
    config.videoUnits = c.units;
    config.vbwWeight = c.vbwWeight;
    config.averages = c.averages;
    config.fftSize = 1024;
    config.zeroPad = 200;
    config.piecewise = true;
    instrument::SweepStepProcessor processor(config);
    // More samples than the pass reads, as a step of whole packets brings.
    const std::vector<Cplx32f> in = Noise(processor.SamplesPerPass() + 777);

    std::vector<float> wholeMin(1024), wholeMax(1024);
    processor.ProcessInput(in.data(), wholeMin.data(), wholeMax.data());
    for (const int64_t piece : pieceLengths) {
      std::vector<float> min(1024, -1.0f), max(1024, -1.0f);
      processor.BeginPass(min.data(), max.data());
      std::vector<Cplx32f> scratch(static_cast<size_t>(piece));
      for (int64_t at = 0; at < static_cast<int64_t>(in.size()); at += piece) {
        const int64_t n = std::min<int64_t>(piece, static_cast<int64_t>(in.size()) - at);
        // A copy that is overwritten once fed: the processor keeps what it needs.
        std::copy_n(in.begin() + at, n, scratch.begin());
        processor.Feed(scratch.data(), n);
        std::fill(scratch.begin(), scratch.end(), Cplx32f{1e3f, 1e3f});
      }
      processor.EndPass();
      EXPECT_EQ(min, wholeMin) << c.name << ", pieces of " << piece;
      EXPECT_EQ(max, wholeMax) << c.name << ", pieces of " << piece;
    }
  }
}

}  // namespace

}  // namespace instrument_test
