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
// allocates nothing and is called by one thread at a time.
//
// A frame longer than the longest measured plan (SplitsFrames) is shared
// with a partner thread of the processor's own: the two halves of its
// transform (SplitRealTransform) run at once, then each thread joins,
// detects and scales its half of the Q bins. Such a frame alone would keep
// one thread busy for longer than the sweep lasts, and a sweep at a narrow
// RBW may have a single step.
//
// Precision: samples enter as the ADC's 16-bit values and are windowed and
// transformed in single precision (the samples carry 14 bits); detection and
// video filtering (VideoDetector) accumulate in double.

#include <cstdint>
#include <memory>
#include <vector>

#include "dsp/fft.h"
#include "dsp/types.h"
#include "dsp/vector.h"
#include "platform/ne10/fftw_plan_cache.h"
#include "wz/core/model/sampling.h"
#include "wz/core/settings/settings.h"
#include "wz/core/settings/sweep_plan_records.h"
#include "wz/engines/sweep/partner_thread.h"
#include "wz/engines/sweep/split_real_transform.h"
#include "wz/engines/sweep/video_detector.h"

namespace wz {

// The video filter's weight per hop: VBW times the length of one hop of N/4
// samples is N / (4 x the sample rate) x VBW, for either processor.
inline constexpr double kVideoHopRate = 4 * kSampleRate;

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
  // The plan's FFT size is a power of two. Throws std::bad_alloc when it is
  // not, or when a buffer cannot be had.
  VideoIIR(const SweepProcessing& settings, const SweepInfo* info);
  VideoIIR(const VideoIIR&) = delete;
  VideoIIR& operator=(const VideoIIR&) = delete;

  // One step of samplesPerStep samples into Q values of min and max.
  // `flip` mirrors the slice (a band that inverts the spectrum).
  void Process(const int16_t* in, double* min, double* max, int binOffset, int units, int detector, int scale,
               bool flip);

  int Frames() const { return frames_; }
  int Bins() const { return q_; }

  // True when frames of n points are shared with a partner thread.
  static bool SplitsFrames(int n) { return n > platform::fftw::kLongestMeasured; }

 private:
  // A split step's parameters and the partner's next task: written by the
  // caller before Begin, read by both threads until the step ends.
  struct PartnerWork {
    enum class Task { kTransformHalf, kBins } task = Task::kTransformHalf;
    const int16_t* frame = nullptr;
    bool last = false;  // the step's last frame: the bins' task also finishes
    int first = 0;
    int frameUnits = 0;
    int units = 0;
    int scale = 0;
  };

  // Asks the caches for the hop of samples at `samples`, which the next
  // frame reads first: the rows come from the data path's thread and are
  // mostly out of this core's caches, and the loads would otherwise wait for
  // them in the windowing pass.
  void PrefetchHop(const int16_t* samples) const;
  // The slice of the spectrum of the frame starting at `in` into
  // spectrum_, from entry `first` on.
  void Transform(const int16_t* in, int first);
  // Split frames: this thread's part of a step, and the partner's.
  // `frameUnits` and `detector` are what each frame is detected in and by,
  // `units` the caller's (bypass reads power through the average).
  void ProcessSplit(const int16_t* in, double* min, double* max, int first, int frames, int frameUnits,
                    int detector, int units, int scale, bool flip);
  // Joins bins [part x Q/2, (part + 1) x Q/2) of the slice and adds them
  // to the part's detector, which the last frame also finishes.
  void SplitBins(int part);
  void PartnerStep();
  void WithPartner(PartnerWork::Task task);

  int n_;
  int q_;
  int w_;
  int hop_;
  int frames_;  // frames of a step: each reads a whole FFT from the step's samples
  // Samples a whole frame windows: the zero fill after them stays zero in
  // frame_, so its samples are never read.
  int windowed_;
  DSP::Vector<float> window_;    // scaled by the transform's 1/N (the samples come in at full scale 1)
  DSP::Vector<float> frame_;  // whole frames only
  // Split frames: the joined bins. Whole frames: the transform's work values.
  DSP::Vector<Cplx32f> spectrum_;
  std::vector<double> values_;
  VideoDetector detector_;  // split frames: the lower half of the bins
  std::unique_ptr<DSP::FFT_32f> fft_;  // whole frames only
  // Split frames only. The partner's job reads the members above it, so it
  // is declared last and stopped first.
  VideoDetector partnerDetector_;  // the upper half of the bins
  std::unique_ptr<SplitRealTransform> split_;
  PartnerWork partnerWork_;
  std::unique_ptr<PartnerThread> partner_;
};

}  // namespace wz
