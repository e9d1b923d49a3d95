#pragma once

// VideoIIRNarrow: the spectrum processor of the narrow-RBW engine, the
// complex sibling of VideoIIR. It slides a window of Nd = N / F points over
// a step's decimated complex stream in hops of a quarter window, transforms
// each frame and keeps the Qd = Nd / 4 bins centred on 0 Hz (negative
// frequencies first), then detects as VideoIIR does (VideoDetector).
//
// A stream shorter than the window is read up to its end and the rest of
// the frame is zero: no frame reads past the stream.
//
// Life: the constructor sizes everything; Process allocates nothing.

#include <vector>

#include "dsp/fft.h"
#include "dsp/types.h"
#include "wz/core/settings/sweep_plan_records.h"
#include "wz/engines/sweep/video_detector.h"
#include "wz/engines/sweep/video_iir.h"

namespace wz {

class VideoIIRNarrow {
 public:
  // `samples`: decimated complex samples a step gives the processor.
  VideoIIRNarrow(const SweepProcessing& settings, const SweepInfo* info, int samples);

  void Process(const Cplx64f* in, double* min, double* max, int units, int detector, int scale, bool flip);

  int Bins() const { return qd_; }
  int Frames() const { return frames_; }

 private:
  void Transform(const Cplx64f* in, int available, int units);

  int nd_;
  int qd_;
  int wd_;
  int samples_;
  int hop_;
  int frames_;
  std::vector<double> window_;  // scaled by 1 / Nd: the transform is not divided
  std::vector<Cplx64f> frame_;
  std::vector<double> values_;
  VideoDetector detector_;
  DSP::FFT_64fc fft_;
};

}  // namespace wz
