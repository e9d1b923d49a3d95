#pragma once

// VideoIIR: one worker's spectrum processor for a sweep step. It slides the
// window over the step's samples in hops of a quarter window, transforms each
// frame, takes the quarter of the spectrum that is the step's usable IF band
// (Q = N/4 bins from bin N/8 + bin offset), and combines the frames by the
// detector: the average of all frames, or the minimum and maximum of a
// video-filtered (first-order IIR) trace. The result goes out in dB,
// millivolts or linear power.
//
// Life: the constructor sizes every buffer and plans the transform; Process
// allocates nothing and runs on one thread at a time.
//
// Precision: samples enter as the ADC's 16-bit values and are windowed and
// transformed in single precision (the samples carry 14 bits); detection and
// video filtering (VideoDetector) accumulate in double.

#include <cstdint>
#include <vector>

#include "dsp/types.h"
#include "dsp/vector.h"
#include "platform/ne10/fftw_transforms.h"
#include "wz/core/settings/settings.h"
#include "wz/core/settings/sweep_info.h"
#include "wz/engines/sweep/video_detector.h"

namespace wz {

// What the sweep engines read of the settings, copied when an engine is
// built so that the caller's record may change under a running engine.
struct SweepProcessing {
  int32_t rbwShape = 0;
  double vbw = 0.0;
  int32_t videoUnits = kUnitsPower;
  int32_t detector = kDetectorMinMax;
  bool logScale = true;
  bool rejection = false;

  static SweepProcessing From(const Settings& settings) {
    return {settings.rbwShape, settings.vbw, settings.videoUnits, settings.detector, settings.logScale,
            settings.rejection};
  }
};

class VideoIIR {
 public:
  // Throws std::bad_alloc when a buffer or the plan cannot be made.
  VideoIIR(const SweepProcessing& settings, const SweepInfo* info);
  VideoIIR(const VideoIIR&) = delete;
  VideoIIR& operator=(const VideoIIR&) = delete;

  // One step of samplesPerStep samples into Q values of min and max.
  // `flip` mirrors the slice (a band that inverts the spectrum).
  void Process(const int16_t* in, double* min, double* max, int binOffset, int units, int detector, int scale,
               bool flip);

  int Frames() const { return frames_; }
  int Bins() const { return q_; }

 private:
  // The slice of the spectrum of the frame starting at `in` into values_ in
  // `units`.
  void Transform(const int16_t* in, int first, int units);

  int n_;
  int q_;
  int w_;
  int hop_;
  int frames_;  // frames of a step: each reads a whole FFT from the step's samples
  DSP::Vector<float> window_;    // scaled by the transform's 1/N (the samples come in at full scale 1)
  DSP::Vector<float> frame_;
  DSP::Vector<Cplx32f> spectrum_;
  std::vector<double> values_;
  VideoDetector detector_;
  platform::fftw::RealForwardTransform fft_;
};

}  // namespace wz
