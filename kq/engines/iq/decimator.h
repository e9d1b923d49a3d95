#pragma once

// Decimator: the I/Q engine's low-pass filtering and decimation by 2^d of
// blocks of 16384 samples at the stream rate. The first stage (2048 taps,
// full rate) also carries the receiver's amplitude and IF-flatness
// correction, so that its output is calibrated; for d >= 4 it keeps a fixed
// 25 kHz band and thins by 8 so that the 512-tap second stage, which sets
// the configured bandwidth, runs at an eighth of the rate. Filter histories
// and decimation phases carry from block to block: the blocks form one
// continuous stream.
//
// Built with the engine, on the caller's thread, so that a failed allocation
// leaves through the engine's constructor; then used on the worker only.
// ApplyCorrections and Process allocate nothing.

#include <memory>

#include "kq/engines/iq/ipps_fir_record.h"
#include "kq/engines/shared/aligned_array.h"
#include "kq/engines/shared/ipps_fft_record.h"

namespace kq {

class Decimator {
 public:
  static constexpr int kBlockSamples = 16384;
  static constexpr int kFirstStageTaps = 2048;
  static constexpr int kSecondStageTaps = 512;
  // Entries of a correction array: the bins of a 2048-point FFT at the
  // stream rate.
  static constexpr int kCorrectionBins = 2048;

  // d 0..7; relativeBandwidth the I/Q bandwidth over the stream rate.
  // Throws vt_exception or std::bad_alloc when memory or a plan cannot be had.
  Decimator(int d, double relativeBandwidth);

  // Shapes the first stage by correctionDb (kCorrectionBins values, dB, in
  // FFT bin order) plus 3 dB. Called once, before Process.
  void ApplyCorrections(const double* correctionDb);

  // Filters and decimates kBlockSamples samples in place; returns the
  // samples kept (kBlockSamples >> d), at the front of block.
  int Process(Ipp64fc* block);

 private:
  const int d_;
  const double cutoff_;  // cycles per input sample
  IppsFFT_64fc correctionFft_;
  IppsFIR_64fc first_;
  std::unique_ptr<IppsFIR_64fc> second_;  // d >= 4 only
  int firstPhase_ = 0;
  int secondPhase_ = 0;
  AlignedArray<Ipp64fc> x_;
  AlignedArray<Ipp64fc> y_;
};

}  // namespace kq
