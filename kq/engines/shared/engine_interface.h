#pragma once

// EngineInterface: what every kq measurement engine offers the device. An engine
// is built by the device's set-up for one mode on its EngineHost
// (engine_host.h: non-owning pointers to the device's settings copy, FFT,
// link, corrections, video processor and sweep geometry), through which alone
// it reaches the device; it starts its worker threads in its constructor and
// its destructor stops and joins them, so the device destroys the engine
// before anything its host points at.
//
// The getters return a kqStatus: 0, a warning, or an error.
//
// The ARM build computes in single precision with its own FFT, link and
// video processor; BasicEngineInterface takes those three types, and each build
// names its EngineInterface.

#include "kq/core/kq_api.h"
#include "kq/engines/engine_host.h"

namespace kq {

template <class FftT, class LinkT, class VideoT>
class BasicEngineInterface {
 public:
  using FFT = FftT;
  using DeviceInterface = LinkT;
  using VideoProc = VideoT;

  using Host = BasicEngineHost<FftT, LinkT, VideoT>;

  explicit BasicEngineInterface(const Host& host) : host_(host) {}
  virtual ~BasicEngineInterface() = default;
  BasicEngineInterface(const BasicEngineInterface&) = delete;
  BasicEngineInterface& operator=(const BasicEngineInterface&) = delete;

  // The time one sweep takes (ms).
  virtual kqStatus GetSweepTime(int* ms) const = 0;
  // A whole sweep of SweepInfo::sweepLength points into each array.
  virtual kqStatus GetSweep(float* min, float* max) = 0;
  virtual kqStatus GetSweep(double* min, double* max) = 0;
  // The points finished since the last call: [*start, *stop) of the sweep;
  // *stop reaches sweepLength when the sweep is complete.
  virtual kqStatus GetPartialSweep(float* min, float* max, int* start, int* stop) = 0;
  virtual kqStatus GetPartialSweep(double* min, double* max, int* start, int* stop) = 0;
  // A tracking-generator request (thru calibration and the like); other
  // engines take none.
  virtual kqStatus Notify(int /*flag*/) { return kqNoError; }

 protected:
  // The device's parts this engine works on.
  const Host host_;
};

using EngineInterface = BasicEngineInterface<FFT, DeviceInterface, VideoProc>;

}  // namespace kq
