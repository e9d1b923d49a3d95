#include "kq/engines/tg_sweep/tg_sweep_engine.h"

#include <algorithm>
#include <cmath>

#include "kq/core/calibration/corrections.h"
#include "kq/core/settings/settings.h"
#include "kq/core/settings/sweep_info.h"
#include "kq/core/transport/adf_tuner.h"
#include "kq/core/transport/tracking_generator.h"
#include "kq/core/transport/device_interface.h"
#include "kq/engines/shared/rbw_fft.h"
#include "kq/engines/shared/nco_tuner.h"
#include "kq/engines/shared/video_proc.h"
#include "platform_on_dsp/ipp/ipp.h"
#include "instrument/tg/tg_trace_math.h"
#include "instrument/base/thread_priority.h"

namespace kq {
namespace {

constexpr double kSampleRate = 486111.1111;
constexpr double kSlowIF = 10694444.4;
constexpr double kPreampCutoff = 250e3;
constexpr double kLowBandLimit = 150e6;
// Points at or below this are shifted and have their DC removed.
constexpr double kSpecialFreq = 201.0;
constexpr double kSecondaryAboveThru = 20.0;
constexpr int kPacketSamples = DeviceInterface::kPacketSamples;
constexpr int kStartAtten = 2;
constexpr int kStartGain = 1;
// Where the automatic gain aims the tone: primary and secondary pass, and
// both 20 dB lower with the preamplifier.
constexpr double kPrimaryAim = -8.0;
constexpr double kSecondaryAim = -28.0;
constexpr double kPreampAimShift = -20.0;
// The primary trace gives way to the secondary one this far below the
// primary reference at the middle point (20 dB further with the preamplifier).
constexpr double kMergeThreshold = -60.0;
constexpr double kPreampMergeShift = -20.0;
// The corrections' temperature when the unit does not answer the query
// (a value read from nowhere would pick arbitrary tables).
constexpr double kFallbackTemperature = 25.0;

}  // namespace

TGSweepEngine::TGSweepEngine(const EngineHost& host)
    : EngineInterface(host),
      binSize_(ChooseTgStep(host.settings->span, host.settings->tgSweepSize)),
      points_(static_cast<int>(std::floor(host.settings->span / binSize_ + 1.0))),
      startFreq_(host.settings->startFreq),
      slowPath_(host.settings->span <= kTgSlowSpanLimit) {
  host_.info->binSize = binSize_;
  host_.info->sweepLength = points_;
  host_.info->startFreq = startFreq_;
  if (startFreq_ < kPreampCutoff) host_.settings->tgPreamp = false;

  const int blockSamples = std::max(kPacketSamples, host_.video->blockLength);
  block_ = AlignedArray<Ipp64fc>(blockSamples);
  ippsZero_64fc(block_.get(), blockSamples);
  minTrace_ = AlignedArray<double>(blockSamples);
  maxTrace_ = AlignedArray<double>(blockSamples);
  peakBins_ = AlignedArray<int>(points_);
  for (AlignedArray<double>* trace : {&P_, &pass_, &S_, &CP_, &CS_, &X1_, &X2_, &T0_, &T1_, &R0_, &R1_}) {
    *trace = AlignedArray<double>(points_);
    ippsZero_64f(trace->get(), points_);
  }
  for (int i = 0; i < points_; ++i) {
    peakBins_[i] = 0;
    R0_[i] = kPrimaryLevel;
    R1_[i] = kSecondaryLevel;
  }

  if (slowPath_) {
    tuner_ = std::make_unique<Tuner>(host_.video->blockLength, 0.0, 0.0);
    // The first getter finds the previous sweep delivered and asks for one.
    partialStart_ = points_;
    partialStop_ = points_;
    worker_ = std::thread([this] { StartSlow(); });
  } else {
    worker_ = std::thread([this] { Start(); });
  }
  instrument::SetThreadPriorityRealTime(worker_);
}

TGSweepEngine::~TGSweepEngine() {
  running_.store(false);
  // Waiting getters return, and an on-demand worker waiting for a request
  // sees the engine stopping and ends.
  ready_.Release();
  request_.Release();
  worker_.join();
  host_.usb->VT_TGExit();
  // A getter released above may still be on its way out through our members.
  gate_.WaitUntilEmpty();
}

// ---------------------------------------------------------------- gain, corrections

void TGSweepEngine::GenerateAutoCorrections() {
  const double shift = host_.settings->tgPreamp ? kPreampAimShift : 0.0;
  host_.settings->attenInUse = kStartAtten;
  host_.settings->gainInUse = kStartGain;
  host_.settings->secondaryAttenInUse = kStartAtten;
  host_.settings->secondaryGainInUse = kStartGain;
  GenerateCorrections();
  const double lowestPrimary = *std::min_element(CP_.get(), CP_.get() + points_);
  const double lowestSecondary = *std::min_element(CS_.get(), CS_.get() + points_);
  int atten = 0;
  int gain = 0;
  host_.corrections->GetBestGainAtten(lowestPrimary, kPrimaryAim + shift, &atten, &gain);
  host_.settings->attenInUse = atten;
  host_.settings->gainInUse = gain;
  host_.corrections->GetBestGainAtten(lowestSecondary, kSecondaryAim + shift, &atten, &gain);
  host_.settings->secondaryAttenInUse = atten;
  host_.settings->secondaryGainInUse = gain;
  GenerateCorrections();
}

void TGSweepEngine::GenerateCorrections() {
  double temperature = kFallbackTemperature;
  host_.usb->ReadTemp(&temperature);
  host_.corrections->Config(temperature, host_.settings->tgPreamp);
  constexpr IFFreqType kIFType = 1;
  for (int i = 0; i < points_; ++i) {
    const double f = startFreq_ + i * binSize_;
    CP_[i] =
        host_.corrections->GetCorrectionAt(f, host_.settings->attenInUse, host_.settings->gainInUse, kIFType, 0.0, -1);
    CS_[i] = host_.corrections->GetCorrectionAt(f, host_.settings->secondaryAttenInUse,
                                                host_.settings->secondaryGainInUse, kIFType, 0.0, -1);
  }
}

void TGSweepEngine::SetupPrimarySweep() { SetupPass(host_.settings->attenInUse, host_.settings->gainInUse); }
void TGSweepEngine::SetupSecondarySweep() {
  SetupPass(host_.settings->secondaryAttenInUse, host_.settings->secondaryGainInUse);
}

void TGSweepEngine::SetupPass(int atten, int gain) {
  if (gain == 2) {
    host_.usb->SetSensitivity(0, 0x80);
  } else if (gain == 1) {
    host_.usb->SetSensitivity(0, 0);
  } else {
    host_.usb->SetSensitivity(0x80, 0);
  }
  host_.usb->SetAtten(atten * host_.usb->AttenStepDb());
}

// ---------------------------------------------------------------- free-running path

void TGSweepEngine::GenerateTGConstants() {
  const DeviceCorr* model = host_.corrections->Model();
  const bool nominalTimebase = model == nullptr || model->timebaseRatio == 1.0;
  plan_ = PlanTgFastSweep(startFreq_, host_.settings->stopFreq, binSize_, points_,
                          nominalTimebase ? 1.0 : host_.usb->TG().FrequencyCorrection());
  host_.usb->TG().LoadALC(0, kPrimaryLevel, plan_.f0, binSize_, points_);
  host_.usb->TG().LoadALC(1, kSecondaryLevel, plan_.f0, binSize_, points_);
}

void TGSweepEngine::InitiateSweep(int bank) {
  host_.usb->TG().WriteALC(bank);
  host_.usb->VT_TGSetup(plan_.p, plan_.q);
  host_.usb->TG().TGSweep(plan_.f0, binSize_, points_);
  host_.usb->VT_TGStart(plan_.first, plan_.second);
}

bool TGSweepEngine::CollectSweep(double* out, const double* corr, const double* ref) {
  bool complete = true;
  int i = 0;
  for (; i < points_ && running_.load(); ++i) {
    // A packet that did not come is not evaluated: the point keeps its last
    // value and every later result carries the failure.
    if (host_.usb->GetPartialData(Samples()) != 1) {
      dataFailed_.store(true);
      complete = false;
      continue;
    }
    host_.video->Process(block_.get(), minTrace_.get(), maxTrace_.get(), false);
    out[i] = FindValidPeak(maxTrace_.get(), i) + corr[i] - (ref != nullptr ? ref[i] : 0.0);
  }
  for (int extra = 0; extra < plan_.surplus; ++extra) host_.usb->GetPartialData(Samples());
  host_.usb->GetClearLeftoverData();
  // A pass cut short by the engine stopping is not whole either.
  return complete && i == points_;
}

double TGSweepEngine::FindValidPeak(const double* spectrum, int point) {
  const int bins = host_.fft->fftSize;
  if (!thruStored_.load()) {
    peakBins_[point] = instrument::tg::PeakBin(spectrum, 0, bins - 1);
    return spectrum[peakBins_[point]];
  }
  const int remembered = peakBins_[point];
  return spectrum[instrument::tg::PeakBin(spectrum, instrument::tg::WindowFirst(remembered), instrument::tg::WindowLast(remembered, bins))];
}

void TGSweepEngine::MergeTraces() {
  const double threshold = kMergeThreshold - R0_[points_ / 2] + (host_.settings->tgPreamp ? kPreampMergeShift : 0.0);
  for (int i = 0; i < points_; ++i) pass_[i] = instrument::tg::MergedPoint(pass_[i], S_[i], threshold);
}

bool TGSweepEngine::MeasHTG_HSA() {
  SetupSecondarySweep();
  InitiateSweep(0);
  return CollectSweep(X1_.get(), CP_.get(), nullptr);
}

bool TGSweepEngine::MeasLTG_LSA() {
  SetupPrimarySweep();
  InitiateSweep(1);
  return CollectSweep(X2_.get(), CS_.get(), nullptr);
}

void TGSweepEngine::Sweep0dBThru() {
  // The primary pass was just measured against the old R0: adding it moves
  // R0 to the level the thru delivered.
  for (int i = 0; i < points_; ++i) {
    R0_[i] += pass_[i];
    R1_[i] = R0_[i] + kSecondaryAboveThru;
  }
  // The cross measurements refine R1 only when both passes came whole; else
  // it keeps the nominal 20 dB above R0.
  if (!host_.settings->tgPreamp && MeasHTG_HSA() && MeasLTG_LSA()) {
    ippsAdd_64f(X1_.get(), X2_.get(), T1_.get(), points_);
    ippsSub_64f(R0_.get(), T1_.get(), R1_.get(), points_);
  }
  thruStored_.store(true);
  store0Requested_.store(false);
}

void TGSweepEngine::Sweep20dBThru() {
  if (host_.settings->tgPreamp) {
    ippsAdd_64f(pass_.get(), R0_.get(), T0_.get(), points_);
    if (!MeasLTG_LSA() || !MeasHTG_HSA()) return;
    ippsAdd_64f(X1_.get(), X2_.get(), T1_.get(), points_);
    ippsSub_64f(T0_.get(), T1_.get(), T1_.get(), points_);
    ippsSub_64f(pass_.get(), T1_.get(), R1_.get(), points_);
  }
  store20Requested_.store(false);
}

void TGSweepEngine::Start() {
  {
    std::lock_guard lock(traceMutex_);
    partialStart_ = 0;
    partialStop_ = points_;
  }
  host_.usb->SelectIFFreq(0, host_.corrections->GetBand(startFreq_));
  host_.usb->SetModulus100();
  host_.usb->PreampOnOff(host_.settings->tgPreamp ? 1 : 0);
  GenerateAutoCorrections();
  GenerateTGConstants();
  while (running_.load()) {
    SetupPrimarySweep();
    InitiateSweep(0);
    const bool primaryComplete = CollectSweep(pass_.get(), CP_.get(), R0_.get());
    if (!running_.load()) break;
    if (store0Requested_.load()) {
      // A reference is only ever taken from a whole pass.
      if (primaryComplete) Sweep0dBThru();
    } else if (store20Requested_.load()) {
      if (primaryComplete) Sweep20dBThru();
    } else if (host_.settings->tgSecondarySweep) {
      SetupSecondarySweep();
      InitiateSweep(1);
      CollectSweep(S_.get(), CS_.get(), R1_.get());
      MergeTraces();
    }
    {
      // The loop's trace is published whole: the next loop measures into
      // its own array, never under a getter's copy.
      std::lock_guard lock(traceMutex_);
      ippsCopy_64f(pass_.get(), P_.get(), points_);
    }
    Publish();
  }
}

// ---------------------------------------------------------------- on-demand path

void TGSweepEngine::ProcessSpecial(Ipp64fc* block, double f) {
  const int length = host_.video->blockLength;
  Ipp64fc dc{0.0, 0.0};
  const double periods = std::floor(f / 29.9);
  if (periods >= 1.0) {
    // Whole periods of the tone, so that it adds nothing to the mean.
    const int m = std::min(static_cast<int>(std::trunc(kSampleRate / f * periods)), length);
    for (int i = 0; i < m; ++i) {
      dc.re += block[i].re;
      dc.im += block[i].im;
    }
    dc.re /= m;
    dc.im /= m;
  } else {
    // Too few periods fit: three windows spread over the block, combined so
    // that the tone's own contribution cancels.
    constexpr int kWindow = 256;
    constexpr int kStarts[3] = {256, 8358, 16460};
    Ipp64fc mean[3] = {};
    for (int w = 0; w < 3; ++w) {
      // Kept inside the block should a narrower set-up make it shorter.
      const int first = std::min(kStarts[w], length - kWindow);
      for (int i = first; i < first + kWindow; ++i) {
        mean[w].re += block[i].re;
        mean[w].im += block[i].im;
      }
      mean[w].re *= 0.00390625;
      mean[w].im *= 0.00390625;
    }
    if (f < 15.0) {
      dc = {mean[0].re + mean[2].re - mean[1].re, mean[0].im + mean[2].im - mean[1].im};
    } else {
      dc = {(mean[0].re + mean[1].re + mean[2].re) / 3.0, (mean[0].im + mean[1].im + mean[2].im) / 3.0};
    }
  }
  for (int i = 0; i < length; ++i) {
    block[i].re -= dc.re;
    block[i].im -= dc.im;
  }
}

void TGSweepEngine::StartSlow() {
  const int band = host_.corrections->GetBand(startFreq_);
  host_.usb->SelectIFFreq(0, band);
  host_.usb->PreampOnOff(host_.settings->tgPreamp ? 1 : 0);
  GenerateAutoCorrections();
  SetupPrimarySweep();
  const double centerFreq = host_.settings->centerFreq;
  const double error = host_.usb->Tuner().CalcPriTuneFreq(centerFreq, kSlowIF, true, band);
  host_.usb->TuneLO(true, centerFreq < kLowBandLimit);
  {
    std::lock_guard lock(traceMutex_);
    ippsZero_64f(P_.get(), points_);
  }
  // Cycles per sample; whole cycles change nothing, and the table wants the
  // fraction.
  const double cycles = -(error - centerFreq) / kSampleRate;
  tuner_->SetFreq(cycles - std::floor(cycles));
  const int length = host_.video->blockLength;

  while (running_.load()) {
    if (!request_.Take()) break;
    {
      std::lock_guard lock(traceMutex_);
      partialStart_ = 0;
      partialStop_ = 0;
    }
    bool complete = true;
    for (int i = 0; i < points_ && running_.load(); ++i) {
      const double f = startFreq_ + i * binSize_;
      host_.usb->TG().SetTgFreqAmpl(f, kPrimaryLevel);
      // A failed capture is not evaluated: the point keeps its last value
      // and every later result carries the failure.
      const bool captured = host_.usb->GetSomeData(Samples(), length) == 0;
      double peak = 0.0;
      if (captured) {
        if (f <= kSpecialFreq) {
          tuner_->Tune_I(block_.get());
          ProcessSpecial(block_.get(), f);
        }
        host_.video->Process(block_.get(), minTrace_.get(), maxTrace_.get(), false);
        peak = FindValidPeak(maxTrace_.get(), i);
      } else {
        dataFailed_.store(true);
        complete = false;
      }
      {
        std::lock_guard lock(traceMutex_);
        if (captured) P_[i] = peak + CP_[i] - R0_[i];
        partialStop_ = i + 1;
        if (i + 1 == points_) {
          // Before the last publication: a getter that receives the last
          // point and asks again at once must find the sweep over, or it
          // would wait for a point that never comes.
          if (store0Requested_.load() && complete) {
            for (int k = 0; k < points_; ++k) R0_[k] += P_[k];
            thruStored_.store(true);
            store0Requested_.store(false);
          }
          sweepRunning_ = false;
        }
      }
      Publish();
    }
  }
}

// The link delivers std::complex<double>, the same two doubles per sample as
// the vector primitives' complex type.
IQSample* TGSweepEngine::Samples() { return reinterpret_cast<IQSample*>(block_.get()); }

void TGSweepEngine::Publish() { ready_.Post(); }

// ---------------------------------------------------------------- getters

kqStatus TGSweepEngine::GetSweepTime(int* /*ms*/) const { return kqNoError; }

kqStatus TGSweepEngine::Notify(int flag) {
  if (flag & 1) {
    store0Requested_.store(true);
  } else if (flag & 2) {
    store20Requested_.store(true);
  } else {
    return kqInvalidParameterErr;
  }
  return kqNoError;
}

void TGSweepEngine::RequestSweep() { request_.Post(); }

template <typename T>
void TGSweepEngine::CopyTrace(T* min, T* max) {
  for (T* out : {min, max}) {
    if (out == nullptr) continue;
    if constexpr (sizeof(T) == sizeof(double)) {
      ippsCopy_64f(P_.get(), out, points_);
    } else {
      ippsConvert_64f32f(P_.get(), out, points_);
    }
  }
}

kqStatus TGSweepEngine::Status() const { return dataFailed_.load() ? kqUSBCommErr : kqNoError; }

template <typename T>
kqStatus TGSweepEngine::Partial(T* min, T* max, int* start, int* stop) {
  const GetterGate::Scope scope(gate_);
  if (slowPath_) {
    bool ask = false;
    {
      std::lock_guard lock(traceMutex_);
      if (!sweepRunning_ && partialStart_ == points_ && partialStop_ == points_) {
        sweepRunning_ = true;
        ask = true;
      }
    }
    if (ask) RequestSweep();
  }
  ready_.Take();
  if (running_.load()) {
    std::lock_guard lock(traceMutex_);
    *stop = partialStop_;
    *start = partialStart_;
    if (slowPath_) partialStart_ = partialStop_;
    CopyTrace(min, max);
  }
  return Status();
}

template <typename T>
kqStatus TGSweepEngine::Whole(T* min, T* max) {
  const GetterGate::Scope scope(gate_);
  RequestSweep();
  ready_.Take();
  if (running_.load()) {
    std::lock_guard lock(traceMutex_);
    CopyTrace(min, max);
  }
  return Status();
}

kqStatus TGSweepEngine::GetSweep(float* min, float* max) { return Whole(min, max); }
kqStatus TGSweepEngine::GetSweep(double* min, double* max) { return Whole(min, max); }
kqStatus TGSweepEngine::GetPartialSweep(float* min, float* max, int* start, int* stop) {
  return Partial(min, max, start, stop);
}
kqStatus TGSweepEngine::GetPartialSweep(double* min, double* max, int* start, int* stop) {
  return Partial(min, max, start, stop);
}

}  // namespace kq
