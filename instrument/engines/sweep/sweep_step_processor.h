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
// The samples are the template's argument, as SweepFFT's: the streaming
// sweeps feed the unit's 16-bit counts straight from their ring (Cplx16s),
// the narrow sweeps their filtered and decimated floats (Cplx32f). One
// template rather than a processor that converts counts to floats first: the
// counts are converted as each block is windowed, in the pass that windowed
// floats before, and the piecewise tail keeps counts, at half the bytes.
//
// A pass is taken whole (ProcessInput) or piece by piece as it arrives
// (BeginPass, Feed, EndPass: for passes too long to hold, a step of a long
// sweep time). Both give the same values from the same samples: the blocks
// are combined in the same order by the same arithmetic.
//
// Life: the constructor plans everything (FFT, window, scratch, and for a
// piecewise processor the samples a block spanning two pieces needs);
// processing allocates nothing, takes no lock, and runs on one thread at a
// time, so each work thread owns one processor.

#include <cstdint>

#include "dsp/types.h"
#include "dsp/vector.h"
#include "instrument/engines/sweep/sweep_fft.h"

namespace instrument {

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
  bool piecewise = false;  // Feed is used: keeps the samples a block spanning two pieces needs
  int converterOffset = 0;  // 16-bit samples: counts taken off both parts (the unit's DC offset); floats: 0
  int transformThreads = 1;  // 2: a long transform's passes shared with a helper thread (SweepFFT)
};

template <typename Sample>
class SweepStepProcessor {
 public:
  explicit SweepStepProcessor(const SweepStepConfig& config);
  SweepStepProcessor(const SweepStepProcessor&) = delete;
  SweepStepProcessor& operator=(const SweepStepProcessor&) = delete;

  // Samples one pass reads: the window length plus a quarter FFT per extra
  // block.
  int64_t SamplesPerPass() const;

  // Reads one pass from `in` and writes fftSize values to each output.
  void ProcessInput(const Sample* in, float* outMin, float* outMax);

  // Piecewise (config.piecewise): a pass whose fftSize values go to the
  // outputs, which stay the caller's and in place until EndPass.
  void BeginPass(float* outMin, float* outMax);
  // The pass's next `count` samples, in order, in pieces of any length;
  // samples past SamplesPerPass are ignored. The samples may be reused once
  // Feed returns.
  void Feed(const Sample* in, int64_t count);
  // After SamplesPerPass samples were fed: completes the outputs.
  void EndPass();

  const SweepStepConfig& Config() const { return config_; }

 private:
  // The pass in progress: its outputs, blocks combined so far, and the
  // running-mean weight of the min/max detector.
  struct Pass {
    float* outMin = nullptr;
    float* outMax = nullptr;
    int blocks = 0;
    double meanWeight = 1.0;
    int nextDivisor = 2;
    bool noOutputYet = true;
  };

  int BlocksPerPass() const;
  // The min/max detector's passes blend their blocks in the accumulator; the
  // others sum them into the minimum output.
  bool BlendsBlocks() const;
  void StartPass(float* outMin, float* outMax);
  void AddBlock(const Sample* in);
  void AddMinMaxBlock(const Sample* in);
  void AddAverageBlock(const Sample* in);
  // Keeps the samples from the next block's start on, which the next piece
  // completes.
  void KeepTail(const Sample* in, int64_t pieceStart);
  // n values from the video units to the output scale.
  void ConvertToScale(float* values, int n);

  const SweepStepConfig config_;
  const int hop_;
  SweepFFT<Sample> transform_;
  DSP::Vector<float> block_;
  DSP::Vector<float> accumulator_;
  Pass pass_;
  // Piecewise: samples [tailStart_, fed_) of the pass, fewer than a window,
  // with room for a window more, so that a block spanning two pieces is read
  // from one place.
  DSP::Vector<Sample> tail_;
  int64_t tailStart_ = 0;
  int64_t fed_ = 0;
};

extern template class SweepStepProcessor<Cplx32f>;
extern template class SweepStepProcessor<Cplx16s>;

}  // namespace instrument
