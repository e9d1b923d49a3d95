// One sweep step's arithmetic: the windowed transform and its bin order and
// level, the detectors and video averaging, the output scales, and the spur
// rejection that merges a step's two passes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "dsp/types.h"
#include "dsp/vector.h"
#include "instrument/engines/sweep/sweep_fft.h"
#include "instrument/engines/sweep/sweep_step_processor.h"
#include "zr/engines/sweep/sweep_processor.h"

namespace zr_test {

using namespace zr;

namespace {

// amplitude x e^(j 2 pi bin n / N).
std::vector<Cplx32f> Tone(int samples, int fftSize, double bin, double amplitude) {
  std::vector<Cplx32f> x(static_cast<size_t>(samples));
  for (int n = 0; n < samples; ++n) {
    const std::complex<double> v = std::polar(amplitude, 2.0 * std::numbers::pi * bin * n / fftSize);
    x[static_cast<size_t>(n)] = {static_cast<float>(v.real()), static_cast<float>(v.imag())};
  }
  return x;
}

double PowerDb(double amplitude) { return 20.0 * std::log10(amplitude); }

struct TransformCase {
  DSP::SpectrumWindowType window;
  int fftSize;
  int zeroPad;
  int bin;  // tone bin relative to the centre
};

class SweepTransform : public ::testing::TestWithParam<TransformCase> {};

// The window's sum equals the FFT length, so a tone in the middle of a bin
// reads |A|² there whatever the window and the zero fill, and no bin reads
// more; the spectrum runs from the most negative frequency up, the centre at
// N/2.
TEST_P(SweepTransform, ToneReadsItsPowerInItsBin) {
  const TransformCase& c = GetParam();
  const double amplitude = 0.25;
  for (instrument::SweepVideoUnits units : {instrument::SweepVideoUnits::kPower, instrument::SweepVideoUnits::kLog, instrument::SweepVideoUnits::kVoltage}) {
    instrument::SweepFFT_32fc fft(c.window, units, c.fftSize, c.zeroPad, false);
    const std::vector<Cplx32f> in = Tone(c.fftSize, c.fftSize, c.bin, amplitude);
    std::vector<float> out(static_cast<size_t>(c.fftSize));
    fft.FwdTransform(in.data(), out.data());
    const double expected = units == instrument::SweepVideoUnits::kLog       ? PowerDb(amplitude)
                            : units == instrument::SweepVideoUnits::kVoltage ? amplitude
                                                                 : amplitude * amplitude;
    const double tolerance = std::abs(expected) * 1e-3 + 1e-4;
    EXPECT_NEAR(out[static_cast<size_t>(c.fftSize / 2 + c.bin)], expected, tolerance);
    // A short flat-top window is flat over several bins: none exceeds the tone's.
    EXPECT_LE(*std::max_element(out.begin(), out.end()), expected + tolerance);
  }
}

INSTANTIATE_TEST_SUITE_P(Windows, SweepTransform,
                         ::testing::Values(TransformCase{DSP::SpectrumWinNuttall, 1024, 14, 37},
                                           TransformCase{DSP::SpectrumWinFlatTop, 64, 56, -5},
                                           TransformCase{DSP::SpectrumWinBlackman, 4096, 0, -1000},
                                           TransformCase{DSP::SpectrumWinRect, 512, 8, 0},
                                           // windowed by the long transform as it reads the samples,
                                           // each half of the spectrum written out as power
                                           TransformCase{DSP::SpectrumWinNuttall, 1 << 19, 3001, 12345},
                                           TransformCase{DSP::SpectrumWinFlatTop, 1 << 20, 200000, -70001}));

instrument::SweepStepConfig Config(instrument::SweepDetector detector, instrument::SweepVideoUnits units, int averages, double vbwWeight,
                       instrument::SweepOutputScale scale = instrument::SweepOutputScale::kDbm) {
  instrument::SweepStepConfig c;
  c.window = DSP::SpectrumWinNuttall;
  c.videoUnits = units;
  c.detector = detector;
  c.scale = scale;
  c.fftSize = 256;
  c.zeroPad = 0;
  c.averages = averages;
  c.vbwWeight = vbwWeight;
  return c;
}

// A pass whose blocks differ: a tone at bin 10 whose amplitude steps up every
// quarter FFT, so each block of the pass sees another mix.
std::vector<Cplx32f> SteppedTone(const instrument::SweepStepConfig& c) {
  const int hop = c.fftSize / 4;
  const int samples = c.fftSize + (c.averages - 1) * hop;
  std::vector<Cplx32f> x = Tone(samples, c.fftSize, 10, 1.0);
  for (int n = 0; n < samples; ++n) {
    const float scale = 0.1f * static_cast<float>(1 + n / hop);
    x[static_cast<size_t>(n)].re *= scale;
    x[static_cast<size_t>(n)].im *= scale;
  }
  return x;
}

// The pass's blocks transformed one by one, in power units.
std::vector<std::vector<float>> Blocks(const instrument::SweepStepConfig& c, const std::vector<Cplx32f>& in) {
  instrument::SweepFFT_32fc fft(c.window, instrument::SweepVideoUnits::kPower, c.fftSize, c.zeroPad, false);
  std::vector<std::vector<float>> blocks;
  for (int j = 0; j < c.averages; ++j) {
    blocks.emplace_back(static_cast<size_t>(c.fftSize));
    fft.FwdTransform(in.data() + j * (c.fftSize / 4), blocks.back().data());
  }
  return blocks;
}

struct Outputs {
  std::vector<float> min, max;
};

Outputs Process(const instrument::SweepStepConfig& c, const std::vector<Cplx32f>& in) {
  instrument::SweepStepProcessor<Cplx32f> processor(c);
  Outputs o{std::vector<float>(static_cast<size_t>(c.fftSize)), std::vector<float>(static_cast<size_t>(c.fftSize))};
  processor.ProcessInput(in.data(), o.min.data(), o.max.data());
  return o;
}

constexpr size_t kToneBin = 128 + 10;

TEST(SweepStep, OneBlockIsTheSameForEitherDetector) {
  const instrument::SweepStepConfig average = Config(instrument::SweepDetector::kAverage, instrument::SweepVideoUnits::kPower, 1, 1.0);
  const instrument::SweepStepConfig minMax = Config(instrument::SweepDetector::kMinMax, instrument::SweepVideoUnits::kPower, 1, 1.0);
  const std::vector<Cplx32f> in = SteppedTone(average);
  const Outputs a = Process(average, in);
  const Outputs m = Process(minMax, in);
  EXPECT_EQ(a.min, m.min);
  EXPECT_EQ(a.max, m.max);
  EXPECT_EQ(a.min, a.max);
}

// Video weight 1/4 with four blocks: the first three form the running mean,
// the fourth completes the mean of all four, which both outputs hold.
TEST(SweepStep, MinMaxDetectorAveragesUpToTheVideoWeight) {
  const instrument::SweepStepConfig c = Config(instrument::SweepDetector::kMinMax, instrument::SweepVideoUnits::kPower, 4, 0.25);
  const std::vector<Cplx32f> in = SteppedTone(c);
  const auto blocks = Blocks(c, in);
  const double mean = (blocks[0][kToneBin] + blocks[1][kToneBin] + blocks[2][kToneBin] + blocks[3][kToneBin]) / 4;
  const Outputs o = Process(c, in);
  EXPECT_NEAR(o.min[kToneBin], 10.0 * std::log10(mean), 1e-3);
  EXPECT_NEAR(o.max[kToneBin], o.min[kToneBin], 1e-3);
}

// Past the running mean, every block is blended in with the video weight and
// the outputs keep the lowest and highest blend.
TEST(SweepStep, MinMaxDetectorTracksTheBlendedExtremes) {
  const instrument::SweepStepConfig c = Config(instrument::SweepDetector::kMinMax, instrument::SweepVideoUnits::kPower, 6, 0.5);
  const std::vector<Cplx32f> in = SteppedTone(c);
  const auto blocks = Blocks(c, in);
  double acc = blocks[0][kToneBin];
  acc = 0.5 * acc + 0.5 * blocks[1][kToneBin];
  double lo = acc, hi = acc;
  for (int j = 2; j < 6; ++j) {
    acc = 0.5 * acc + 0.5 * blocks[static_cast<size_t>(j)][kToneBin];
    lo = std::min(lo, acc);
    hi = std::max(hi, acc);
  }
  const Outputs o = Process(c, in);
  EXPECT_NEAR(o.min[kToneBin], 10.0 * std::log10(lo), 1e-3);
  EXPECT_NEAR(o.max[kToneBin], 10.0 * std::log10(hi), 1e-3);
  EXPECT_LT(o.min[kToneBin], o.max[kToneBin] - 1.0f);
}

struct SingleSpectrumCase {
  instrument::SweepDetector detector;
  instrument::SweepVideoUnits units;
};

class SingleSpectrum : public ::testing::TestWithParam<SingleSpectrumCase> {};

// Wherever a pass yields one spectrum (the average detector; sample units,
// which take the first block only), the maximum trace is that spectrum too.
TEST_P(SingleSpectrum, MaximumEqualsMinimum) {
  const SingleSpectrumCase& p = GetParam();
  const instrument::SweepStepConfig c = Config(p.detector, p.units, 4, 0.25);
  const std::vector<Cplx32f> in = SteppedTone(c);
  const Outputs o = Process(c, in);
  EXPECT_EQ(o.min, o.max);
  if (p.units == instrument::SweepVideoUnits::kSample) {
    EXPECT_NEAR(o.min[kToneBin], 10.0 * std::log10(Blocks(c, in)[0][kToneBin]), 1e-3);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SingleSpectrum,
    ::testing::Values(SingleSpectrumCase{instrument::SweepDetector::kAverage, instrument::SweepVideoUnits::kLog},
                      SingleSpectrumCase{instrument::SweepDetector::kAverage, instrument::SweepVideoUnits::kVoltage},
                      SingleSpectrumCase{instrument::SweepDetector::kAverage, instrument::SweepVideoUnits::kPower},
                      SingleSpectrumCase{instrument::SweepDetector::kAverage, instrument::SweepVideoUnits::kSample},
                      SingleSpectrumCase{instrument::SweepDetector::kMinMax, instrument::SweepVideoUnits::kSample}));

// A tone of power 1 (0 dBm) reads the same in every video unit: 0 dB, or
// 223.6 mV in 50 ohms on the linear scale.
TEST(SweepStep, ScalesAgreeAcrossVideoUnits) {
  for (instrument::SweepVideoUnits units : {instrument::SweepVideoUnits::kLog, instrument::SweepVideoUnits::kVoltage, instrument::SweepVideoUnits::kPower}) {
    for (instrument::SweepOutputScale scale : {instrument::SweepOutputScale::kDbm, instrument::SweepOutputScale::kMillivolts}) {
      const instrument::SweepStepConfig c = Config(instrument::SweepDetector::kAverage, units, 2, 0.5, scale);
      const Outputs o = Process(c, Tone(256 + 64, 256, 10, 1.0));
      const double expected = scale == instrument::SweepOutputScale::kDbm ? 0.0 : 223.6;
      EXPECT_NEAR(o.max[kToneBin], expected, 0.01) << static_cast<int>(units);
    }
  }
}

struct Passes {
  DSP::Vector<float> maxA, minA, maxB, minB;
  explicit Passes(int n) {
    for (auto* v : {&maxA, &minA, &maxB, &minB}) v->resize(n);
  }
  void Fill(int n, float a, float b) {
    for (int i = 0; i < n; ++i) {
      maxA[i] = a;
      minA[i] = a - 1;
      maxB[i] = b;
      minB[i] = b - 1;
    }
  }
};

// Levels in dB for the log form, millivolts for the linear one; with a floor
// of -90 dBm (or 0.01 mV) in both passes, a bin of pass A that pass B lacks is
// replaced, one both show stays, and bins at either end compare with their
// three-bin sum.
TEST(SpurRejection, ReplacesWhatOnlyTheFirstPassShows) {
  constexpr int n = 16;
  for (bool linear : {false, true}) {
    SCOPED_TRACE(linear ? "linear" : "log");
    const float floor = linear ? 0.01f : -90.0f;
    const float high = linear ? 100.0f : -10.0f;
    Passes p(n);
    p.Fill(n, floor, floor);
    p.maxA[5] = high;  // a spur
    p.maxA[9] = high;  // a signal: pass B has it too
    p.maxB[9] = high;
    // At the ends: A a little above B's three-bin sum but below a five-bin one.
    p.maxA[0] = p.maxA[n - 1] = linear ? 0.035f : -85.0f;
    auto run = linear ? spurRejectLinear : spurRejectLog;
    run(p.maxA, p.minA, p.maxB, p.minB, 0, n);
    const float tolerance = linear ? 1e-6f : 1e-3f;
    EXPECT_NEAR(p.maxA[5], floor, tolerance);
    EXPECT_NEAR(p.minA[5], floor - 1, tolerance);
    EXPECT_NEAR(p.maxA[9], high, tolerance);
    EXPECT_NEAR(p.maxA[0], floor, tolerance);
    EXPECT_NEAR(p.maxA[n - 1], floor, tolerance);
    EXPECT_NEAR(p.maxA[3], floor, tolerance);
  }
}

// The narrow sweep merges only its trace's bins, from `start` on: the first
// of them still compare with their whole five-bin neighbourhood, in power.
TEST(SpurRejection, BinsFromALaterStartCompareWithTheirWholeNeighbourhood) {
  constexpr int n = 16;
  constexpr int start = 4;
  for (bool linear : {false, true}) {
    SCOPED_TRACE(linear ? "linear" : "log");
    // Pass B 2 dB below pass A everywhere: no bin is a spur.
    const float a = linear ? 0.7079f : -50.0f;
    const float b = linear ? 0.5623f : -52.0f;
    Passes p(n);
    p.Fill(n, a, b);
    auto run = linear ? spurRejectLinear : spurRejectLog;
    run(p.maxA, p.minA, p.maxB, p.minB, start, n);
    const float tolerance = linear ? 1e-6f : 1e-3f;
    for (int k = start; k < n; ++k) EXPECT_NEAR(p.maxA[k], a, tolerance) << "bin " << k;
  }
}

}  // namespace

}  // namespace zr_test
