#include "kq/engines/midrange_sweep/midrange_sweep_engine.h"

#include <algorithm>
#include <cmath>

#include "kq/core/model/sampling.h"
#include "kq/core/calibration/corrections.h"
#include "kq/core/settings/settings.h"
#include "kq/core/settings/sweep_info.h"
#include "kq/core/transport/device_interface.h"
#include "kq/engines/shared/rbw_fft.h"
#include "kq/engines/shared/sweep_steps.h"
#include "kq/engines/shared/nco_tuner.h"
#include "kq/engines/shared/video_proc.h"
#include "platform/assert/always_assert.h"
#include "platform_on_dsp/ipp/ipp_arithmetic.h"
#include "platform_on_dsp/ipp/ipp_complex.h"
#include "platform_on_dsp/ipp/ipp_copy.h"
#include "instrument/base/system_time.h"
#include "instrument/base/thread_priority.h"

namespace kq {
namespace {

constexpr int kSweepTimeMs = 20;
constexpr int kSkippedSamples = 256;
// Every step's samples are shifted by this much so that the step's centre
// (the IF's offset from the firmware's LO grid) lands on 0 Hz.
constexpr double kStepShift = 0.011428571428571429;  // cycles per sample
constexpr double kCorrectionIFHz = 10694444.44;
constexpr double kCorrectionBinOffsetHz = -5555.56;
constexpr double kImageMarginDb = 2.0;
constexpr double kAutoPreampBelowDbm = -29.9;
constexpr double kPreampLowestHz = 250e3;
// The priming sweep: one step far outside any plan, its packet discarded.
constexpr int kPrimingStep = 20000;
// The pause before the next search for a slot after one found none.
constexpr int kNoSlotPauseMs = 100;

}  // namespace

MidrangeSweepEngine::MidrangeSweepEngine(const EngineHost& host) : EngineInterface(host) {
  fftSize_ = host_.fft->fftSize;
  const double start = host_.corrections->ActualToNativeFreq(host_.settings->startFreq);
  const double stop = host_.corrections->ActualToNativeFreq(host_.settings->stopFreq);
  const bool fits = PlanMidrangeSweep(fftSize_, kSampleRateHz, start, stop, host_.settings->reject, &plan_);
  // The device gives this engine spans far below what the loops can hold.
  ALWAYS_ASSERT("kq_midrange", fits);
  for (int loop = 0; loop < plan_.loops; ++loop) {
    host_.usb->SetupFSLoop(loop, plan_.loopFirstStep[loop], plan_.loopSteps[loop] - 1);
  }
  host_.info->binSize = host_.corrections->NativeToActualFreq(plan_.binWidth);
  sweepLength_ = static_cast<int>(std::floor(host_.settings->span / host_.info->binSize + 0.5));
  host_.info->sweepLength = sweepLength_;
  host_.info->startFreq =
      host_.corrections->NativeToActualFreq(plan_.firstOutputBin * plan_.binWidth + plan_.gridOrigin);
  // The video processor counts its block without the samples it skips; a
  // step carries them too.
  const int blockSamples = host_.video->blockLength + (host_.video->skip256 ? kSkippedSamples : 0);
  packetsPerStep_ = blockSamples / DeviceInterface::kPacketSamples;
  host_.info->packetsPerStep = packetsPerStep_;
  stepSamples_ = packetsPerStep_ * DeviceInterface::kPacketSamples;

  const int sweepSamples = plan_.totalSteps * stepSamples_;
  samples_[0] = AlignedArray<Ipp64fc>(sweepSamples);
  samples_[1] = AlignedArray<Ipp64fc>(sweepSamples);
  primaryStep_ = AlignedArray<Ipp64fc>(stepSamples_);
  imageStep_ = AlignedArray<Ipp64fc>(stepSamples_);
  for (AlignedArray<double>* trace : {&primaryMin_, &primaryMax_, &imageMin_, &imageMax_, &outMin_, &outMax_,
                                      &primaryCorrection_, &imageCorrection_}) {
    *trace = AlignedArray<double>(sweepLength_);
    std::fill_n(trace->get(), sweepLength_, 0.0);
  }
  tuner_.emplace(stepSamples_, kStepShift, 0.0);

  if (host_.settings->attenIndex < 0 || host_.settings->gainIndex < 0) {
    GenerateAutoCorrections();
  } else {
    host_.settings->attenInUse = host_.settings->attenIndex;
    host_.settings->gainInUse = host_.settings->gainIndex;
    GenerateCorrections();
  }
  SendPrimingSweep();
  SetupHardware();

  for (AlignedArray<double>* detector : {&stepPrimaryMin_, &stepPrimaryMax_, &stepImageMin_, &stepImageMax_}) {
    *detector = AlignedArray<double>(fftSize_);
  }
  running_ = true;
  sweepThread_ = std::thread([this] { SweepThread(); });
  instrument::SetThreadPriorityRealTime(sweepThread_);
  processThread_ = std::thread([this] { ProcessThread(); });
  instrument::SetThreadPriorityRealTime(processThread_);
}

MidrangeSweepEngine::~MidrangeSweepEngine() {
  running_ = false;
  resultReady_.Release();
  {
    std::lock_guard<std::mutex> lock(sampleMutex_);
  }
  sampleCv_.notify_all();
  processThread_.join();
  sweepThread_.join();
  SendPrimingSweep();
  host_.usb->SetLOStateUnknown();
  getters_.WaitUntilEmpty();
}

kqStatus MidrangeSweepEngine::GetSweepTime(int* ms) const {
  *ms = kSweepTimeMs;
  return kqNoError;
}

// ------------------------------------------------------------ set-up

void MidrangeSweepEngine::SendPrimingSweep() {
  host_.usb->SendFastSweepCommand(kPrimingStep, kPrimingStep, false);
  host_.usb->GetPartialData(AsSamples(primaryStep_.get()));
}

void MidrangeSweepEngine::SetupHardware() {
  host_.usb->PreampOnOff(host_.settings->preamp ? 1 : 0);
  // The preamplifier is not used this low; the command already sent stays.
  if (host_.settings->startFreq < kPreampLowestHz) host_.settings->preamp = false;
  host_.usb->SelectIFFreq(0, host_.corrections->GetBand(host_.settings->startFreq));
  switch (host_.settings->gainInUse) {
    case 2:
      host_.usb->SetSensitivity(0, 0x80);
      break;
    case 1:
      host_.usb->SetSensitivity(0, 0);
      break;
    default:
      host_.usb->SetSensitivity(0x80, 0);
      break;
  }
  host_.usb->SetAtten(host_.settings->attenInUse * host_.usb->AttenStepDb());
}

void MidrangeSweepEngine::GenerateAutoCorrections() {
  host_.settings->attenInUse = 2;
  host_.settings->gainInUse = 1;
  host_.settings->preamp = host_.settings->refLevel <= kAutoPreampBelowDbm;
  GenerateCorrections();
  const double lowest = *std::min_element(primaryCorrection_.get(), primaryCorrection_.get() + sweepLength_);
  int atten = host_.settings->attenInUse;
  int gain = host_.settings->gainInUse;
  host_.corrections->GetBestGainAtten(lowest, host_.settings->refLevel, &atten, &gain);
  host_.settings->attenInUse = atten;
  host_.settings->gainInUse = gain;
  GenerateCorrections();
}

void MidrangeSweepEngine::GenerateCorrections() {
  // Levels corrected for a temperature the unit did not give are not
  // delivered as sound.
  if (!ConfigCorrections(*host_.usb, *host_.corrections, host_.settings->preamp)) syncError_ = true;
  const int half = plan_.binsPerStep / 2;
  const double step = MidrangeSweepPlan::kStepHz;
  int c = plan_.firstOutputBin % plan_.binsPerStep;
  if (c < 0) c += plan_.binsPerStep;
  for (int i = 0; i < sweepLength_; ++i) {
    const double f = host_.info->startFreq + i * host_.info->binSize;
    const double o = (c - half) * host_.info->binSize + kCorrectionBinOffsetHz;
    const double lo = std::floor((f - o + kCorrectionIFHz) / step + 0.5) * step;
    primaryCorrection_[i] = host_.corrections->GetCorrectionAt(f, host_.settings->attenInUse, host_.settings->gainInUse,
                                                               1, o, host_.corrections->GetBand(lo));
    const double oImage = (half - c) * host_.info->binSize + kCorrectionBinOffsetHz;
    const double loImage = std::floor((f + oImage - kCorrectionIFHz) / step + 0.5) * step;
    imageCorrection_[i] = host_.corrections->GetCorrectionAt(f, host_.settings->attenInUse, host_.settings->gainInUse,
                                                             1, oImage, host_.corrections->GetBand(loImage));
    if (++c >= plan_.binsPerStep) c = 0;
  }
}

// ------------------------------------------------------- sweep thread

// A slot is trusted only once the header after it has come where it ended:
// bytes lost inside a slot shift the rest of it, and show only there. So a
// whole sweep is handed over after the next header, and when that header had
// to be searched for, the sync error is set first. A header of another loop
// than the one expected (after lost slots) sets it too, and the loop count
// follows the unit's, so the next sweep starts whole.
void MidrangeSweepEngine::SweepThread() {
  host_.usb->SetModulus100();
  host_.usb->PurgeBuffers();
  host_.usb->StartFSLoop(plan_.loops, packetsPerStep_);
  int buffer = 0;
  int loop = 0;
  bool sweepRead = false;  // every loop of the sweep in `buffer` has been read
  while (running_) {
    bool inPlace = false;
    const int slot = host_.usb->FindFSLoopSlot(&inPlace);
    if (!inPlace) ReportTransferFailure();
    if (sweepRead) {
      buffer = FinishSweep(buffer);
      sweepRead = false;
    }
    if (slot < 0 || slot >= plan_.loops) {
      // Nothing came, or nothing that frames a slot: the unit is given time
      // before the next search, so that a link that fails at once is not
      // asked again at once.
      instrument::SystemSleep(kNoSlotPauseMs);
      loop = 0;
      continue;
    }
    if (slot != loop) {
      ReportTransferFailure();
      loop = slot;
    }
    const int count = stepSamples_ * plan_.loopSteps[loop];
    if (host_.usb->ReadFSLoopSlot(AsSamples(samples_[buffer].get() + LoopOffset(loop)), count) != slot) {
      ReportTransferFailure();
    }
    if (++loop == plan_.loops) {
      sweepRead = true;
      loop = 0;
    }
  }
  host_.usb->StopStreaming();
}

long MidrangeSweepEngine::LoopOffset(int loop) const {
  long steps = 0;
  for (int l = 0; l < loop; ++l) steps += plan_.loopSteps[l];
  return steps * stepSamples_;
}

// The getter that waits learns of it now, with the trace it already has.
void MidrangeSweepEngine::ReportTransferFailure() {
  syncError_ = true;
  resultReady_.Post();
}

int MidrangeSweepEngine::FinishSweep(int filled) {
  std::lock_guard<std::mutex> lock(sampleMutex_);
  readyBuffer_ = filled;
  sampleCv_.notify_all();
  const int other = 1 - filled;
  if (busyBuffer_ != other) return other;
  // The other buffer is being processed: measure into this one again, and
  // withdraw the sweep it holds before it is overwritten.
  readyBuffer_ = -1;
  return filled;
}

int MidrangeSweepEngine::TakeSweep() {
  std::unique_lock<std::mutex> lock(sampleMutex_);
  sampleCv_.wait(lock, [&] { return readyBuffer_ >= 0 || !running_; });
  if (!running_) return -1;
  busyBuffer_ = readyBuffer_;
  readyBuffer_ = -1;
  return busyBuffer_;
}

void MidrangeSweepEngine::DoneWithSweep() {
  std::lock_guard<std::mutex> lock(sampleMutex_);
  busyBuffer_ = -1;
}

// ----------------------------------------------------- process thread

void MidrangeSweepEngine::ProcessThread() {
  while (running_) {
    const int buffer = TakeSweep();
    if (buffer < 0) return;
    ProcessSweep(samples_[buffer].get());
    DoneWithSweep();
    resultReady_.Post();
  }
}

void MidrangeSweepEngine::ProcessSweep(Ipp64fc* samples) {
  const bool withImage = host_.settings->reject;
  for (int s = 0; s < plan_.processedSteps; ++s) {
    if (!withImage) {
      Ipp64fc* step = samples + static_cast<long>(s) * stepSamples_;
      tuner_->Tune_I(step);
      host_.video->Process(step, stepPrimaryMin_.get(), stepPrimaryMax_.get(), false);
    } else {
      tuner_->Tune(samples + static_cast<long>(s + plan_.imageDistance) * stepSamples_, primaryStep_.get());
      tuner_->Tune(samples + static_cast<long>(s) * stepSamples_, imageStep_.get());
      ippsConj_64fc(imageStep_.get(), imageStep_.get(), stepSamples_);
      host_.video->Process(primaryStep_.get(), stepPrimaryMin_.get(), stepPrimaryMax_.get(), false);
      host_.video->Process(imageStep_.get(), stepImageMin_.get(), stepImageMax_.get(), false);
    }
    PlaceStep(s, withImage);
  }
  CombineTraces(withImage);
}

void MidrangeSweepEngine::PlaceStep(int step, bool withImage) {
  const int bins = plan_.binsPerStep;
  int source = fftSize_ / 2 - bins / 2;
  int destination = step * bins - plan_.firstOutputBin;
  int count = bins;
  if (destination < 0) {
    source -= destination;
    count += destination;
    destination = 0;
  }
  count = std::min(count, sweepLength_ - destination);
  if (count <= 0) return;
  ippsCopy_64f(stepPrimaryMin_.get() + source, primaryMin_.get() + destination, count);
  ippsCopy_64f(stepPrimaryMax_.get() + source, primaryMax_.get() + destination, count);
  if (!withImage) return;
  ippsCopy_64f(stepImageMin_.get() + source, imageMin_.get() + destination, count);
  ippsCopy_64f(stepImageMax_.get() + source, imageMax_.get() + destination, count);
}

void MidrangeSweepEngine::CombineTraces(bool withImage) {
  std::lock_guard<std::mutex> lock(resultMutex_);
  const int n = sweepLength_;
  if (!withImage) {
    ippsAdd_64f(primaryMin_.get(), primaryCorrection_.get(), outMin_.get(), n);
    ippsAdd_64f(primaryMax_.get(), primaryCorrection_.get(), outMax_.get(), n);
    return;
  }
  ippsAdd_64f_I(primaryCorrection_.get(), primaryMin_.get(), n);
  ippsAdd_64f_I(primaryCorrection_.get(), primaryMax_.get(), n);
  ippsAdd_64f_I(imageCorrection_.get(), imageMin_.get(), n);
  ippsAdd_64f_I(imageCorrection_.get(), imageMax_.get(), n);
  ippsAddC_64f_I(kImageMarginDb, imageMin_.get(), n);
  ippsAddC_64f_I(kImageMarginDb, imageMax_.get(), n);
  ippsMinEvery_64f(primaryMin_.get(), imageMin_.get(), outMin_.get(), n);
  ippsMinEvery_64f(primaryMax_.get(), imageMax_.get(), outMax_.get(), n);
}

// ------------------------------------------------------------- getters

template <typename T>
kqStatus MidrangeSweepEngine::CopyOut(T* min, T* max) {
  GetterGate::Scope inside(getters_);
  resultReady_.Take();
  {
    std::lock_guard<std::mutex> lock(resultMutex_);
    if (running_) {
      CopyTrace(outMin_.get(), min, sweepLength_);
      CopyTrace(outMax_.get(), max, sweepLength_);
    }
  }
  return syncError_ ? kqUSBCommErr : kqNoError;
}

kqStatus MidrangeSweepEngine::GetSweep(float* min, float* max) { return CopyOut(min, max); }
kqStatus MidrangeSweepEngine::GetSweep(double* min, double* max) { return CopyOut(min, max); }

kqStatus MidrangeSweepEngine::GetPartialSweep(float* min, float* max, int* start, int* stop) {
  *start = 0;
  *stop = sweepLength_;
  return CopyOut(min, max);
}

kqStatus MidrangeSweepEngine::GetPartialSweep(double* min, double* max, int* start, int* stop) {
  *start = 0;
  *stop = sweepLength_;
  return CopyOut(min, max);
}

}  // namespace kq
