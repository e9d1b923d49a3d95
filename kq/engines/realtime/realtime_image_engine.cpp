/*
 * Turns a continuous I/Q stream into numbered frames of a trace and a density image. The
 * acquisition thread sets the unit up, then tunes packets into a sample ring; the work thread
 * transforms windows from it, gathers their powers and closes a frame after fftsPerFrame of them.
 * A getter on the caller's thread converts the finished slot to dBm and image rows. The atomic
 * available_ count ties the first two threads together, and the slot mutexes tie the worker to the
 * caller.
 */
#include "kq/engines/realtime/realtime_image_engine.h"

#include <algorithm>
#include <cmath>

#include "kq/core/settings/settings.h"
#include "kq/core/settings/sweep_info.h"
#include "kq/core/transport/device_interface.h"
#include "kq/engines/realtime/realtime_image_pixels.h"
#include "platform_on_dsp/ipp/ipp.h"
#include "instrument/base/thread_priority.h"
#include "instrument/engines/realtime/persistence_accumulator_pixels.h"

namespace kq {
namespace {

constexpr int kHeight = RealTimeImagePlan::kHeight;
// 10 / ln(10): power to dB through the natural logarithm.
constexpr float kLnToDb = 4.342944622039795f;
// 0 dBm into 50 ohms, mV.
constexpr double kMillivoltsAtZeroDbm = 223.6;

RealTimeImagePlan PlanFor(const Settings& settings, int fftSize) {
  return PlanRealTimeImage(fftSize, settings.rtOverlap, settings.rtFrameRate, settings.span);
}

// The integer division matches the plan's binOffset: with 5 points, point 0 lies 2 bins below the
// centre and point 2 on it.
double ImageStartFrequency(const Settings& settings, const RealTimeImagePlan& plan) {
  return settings.centerFreq - (plan.sweepLength / 2) * plan.binSize;
}

// Views the buffer in place without a copy, which relies on both types having the same layout.
IQSample* AsImageSamples(Ipp64fc* block) { return reinterpret_cast<IQSample*>(block); }

}  // namespace

// The initializers build on each other in the order the class declares the members: the transform
// gives the plan its size, the plan sizes the front end and the buffers, and the front end's
// residual sets the tuner's shift, in cycles per sample.
RealTimeImageEngine::RealTimeImageEngine(const EngineHost& host)
    : EngineInterface(host),
      realTimeFft_(host.settings->rbw, kSampleRateHz, false),
      plan_(PlanFor(*host.settings, realTimeFft_.fftSize)),
      referenceLevel_(host.settings->refLevel),
      frameScale_(host.settings->rtFrameScale),
      logScale_(host.settings->logScale),
      averaging_(host.settings->detector == 1),
      frontEnd_(*host.settings, *host.usb, *host.corrections, ImageStartFrequency(*host.settings, plan_), plan_.fftSize,
                plan_.binOffset, plan_.binSize),
      store_(kStoreBlocks * kBlockSamples),
      correction_(plan_.sweepLength),
      correctionFloat_(plan_.sweepLength),
      linearFactor_(plan_.sweepLength),
      packet_(kBlockSamples),
      tuner_(kBlockSamples, -frontEnd_.TuningResidual() / kSampleRateHz, 0.0),
      spectrum_(plan_.fftSize),
      spectrumFloat_(plan_.fftSize),
      power_(plan_.fftSize),
      traceSum_(plan_.sweepLength),
      columns_(plan_.fftsPerFrame * plan_.sweepLength),
      pixelRows_(plan_.fftsPerFrame * plan_.sweepLength),
      traceSlots_(kFrameSlots * plan_.sweepLength),
      frameSlots_(kFrameSlots * plan_.ImageSize()),
      frameScratch_(plan_.ImageSize()) {
  host.info->binSize = plan_.binSize;
  host.info->sweepLength = plan_.sweepLength;
  host.info->startFreq = ImageStartFrequency(*host.settings, plan_);
  host.info->rtFrameWidth = plan_.width;
  host.info->rtFrameHeight = kHeight;
  host.info->rtPoi = plan_.poiSeconds;

  ippsZero_64fc(store_.get(), store_.size());
  std::fill_n(traceSum_.get(), traceSum_.size(), 0.0f);
  // The first frame continues the image in slot 31, so the slots must start with no hits.
  std::fill_n(frameSlots_.get(), frameSlots_.size(), 0);
  hitWindow_.Resize(kWindowFrames, plan_.ImageSize());

  // Set before the threads start, since both loops end as soon as they find it false.
  running_ = true;
  acquisition_ = std::thread(&RealTimeImageEngine::AcquisitionThread, this);
  instrument::SetThreadPriorityRealTime(acquisition_);
  worker_ = std::thread(&RealTimeImageEngine::WorkThread, this);
  instrument::SetThreadPriorityRealTime(worker_);
  workerHoldsFirstSlot_.acquire();
}

RealTimeImageEngine::~RealTimeImageEngine() {
  running_ = false;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Set under the mutex so that the worker cannot miss the wake-up between testing ready_ and
    // going to sleep.
    ready_ = true;
  }
  readyCondition_.notify_one();
  // The worker must end before the gate is waited for: a caller inside may be blocked on the slot
  // mutex that the worker releases as it leaves.
  worker_.join();
  gate_.WaitUntilEmpty();
  acquisition_.join();
}

kqStatus RealTimeImageEngine::GetSweepTime(int* /*ms*/) const { return kqNoError; }

kqStatus RealTimeImageEngine::GetSweep(float* sweep, float* frame) { return ReadFrame(sweep, frame); }

kqStatus RealTimeImageEngine::GetSweep(double* /*min*/, double* /*max*/) { return kqInvalidModeErr; }

kqStatus RealTimeImageEngine::GetPartialSweep(float* min, float* max, int* start, int* stop) {
  *start = 0;
  *stop = plan_.sweepLength;
  // A null frame skips the image, but the slot is still used up: the next getter call moves on to
  // the following frame.
  const kqStatus status = ReadFrame(min, nullptr);
  std::copy_n(min, plan_.sweepLength, max);
  return status;
}

kqStatus RealTimeImageEngine::GetPartialSweep(double* /*min*/, double* /*max*/, int* /*start*/,
                                              int* /*stop*/) {
  return kqInvalidModeErr;
}

// Waits on the mutex of the next slot in order. The worker does not wait for slots to be read, so
// a caller that falls a whole ring behind finds newer frames in them.
kqStatus RealTimeImageEngine::ReadFrame(float* sweep, float* frame) {
  // Entered before the mutex is taken, so the destructor also counts a caller that is still
  // waiting for its slot.
  const GetterGate::Scope scope(gate_);
  std::mutex& slotMutex = frameMutex_[readerFrame_];
  const std::lock_guard<std::mutex> lock(slotMutex);
  if (!running_) {
    // The worker stopped without finishing this slot: nothing new to hand out.
    return usbError_ ? kqUSBCommErr : kqNoError;
  }
  const int length = plan_.sweepLength;
  const float* trace = traceSlots_.get() + readerFrame_ * length;
  for (int i = 0; i < length; ++i) sweep[i] = std::log(trace[i]) * kLnToDb + correctionFloat_[i];
  if (frame != nullptr) {
    // Each frame puts fftsPerFrame x binsPerColumn hits into a column: with 5 FFTs and 2 bins that
    // is 10, so one hit weighs 0.1.
    const float perHit = 1.0f / static_cast<float>(plan_.fftsPerFrame * plan_.binsPerColumn);
    instrument::rtimage::DensityToRows(frameSlots_.get() + readerFrame_ * plan_.ImageSize(), perHit, plan_.width,
                           kHeight, frameScratch_.get(), frame);
  }
  readerFrame_ = readerFrame_ + 1 == kFrameSlots ? 0 : readerFrame_ + 1;
  return usbError_ ? kqUSBCommErr : kqNoError;
}

void RealTimeImageEngine::GenerateCorrections() {
  frontEnd_.GenerateAutoCorrections(correction_.get(), plan_.sweepLength);
  for (int i = 0; i < plan_.sweepLength; ++i) {
    correctionFloat_[i] = static_cast<float>(correction_[i]);
    // The correction is in dB, hence the 20 for an amplitude: 0 dB gives 223.6 mV per unit, 20 dB
    // gives 2236 mV.
    linearFactor_[i] = static_cast<float>(kMillivoltsAtZeroDbm * std::pow(10.0, correction_[i] / 20.0));
  }
}

void RealTimeImageEngine::AcquisitionThread() {
  // Comes before SetupSweep because it picks the attenuation and gain sent there, and before
  // streaming because the worker and the caller read its tables without a lock.
  GenerateCorrections();
  flipped_ = frontEnd_.SetupSweep();
  host_.usb->StartStreaming();
  while (running_) {
    // A failed read is flagged and every later frame says so; the stream
    // goes on, so that a waiting caller still gets its frame.
    if (host_.usb->GetStreamingPacket(AsImageSamples(packet_.get())) < 0) usbError_ = true;
    AddToStore(packet_.get());
  }
  host_.usb->StopStreaming();
}

void RealTimeImageEngine::AddToStore(Ipp64fc* packet) {
  tuner_.GenerateTones();
  // A block may overwrite only samples the worker has read: while it is
  // nearly a whole ring behind, new packets are lost instead of the samples
  // it is transforming being rewritten under it.
  if (available_.load() > kRingSamples - kBlockSamples) return;
  Ipp64fc* block = store_.get() + storeBlock_ * kBlockSamples;
  tuner_.Tune(packet, block);
  // Conjugation mirrors the spectrum about zero frequency, undoing the band's inversion. It
  // precedes the apron copy so that both copies agree.
  if (flipped_) ippsConj_64fc(block, block, kBlockSamples);
  // The apron: blocks 64..71 repeat ring blocks 0..7.
  if (storeBlock_ >= kRingBlocks) {
    ippsCopy_64fc(block, store_.get() + (storeBlock_ - kRingBlocks) * kBlockSamples, kBlockSamples);
  }
  // Blocks 64 to 71 have already filled ring blocks 0 to 7, so after 71 the next one to write is
  // 8.
  storeBlock_ = storeBlock_ == kRingBlocks + 7 ? 8 : storeBlock_ + 1;
  // Raised only once the block and its copy are written, so the worker never counts samples that
  // are not there yet.
  available_.fetch_add(kBlockSamples);
  bool wake = false;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    wake = !ready_;
    ready_ = true;
  }
  if (wake) readyCondition_.notify_one();
}

void RealTimeImageEngine::WorkThread() {
  frameMutex_[0].lock();
  workerHoldsFirstSlot_.release();
  while (running_) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      readyCondition_.wait(lock, [this] { return ready_; });
      // Cleared before the store is drained: a packet that arrives meanwhile sets it again, and
      // the next wait returns at once.
      ready_ = false;
    }
    while (running_ && available_.load() > plan_.fftSize) ProcessWindow();
  }
  // This thread holds the slot's mutex and must release it itself. running_ is false by now, so a
  // caller let in here returns without reading the unfinished slot.
  frameMutex_[workerFrame_].unlock();
}

void RealTimeImageEngine::ProcessWindow() {
  const int n = plan_.fftSize;
  const int length = plan_.sweepLength;
  const int ffts = plan_.fftsPerFrame;
  float* power = power_.get();
  realTimeFft_.ComputeFFT(store_.get() + readPosition_, spectrum_.get());
  ippsConvert_64f32f(reinterpret_cast<const Ipp64f*>(spectrum_.get()),
                     reinterpret_cast<Ipp32f*>(spectrumFloat_.get()), 2 * n);
  ippsPowerSpectr_32fc(spectrumFloat_.get(), power, n);
  // Source and destination can overlap, hence a move and not a copy. From here on power[i] belongs
  // to trace point i.
  ippsMove_32f(power + plan_.binOffset, power, length);
  readPosition_ += plan_.hop;
  // One subtraction is enough as long as the hop is no longer than the ring.
  if (readPosition_ >= kRingSamples) readPosition_ -= kRingSamples;

  float* sum = traceSum_.get();
  if (averaging_) {
    for (int i = 0; i < length; ++i) sum[i] += power[i];
  } else {
    for (int i = 0; i < length; ++i) sum[i] = std::max(sum[i], power[i]);
  }
  // All FFTs of one bin lie side by side: with 5 per frame, FFT 3 of bin 2 goes to 2 x 5 + 3 = 13.
  // Neighbouring bins of an image column thus form one run for CountHits.
  float* column = columns_.get() + fftIndex_;
  if (logScale_) {
    // A power of 100 gives 4.605 x 4.343 = 20 dB before the correction. Zero power gives minus
    // infinity, which logToPixel holds to row 0.
    for (int i = 0; i < length; ++i) column[i * ffts] = std::log(power[i]) * kLnToDb + correctionFloat_[i];
  } else {
    for (int i = 0; i < length; ++i) column[i * ffts] = std::sqrt(power[i]) * linearFactor_[i];
  }
  if (++fftIndex_ == ffts) {
    FinishFrame();
    fftIndex_ = 0;
  }
  // Given back only after the transform, so the samples could not be overwritten during it. With a
  // hop longer than the window the count can fall below zero until packets cover the gap.
  available_.fetch_sub(plan_.hop);
}

void RealTimeImageEngine::FinishFrame() {
  const int length = plan_.sweepLength;
  const int ffts = plan_.fftsPerFrame;
  float* trace = traceSlots_.get() + workerFrame_ * length;
  // Averaging divides the summed power, not dB values, by the number of FFTs; a peak trace is kept
  // as it is.
  const float traceScale = averaging_ ? 1.0f / static_cast<float>(ffts) : 1.0f;
  for (int i = 0; i < length; ++i) trace[i] = traceSum_[i] * traceScale;
  std::fill_n(traceSum_.get(), length, 0.0f);

  const int values = ffts * length;
  const auto ref = static_cast<float>(referenceLevel_);
  const auto scale = static_cast<float>(frameScale_);
  if (logScale_) {
    logToPixel(columns_.get(), pixelRows_.get(), values, ref, scale);
  } else {
    magToPixel(columns_.get(), pixelRows_.get(), values, ref, scale);
  }
  // Bins past the last whole column are not imaged.
  int32_t* hits = hitWindow_.Newest();
  std::fill_n(hits, plan_.ImageSize(), 0);
  const int valuesPerColumn = plan_.binsPerColumn * ffts;
  instrument::rtimage::CountHits(pixelRows_.get(), 1, plan_.width * valuesPerColumn, valuesPerColumn, hits);

  const int cells = plan_.ImageSize();
  // The image continues from the slot before, 31 for slot 0. It is read without its mutex, which
  // works because the worker alone writes the slots.
  const int previous = workerFrame_ == 0 ? kFrameSlots - 1 : workerFrame_ - 1;
  instrument::rtimage::AdvanceDensity(hits, hitWindow_.Leaving(), frameSlots_.get() + previous * cells,
                          frameSlots_.get() + workerFrame_ * cells, cells);
  hitWindow_.Advance();

  const int finished = workerFrame_;
  workerFrame_ = workerFrame_ + 1 == kFrameSlots ? 0 : workerFrame_ + 1;
  // Releasing the finished slot first would let a quick caller read it, take this one too and hand
  // out its old content. The lock may wait for a caller still reading here.
  frameMutex_[workerFrame_].lock();
  frameMutex_[finished].unlock();
}

}  // namespace kq
