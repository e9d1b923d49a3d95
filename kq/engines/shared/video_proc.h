#pragma once

// Video processing: one block of complex samples becomes a minimum and a
// maximum trace of FFT bins. The block is cut into frames that start an
// eighth of the window length apart, each frame is transformed by the
// configuration's FFT, runs of consecutive frames are averaged (a video ratio
// RBW / VBW of r averages 8r - 7 frames, which together span r window
// lengths), and the traces are the element-wise minimum and maximum over the
// runs (detector 0) or their mean (any other detector). Averaging happens in
// the FFT's units; the traces are converted to dB at the end.
//
// Built once per configuration (allocates every buffer); Process allocates
// nothing and serves one thread at a time.

#include "kq/engines/shared/aligned_array.h"
#include "kq/engines/shared/fft.h"
#include "platform/ipp/ipp_types.h"

namespace kq {

class VideoProc {
 public:
  // fft is not owned and must outlive this object. blockLength counts the
  // samples of a block including, with skip256, the first 256 that are not
  // used.
  VideoProc(FFT* fft, int detector, double videoRatio, int blockLength, bool skip256);
  VideoProc(const VideoProc&) = delete;
  VideoProc& operator=(const VideoProc&) = delete;

  // Fills N values of each trace; with no transform (N below 8) one value
  // each: 10 log10 of the mean power of 256 samples, + 2.5 dB. With
  // `conjugate`, the block's samples are conjugated in place (and left so).
  // The block holds blockLength samples.
  void Process(Ipp64fc* block, double* outMin, double* outMax, bool conjugate);

  int detector;
  int blockLength;
  int frameStep = 0;  // 0 when no frames are planned
  int frames = 0;
  int runLength = 0;
  int runs = 0;
  bool skip256;

 private:
  void AverageRuns();
  void SumRunAnewWhereUndefined(int run);
  void Detect(double* outMin, double* outMax);
  void ConvertToDb(double* trace) const;

  FFT* fft_;
  AlignedArray<double> frameBuffers_;  // frames x N, one FFT output per frame
  AlignedArray<double> runBuffers_;    // runs x N, one averaged run each
};

}  // namespace kq
