/*
 * Carries samples through two rings and two threads to finished frames. Store fills the sample
 * ring, FFTThread turns it into power spectra, AccumulationThread builds and publishes frames, and
 * GetSweepFrame converts and orients them for the caller. Semaphores only wake the threads; how
 * much work there is comes from the rings, so a surplus post costs one empty pass. Data stays in
 * FFT bin order until GetSweepFrame mirrors it for an inverted band.
 */
#include "wz/engines/realtime/realtime_engine.h"

#include <algorithm>

#include "wz/core/wz_api.h"
#include "instrument/base/thread_priority.h"
#include "instrument/engines/realtime/persistence_accumulator.h"

namespace wz {
namespace {

// Spectrum ring: 16 hand-over groups.
constexpr int kSpectrumGroups = 16;

instrument::RealTimeFrameParams FrameParams(const Settings& s, const RealTimeGeometry& g, const DSP::Vector<float>* correction) {
  instrument::RealTimeFrameParams p;
  p.units = s.logScale ? instrument::RealTimeFrameParams::Units::kDbm : instrument::RealTimeFrameParams::Units::kMillivolts;
  p.averaging = s.detector == 1;
  p.range = s.realTimeFrameScale;
  p.reference = s.referenceLevel;
  // A sweep length of 3001 folds to 750 columns of 4 bins, which makes 3000 points and leaves the
  // last bin out.
  p.points = g.imageWidth * g.binsPerColumn;
  p.frameWidth = g.imageWidth;
  p.binsPerColumn = g.binsPerColumn;
  p.fftsPerFrame = g.fftsPerFrame;
  p.correction = correction;
  return p;
}

}  // namespace

RealTimeEngine::RealTimeEngine(const Settings* settings, const SweepInfo* info,
                               const std::vector<double>& corrections, bool bandZeroAware)
    : geometry_(ComputeRealTimeGeometry(*settings, *info, bandZeroAware)),
      // The plan's sweep length is a whole number of image columns; bins
      // beyond the last whole column have no pixel to count in.
      points_(geometry_.imageWidth * geometry_.binsPerColumn),
      ring_(geometry_.fftSize),
      spectrum_(info->zeroFillCount, geometry_, points_),
      spectra_(geometry_.groupSize * kSpectrumGroups, points_),
      builder_(FrameParams(*settings, geometry_, [&]() -> const DSP::Vector<float>* {
        // A correction array that does not reach the output bins is not
        // applied rather than read past its end.
        const int first = geometry_.startBin;
        // The builder is handed the address of correction_, which is declared before it and so
        // already constructed here. The sum is taken in 64 bits so that it cannot overflow.
        if (static_cast<int64_t>(corrections.size()) < static_cast<int64_t>(first) + points_) return nullptr;
        correction_.resize(points_);
        for (int i = 0; i < points_; ++i) correction_.mem[i] = static_cast<float>(corrections[first + i]);
        // Traces are corrected in FFT order and mirrored afterwards. Flipping the corrections here
        // lets output point j end up with corrections[first + j].
        if (geometry_.inverted) std::reverse(correction_.mem, correction_.mem + points_);
        return &correction_;
      }())) {
  frames_.Allocate(points_, builder_.Cells());
  scratch_.resize(static_cast<size_t>(builder_.Cells()));

  try {
    fftThread_ = std::thread(&RealTimeEngine::FFTThread, this);
    accumulationThread_ = std::thread(&RealTimeEngine::AccumulationThread, this);
  } catch (...) {
    // The destructor does not run when a constructor throws, and destroying a joinable std::thread
    // ends the process. A first thread already started must therefore be joined here.
    StopThreads();
    throw;
  }
  instrument::SetThreadPriorityAboveNormal(fftThread_);
  instrument::SetThreadPriorityAboveNormal(accumulationThread_);
}

RealTimeEngine::~RealTimeEngine() { StopThreads(); }

// Either thread may be asleep on its semaphore, so both are posted after the stop to see running_
// cleared. The joinable checks let the destructor follow an explicit Stop.
void RealTimeEngine::StopThreads() {
  frames_.Stop(running_);
  samplesReady_.post();
  spectraReady_.post();
  if (fftThread_.joinable()) fftThread_.join();
  if (accumulationThread_.joinable()) accumulationThread_.join();
}

void RealTimeEngine::Store(const int16_t* samples) {
  if (!running_.load(std::memory_order_acquire)) return;
  if (!ring_.Store(samples)) {
    dropped_.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  samplesReady_.post();
}

void RealTimeEngine::FFTThread() {
  int sinceGroup = 0;
  while (running_.load(std::memory_order_acquire)) {
    samplesReady_.wait();
    // One wake-up may cover many hops: a transfer of 299,008 samples at a hop of 8192 yields 36 or
    // 37 spectra. running_ is tested before each one, so stopping does not wait for the backlog.
    while (running_.load(std::memory_order_acquire) && ring_.CanAdvance(geometry_.hop) && spectra_.HasRoom()) {
      spectrum_.Compute(ring_.Window(), spectra_.WriteBlock());
      spectra_.Written();
      // Released only after Compute has read the window, since Store may then reuse the space.
      ring_.Consume(geometry_.hop);
      // Posting once a group saves wake-ups. The spectrum ring holds 16 whole groups, so it cannot
      // fill up without a post having been made.
      if (++sinceGroup == geometry_.groupSize) {
        sinceGroup = 0;
        spectraReady_.post();
      }
    }
  }
}

void RealTimeEngine::AccumulationThread() {
  while (running_.load(std::memory_order_acquire)) {
    spectraReady_.wait();
    while (running_.load(std::memory_order_acquire) && spectra_.HasBlock()) {
      // Add reports when a spectrum completes a frame, which is published before the builder takes
      // the next one.
      if (builder_.Add(spectra_.Read())) frames_.Publish(builder_);
      // The spectrum is read: the FFT thread may refill it, and may have
      // stopped for want of room.
      spectra_.Consume(spectra_.BlockLength());
      samplesReady_.post();
    }
  }
}

void RealTimeEngine::Reverse(float* values, int count) const {
  if (geometry_.inverted) std::reverse(values, values + count);
}

int RealTimeEngine::GetSweepFrame(float* min, float* max, float* density, float* persistence) {
  switch (frames_.WaitForFrame(running_, instrument::kRealTimeFrameWaitMs)) {
    case instrument::RealTimeFrameSlots<kSlots>::Wait::kStopped:
      return wzNoError;
    case instrument::RealTimeFrameSlots<kSlots>::Wait::kTimedOut:
      return wzUSBTimeoutErr;
    case instrument::RealTimeFrameSlots<kSlots>::Wait::kReady:
      break;
  }
  // Taken only once a frame is ready, so a call that times out leaves the count for the next. The
  // exchange reports each loss once.
  const bool lost = dropped_.exchange(0, std::memory_order_relaxed) != 0;
  frames_.ReadFrame([&](const instrument::RealTimeSlot& slot) {
    slot.CopyOut({density, persistence, min, max}, 0, points_, geometry_.imageWidth, builder_.DensityScale(),
                 scratch_.data());
  });
  // The slots keep power, which the images were counted from: the traces
  // leave in the settings' units with the corrections.
  for (float* trace : {min, max}) {
    if (trace == nullptr) continue;
    // Must precede Reverse, because the corrections are held in FFT order.
    builder_.ToDisplayUnits(trace, trace);
    Reverse(trace, points_);
  }
  // Mirrored row by row: reversing a whole image at once would also turn its levels upside down.
  for (int row = 0; row < instrument::rtimage::kFrameHeight; ++row) {
    if (density) Reverse(density + row * geometry_.imageWidth, geometry_.imageWidth);
    if (persistence) Reverse(persistence + row * geometry_.imageWidth, geometry_.imageWidth);
  }
  return lost ? wzDataBreak : wzNoError;
}

}  // namespace wz
