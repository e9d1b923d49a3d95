// A step taken piece by piece as it arrives gives exactly what the whole
// step gives, whatever the pieces' lengths: blocks that span two pieces, pieces
// shorter than a hop, and samples past the pass; for floats and for the
// unit's 16-bit samples alike. The 16-bit samples, converted as they are
// windowed, give the spectrum of the same samples converted first.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "dsp/convert.h"
#include "instrument/engines/sweep/sweep_fft.h"
#include "instrument/engines/sweep/sweep_step_processor.h"

namespace instrument_test {

namespace {

// Noise of a tenth of full scale around the converter's offset, for counts.
template <typename Sample>
std::vector<Sample> Noise(int64_t count, int offset = 0) {
  std::mt19937 random(7);
  std::normal_distribution<float> gauss(0.0f, 0.1f);
  std::vector<Sample> samples(static_cast<size_t>(count));
  for (Sample& s : samples) {
    if constexpr (std::is_same_v<Sample, Cplx16s>) {
      s = {static_cast<int16_t>(offset + std::lround(gauss(random) * 32768.0f)),
           static_cast<int16_t>(offset + std::lround(gauss(random) * 32768.0f))};
    } else {
      s = {gauss(random), gauss(random)};
    }
  }
  return samples;
}

template <typename Sample>
void ExpectPiecewiseMatchesTheWholePass(int offset) {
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
    config.converterOffset = offset;
    instrument::SweepStepProcessor<Sample> processor(config);
    // More samples than the pass reads, as a step of whole packets brings.
    const std::vector<Sample> in = Noise<Sample>(processor.SamplesPerPass() + 777, offset);

    std::vector<float> wholeMin(1024), wholeMax(1024);
    processor.ProcessInput(in.data(), wholeMin.data(), wholeMax.data());
    for (const int64_t piece : pieceLengths) {
      std::vector<float> min(1024, -1.0f), max(1024, -1.0f);
      processor.BeginPass(min.data(), max.data());
      std::vector<Sample> scratch(static_cast<size_t>(piece));
      for (int64_t at = 0; at < static_cast<int64_t>(in.size()); at += piece) {
        const int64_t n = std::min<int64_t>(piece, static_cast<int64_t>(in.size()) - at);
        // A copy that is overwritten once fed: the processor keeps what it needs.
        std::copy_n(in.begin() + at, n, scratch.begin());
        processor.Feed(scratch.data(), n);
        std::fill(scratch.begin(), scratch.end(), Sample{100, 100});
      }
      processor.EndPass();
      EXPECT_EQ(min, wholeMin) << c.name << ", pieces of " << piece;
      EXPECT_EQ(max, wholeMax) << c.name << ", pieces of " << piece;
    }
  }
}

TEST(SweepStepProcessor, PiecewiseMatchesTheWholePass) {
  {
    SCOPED_TRACE("floats");
    ExpectPiecewiseMatchesTheWholePass<Cplx32f>(0);
  }
  {
    SCOPED_TRACE("16-bit samples with an offset");
    ExpectPiecewiseMatchesTheWholePass<Cplx16s>(576);
  }
}

// The passes' outputs are their blocks' spectra combined and converted point
// by point, at a length of several times the finishing steps' chunks: the
// reference combines SweepFFT's spectra in double precision, as the detector
// describes, and converts them by formula.
TEST(SweepStepProcessor, OutputsAreTheBlocksCombinedAndConverted) {
  struct Case {
    const char* name;
    instrument::SweepDetector detector;
    instrument::SweepVideoUnits units;
    instrument::SweepOutputScale scale;
    double vbwWeight;
    int averages;
  };
  using instrument::SweepDetector;
  using instrument::SweepOutputScale;
  using instrument::SweepVideoUnits;
  const Case cases[] = {
      {"average, power, dBm", SweepDetector::kAverage, SweepVideoUnits::kPower, SweepOutputScale::kDbm, 1.0, 3},
      {"average, voltage, mV", SweepDetector::kAverage, SweepVideoUnits::kVoltage, SweepOutputScale::kMillivolts, 1.0, 2},
      {"sample, power, mV", SweepDetector::kAverage, SweepVideoUnits::kSample, SweepOutputScale::kMillivolts, 1.0, 3},
      {"min/max, power, dBm", SweepDetector::kMinMax, SweepVideoUnits::kPower, SweepOutputScale::kDbm, 0.5, 4},
      {"min/max, voltage, dBm", SweepDetector::kMinMax, SweepVideoUnits::kVoltage, SweepOutputScale::kDbm, 0.5, 3},
      {"min/max, log, unchanged", SweepDetector::kMinMax, SweepVideoUnits::kLog, SweepOutputScale::kUnchanged, 0.5, 3},
  };
  constexpr int kFftSize = 1 << 15;
  constexpr int kZeroPad = 5000;
  constexpr int kHop = kFftSize / 4;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    instrument::SweepStepConfig config;
    config.detector = c.detector;
    config.videoUnits = c.units;
    config.scale = c.scale;
    config.vbwWeight = c.vbwWeight;
    config.averages = c.averages;
    config.fftSize = kFftSize;
    config.zeroPad = kZeroPad;
    instrument::SweepStepProcessor<Cplx32f> processor(config);
    const std::vector<Cplx32f> in = Noise<Cplx32f>(processor.SamplesPerPass());
    std::vector<float> min(kFftSize), max(kFftSize);
    processor.ProcessInput(in.data(), min.data(), max.data());

    instrument::SweepFFT_32fc fft(config.window, c.units, kFftSize, kZeroPad, false);
    const int blocks = c.units == SweepVideoUnits::kSample ? 1 : c.averages;
    std::vector<std::vector<float>> spectra(static_cast<size_t>(blocks), std::vector<float>(kFftSize));
    for (int j = 0; j < blocks; ++j) fft.FwdTransform(in.data() + int64_t{j} * kHop, spectra[static_cast<size_t>(j)].data());
    const auto convert = [&](double v) {
      if (c.scale == SweepOutputScale::kUnchanged) return v;
      const bool voltage = c.units == SweepVideoUnits::kVoltage;
      if (c.scale == SweepOutputScale::kDbm) return (voltage ? 20.0 : 10.0) * std::log10(v);
      return 223.6 * (voltage ? v : std::sqrt(v));
    };
    for (int i = 0; i < kFftSize; ++i) {
      double expectedMin = 0.0, expectedMax = 0.0;
      if (c.detector == SweepDetector::kAverage) {
        double sum = 0.0;
        for (int j = 0; j < blocks; ++j) sum += spectra[static_cast<size_t>(j)][static_cast<size_t>(i)];
        expectedMin = expectedMax = sum / blocks;
      } else {
        // A running mean while its weight stays above the video weight, then
        // blends of that weight, the outputs keeping their extremes.
        double acc = 0.0;
        bool first = true;
        for (int j = 0; j < blocks; ++j) {
          const double mean = 1.0 / (j + 1);
          const double weight = mean > c.vbwWeight ? mean : c.vbwWeight;
          acc = acc * (1.0 - weight) + spectra[static_cast<size_t>(j)][static_cast<size_t>(i)] * weight;
          if (mean > c.vbwWeight) continue;
          expectedMin = first ? acc : std::min(expectedMin, acc);
          expectedMax = first ? acc : std::max(expectedMax, acc);
          first = false;
        }
      }
      expectedMin = convert(expectedMin);
      expectedMax = convert(expectedMax);
      // Single-precision combining and conversion: a few parts in a million
      // of the value, or of a decibel near 0 dB.
      ASSERT_NEAR(min[static_cast<size_t>(i)], expectedMin, 1e-4 * std::max(1.0, std::abs(expectedMin))) << "bin " << i;
      ASSERT_NEAR(max[static_cast<size_t>(i)], expectedMax, 1e-4 * std::max(1.0, std::abs(expectedMax))) << "bin " << i;
    }
  }
}

// The window carries the 16-bit full scale and the conjugation, and the
// kernel takes the offset off, in the short transforms' windowing pass and in
// the long ones' (four steps, from 2^19 points), where the samples are
// converted as the columns are gathered. A wrong sign of the conjugation
// mirrors the spectrum, a lost offset leaves a line at the centre, a lost
// scale shifts every bin by 90 dB.
TEST(SweepFFT, SixteenBitSamplesGiveTheSpectrumOfTheSamplesConvertedFirst) {
  using Units = instrument::SweepVideoUnits;
  struct Case {
    DSP::SpectrumWindowType window;
    Units units;
    int fftSize;
    int zeroPad;
    bool conjugate;
    int offset;
  };
  const Case cases[] = {
      {DSP::SpectrumWinNuttall, Units::kPower, 1024, 0, false, 0},
      {DSP::SpectrumWinFlatTop, Units::kLog, 4096, 1000, true, 576},
      {DSP::SpectrumWinBlackman, Units::kVoltage, 256, 17, false, -3},
      {DSP::SpectrumWinRect, Units::kSample, 64, 0, true, 576},
      {DSP::SpectrumWinNuttall, Units::kLog, 1 << 19, 3001, true, 576},
      {DSP::SpectrumWinFlatTop, Units::kPower, 1 << 19, 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "FFT " << c.fftSize << ", zero fill " << c.zeroPad << ", units "
                                    << static_cast<int>(c.units) << (c.conjugate ? ", conjugated" : "")
                                    << ", offset " << c.offset);
    const int window = c.fftSize - c.zeroPad;
    const std::vector<Cplx16s> counts = Noise<Cplx16s>(window, c.offset);
    std::vector<Cplx32f> converted(counts.size());
    DSP::Convert_DCOffset_16sc32fc(counts.data(), converted.data(), c.offset, window);

    instrument::SweepFFT_32fc floats(c.window, c.units, c.fftSize, c.zeroPad, c.conjugate);
    instrument::SweepFFT_16sc sixteen(c.window, c.units, c.fftSize, c.zeroPad, c.conjugate, c.offset);
    std::vector<float> expected(static_cast<size_t>(c.fftSize)), actual(expected.size());
    floats.FwdTransform(converted.data(), expected.data());
    sixteen.FwdTransform(counts.data(), actual.data());
    const float largest = *std::max_element(expected.begin(), expected.end());
    // dB values are compared as they are; the others relative to the peak.
    const float tolerance = c.units == Units::kLog ? 1e-3f : 1e-5f * largest;
    for (size_t i = 0; i < expected.size(); ++i) ASSERT_NEAR(actual[i], expected[i], tolerance) << "bin " << i;
  }
}

}  // namespace

}  // namespace instrument_test
