/*
 * Turns a continuous I/Q stream into minimum and maximum traces, each drawn from a run of
 * overlapping FFTs. The worker sets up the front end, then stores packets in a ring; Process takes
 * windows an eighth of an FFT apart, tunes, transforms and smooths them and gathers the extremes
 * or the mean. Publish puts a finished output into the next slot and wakes the getters, which read
 * the slots in the same order, cut out the trace's bins and add the corrections.
 */
#include "kq/engines/realtime/realtime_engine.h"

#include <algorithm>

#include "kq/core/settings/settings.h"
#include "kq/core/settings/sweep_info.h"
#include "kq/core/transport/device_interface.h"
#include "kq/engines/realtime/realtime_image_plan.h"
#include "kq/engines/shared/rbw_fft.h"
#include "platform_on_dsp/ipp/ipp.h"
#include "instrument/base/thread_priority.h"

namespace kq {
namespace {

// About 32 ms of samples per output: 15555.6 samples over a hop of N / 8.
constexpr double kSamplesPerOutput = 15555.555555555557;

double BinSize(const FFT& fft) { return kSampleRateHz / fft.fftSize; }

// Trace point i is FFT bin N / 2 + (i - sweepLength / 2) (DC at bin N / 2),
// so that it sits at the start frequency plus i bins whatever the parity of
// the length; the NCO then only removes the synthesizer's residual error.
int SweepLength(const Settings& settings, const FFT& fft) {
  return static_cast<int>(settings.span / BinSize(fft));
}

double RealTimeStartFrequency(const Settings& settings, const FFT& fft) {
  // Integer halving puts point sweepLength / 2 on the centre frequency: with 401 points that is
  // point 200.
  return settings.centerFreq - (SweepLength(settings, fft) / 2) * BinSize(fft);
}

// VBW / RBW, or no smoothing when the ratio is not a fraction.
double VideoCoefficient(const Settings& settings) {
  const double a = settings.vbw / settings.rbw;
  return a >= 0.0 && a <= 1.0 ? a : 1.0;
}

IQSample* AsRealTimeSamples(Ipp64fc* block) { return reinterpret_cast<IQSample*>(block); }

}  // namespace

// fftsPerOutput_ rounds down: N = 1024 has a hop of 128, and 15555.56 / 128 = 121.5 gives 121
// FFTs. With 401 points binOffset_ is then 512 - 200 = 312.
RealTimeEngine::RealTimeEngine(const EngineHost& host)
    : EngineInterface(host),
      fftSize_(host.fft->fftSize),
      hop_(host.fft->fftSize / 8),
      fftsPerOutput_(static_cast<int>(kSamplesPerOutput / (static_cast<float>(host.fft->fftSize) * 0.125))),
      sweepLength_(SweepLength(*host.settings, *host.fft)),
      binOffset_(host.fft->fftSize / 2 - sweepLength_ / 2),
      videoCoefficient_(VideoCoefficient(*host.settings)),
      averaging_(host.settings->detector == 1),
      frontEnd_(*host.settings, *host.usb, *host.corrections, RealTimeStartFrequency(*host.settings, *host.fft),
                fftSize_, binOffset_, BinSize(*host.fft)),
      store_(2 * kRingSamples),
      packet_(kBlockSamples),
      window_(fftSize_),
      output_(fftSize_),
      previousAverage_(fftSize_),
      average_(fftSize_),
      minimum_(fftSize_),
      maximum_(fftSize_),
      tuner_(fftSize_, frontEnd_.CorrectionOffset() / kSampleRateHz, 0.0),
      correction_(fftSize_),
      minSlots_(kSlots * fftSize_),
      maxSlots_(kSlots * fftSize_) {
  host.info->binSize = BinSize(*host.fft);
  host.info->sweepLength = sweepLength_;
  host.info->startFreq = RealTimeStartFrequency(*host.settings, *host.fft);
  ippsZero_64f(previousAverage_.get(), fftSize_);
  ippsZero_64f(correction_.get(), fftSize_);
  for (std::atomic<bool>& ready : slotReady_) ready = false;

  running_ = true;
  worker_ = std::thread(&RealTimeEngine::WorkThread, this);
  instrument::SetThreadPriorityRealTime(worker_);
}

RealTimeEngine::~RealTimeEngine() {
  {
    // Changed under the mutex so that a getter between testing its condition and going to sleep
    // cannot miss the wake-up.
    const std::lock_guard<std::mutex> lock(mutex_);
    running_ = false;
  }
  outputReady_.notify_all();
  worker_.join();
  gate_.WaitUntilEmpty();
}

kqStatus RealTimeEngine::GetSweepTime(int* ms) const {
  *ms = kOutputMs;
  return kqNoError;
}

kqStatus RealTimeEngine::GetSweep(float* min, float* max) { return ReadOutput(min, max); }
kqStatus RealTimeEngine::GetSweep(double* min, double* max) { return ReadOutput(min, max); }

kqStatus RealTimeEngine::GetPartialSweep(float* min, float* max, int* start, int* stop) {
  *start = 0;
  *stop = sweepLength_;
  return GetSweep(min, max);
}

kqStatus RealTimeEngine::GetPartialSweep(double* min, double* max, int* start, int* stop) {
  *start = 0;
  *stop = sweepLength_;
  return GetSweep(min, max);
}

template <typename T>
kqStatus RealTimeEngine::ReadOutput(T* min, T* max) {
  const GetterGate::Scope scope(gate_);
  std::atomic<bool>& ready = slotReady_[readSlot_];
  {
    // The slot's own flag, not any output's: a wake-up for another slot
    // never hands out one not yet written.
    std::unique_lock<std::mutex> lock(mutex_);
    outputReady_.wait(lock, [&] { return ready.load() || !running_; });
  }
  // On shutdown the caller's arrays stay unwritten.
  if (!running_) return usbError_ ? kqUSBCommErr : kqNoError;
  // A slot holds the whole spectrum, so binOffset_ skips to the first trace point; correction_ is
  // indexed by trace point already.
  const double* lo = minSlots_.get() + readSlot_ * fftSize_ + binOffset_;
  const double* hi = maxSlots_.get() + readSlot_ * fftSize_ + binOffset_;
  for (int i = 0; i < sweepLength_; ++i) {
    min[i] = static_cast<T>(lo[i] + correction_[i]);
    max[i] = static_cast<T>(hi[i] + correction_[i]);
  }
  // Cleared after the copy, so that the next wait on this slot lasts until Publish has refilled
  // it.
  ready = false;
  readSlot_ = readSlot_ + 1 == kSlots ? 0 : readSlot_ + 1;
  return usbError_ ? kqUSBCommErr : kqNoError;
}

void RealTimeEngine::WorkThread() {
  // Done before any slot is published, so a getter that has seen a ready flag reads a finished
  // correction_.
  frontEnd_.GenerateAutoCorrections(correction_.get(), sweepLength_);
  flipped_ = frontEnd_.SetupSweep();
  host_.usb->StartStreaming();
  while (running_) {
    // A failed read is flagged and every later output says so; the stream
    // goes on, so that a waiting caller still gets its output.
    if (host_.usb->GetStreamingPacket(AsRealTimeSamples(packet_.get())) < 0) usbError_ = true;
    AddToStore(packet_.get());
    Process();
  }
  host_.usb->StopStreaming();
}

// Each block is written twice, kRingSamples apart, so a window that begins near the ring's end
// runs on into the second copy and stays contiguous.
void RealTimeEngine::AddToStore(const Ipp64fc* packet) {
  ippsCopy_64fc(packet, store_.get() + storeBlock_ * kBlockSamples, kBlockSamples);
  ippsCopy_64fc(packet, store_.get() + (storeBlock_ + kRingBlocks) * kBlockSamples, kBlockSamples);
  storeBlock_ = storeBlock_ + 1 == kRingBlocks ? 0 : storeBlock_ + 1;
  available_ += kBlockSamples;
}

void RealTimeEngine::Process() {
  const int n = fftSize_;
  const double a = videoCoefficient_;
  while (available_ >= n) {
    tuner_.GenerateTones();
    // Tuned into window_ and not in place, since up to eight overlapping windows read the same
    // stored samples.
    tuner_.Tune(store_.get() + readPosition_, window_.get());
    if (flipped_) ippsConj_64fc(window_.get(), window_.get(), n);
    host_.fft->ComputeFFT(window_.get(), output_.get());
    readPosition_ += hop_;
    // Going back to 0 keeps the spacing only while kRingSamples is a whole number of hops.
    if (readPosition_ >= kRingSamples) readPosition_ = 0;

    // Recursive smoothing that carries on across outputs: with a = 0.25 and a steady -80, the
    // first averages from zero are -20 and -35.
    for (int i = 0; i < n; ++i) average_[i] = a * output_[i] + (1.0 - a) * previousAverage_[i];
    ippsCopy_64f(average_.get(), previousAverage_.get(), n);
    if (fftCount_ == 0) {
      ippsCopy_64f(average_.get(), minimum_.get(), n);
      ippsCopy_64f(average_.get(), maximum_.get(), n);
    } else if (averaging_) {
      // When averaging, minimum_ holds the running sum and maximum_ waits for Publish.
      ippsAdd_64f_I(average_.get(), minimum_.get(), n);
    } else {
      for (int i = 0; i < n; ++i) {
        minimum_[i] = std::min(minimum_[i], average_[i]);
        maximum_[i] = std::max(maximum_[i], average_[i]);
      }
    }
    if (++fftCount_ == fftsPerOutput_) {
      fftCount_ = 0;
      Publish();
    }
    // Just one hop is used up; the other seven eighths stay for the next window.
    available_ -= hop_;
  }
}

void RealTimeEngine::Publish() {
  const int n = fftSize_;
  if (averaging_) {
    ippsMulC_64f_I(1.0 / fftsPerOutput_, minimum_.get(), n);
    ippsCopy_64f(minimum_.get(), maximum_.get(), n);
  }
  // The data are copied before the flag is set, as a getter may read the slot as soon as it sees
  // the flag.
  ippsCopy_64f(minimum_.get(), minSlots_.get() + writeSlot_ * n, n);
  ippsCopy_64f(maximum_.get(), maxSlots_.get() + writeSlot_ * n, n);
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    slotReady_[writeSlot_] = true;
  }
  outputReady_.notify_all();
  writeSlot_ = writeSlot_ + 1 == kSlots ? 0 : writeSlot_ + 1;
}

}  // namespace kq
