#pragma once

// SweepStepProcessor: turns one capture pass of a sweep step (complex samples
// at the capture rate) into the step's minimum and maximum spectra, in the
// sweep's output units. The pass is cut into FFT blocks that start a quarter
// FFT apart; the detector and the video averaging combine them:
// - average detector: the mean of the blocks, in the video units;
// - min/max detector: the first blocks form a running mean until its weight
//   falls to the video weight w = VBW / RBW; from then on every block is
//   blended in exponentially with weight w, and the outputs keep the
//   element-wise minimum and maximum of the blended spectrum;
// - sample video units: the first block only.
// Wherever a pass yields one spectrum only (average detector, sample units),
// the maximum is that spectrum too, so a trace never reads an empty maximum.
//
// Written once for the zr and yq libraries, from plain numbers: each library
// maps its settings record onto SweepStepConfig.
//
// Life: the constructor plans everything (FFT, window, scratch);
// ProcessInput allocates nothing, takes no lock, and runs on one thread at a
// time, so each work thread owns one processor.

#include <cstdint>

#include "dsp/types.h"
#include "dsp/vector.h"
#include "instrument/engines/sweep/sweep_fft.h"

enum class SweepDetector { kAverage = 0, kMinMax = 1 };

// Units of the spectra ProcessInput delivers.
enum class SweepOutputScale {
  kDbm,         // dB (power referred to full scale, in the library's dBm scale)
  kMillivolts,  // millivolts RMS in 50 ohms
  kUnchanged,   // left in the video units
};

struct SweepStepConfig {
  DSP::SpectrumWindowType window = DSP::SpectrumWinNuttall;
  SweepVideoUnits videoUnits = SweepVideoUnits::kPower;
  SweepDetector detector = SweepDetector::kAverage;
  SweepOutputScale scale = SweepOutputScale::kDbm;
  int fftSize = 64;        // power of two
  int zeroPad = 0;         // fftSize minus the window length
  int averages = 1;        // FFT blocks per pass, at least 1
  double vbwWeight = 1.0;  // VBW / RBW, 0 < w <= 1
};

class SweepStepProcessor {
 public:
  explicit SweepStepProcessor(const SweepStepConfig& config);
  SweepStepProcessor(const SweepStepProcessor&) = delete;
  SweepStepProcessor& operator=(const SweepStepProcessor&) = delete;

  // Samples one pass reads: the window length plus a quarter FFT per extra
  // block.
  int64_t SamplesPerPass() const;

  // Reads one pass from `in` and writes fftSize values to each output.
  void ProcessInput(const Cplx32f* in, float* outMin, float* outMax);

  const SweepStepConfig& Config() const { return config_; }

 private:
  void ProcessMinMax(const Cplx32f* in, float* outMin, float* outMax);
  void ProcessAverage(const Cplx32f* in, float* out);
  void ConvertToScale(float* values);

  const SweepStepConfig config_;
  const int hop_;
  SweepFFT_32fc transform_;
  DSP::Vector<float> block_;
  DSP::Vector<float> accumulator_;
};
