#include "kq/engines/slow/slow_sweep_engine.h"

#include <cmath>

#include "kq/core/calibration/corrections.h"
#include "kq/core/settings/settings.h"
#include "kq/core/settings/sweep_info.h"
#include "kq/core/transport/adf_tuner.h"
#include "kq/core/transport/usb_interface.h"
#include "kq/engines/shared/fft.h"
#include "kq/engines/shared/sweep_steps.h"
#include "kq/engines/shared/video_proc.h"
#include "platform/ipp/ipp_arithmetic.h"
#include "platform/ipp/ipp_copy.h"
#include "zr/core/shared/thread_priority.h"

namespace kq {
namespace {

constexpr double kNormalRate = 486111.1111111111;
constexpr double kAlternateRate = 468750.0;
constexpr int kNormalClock = 0;
constexpr int kAlternateClock = 1;
// IFs of pass index 0 and 1 under each clock.
constexpr double kNormalIF[2] = {10694444.4444444, 2916666.66666667};
constexpr double kAlternateIF[2] = {10.6875e6, 2.8125e6};

// The alternate clock moves the clock's harmonics off a centre that lies
// within 100 kHz of a multiple of 70 MHz, in the range where they fall in the
// IF.
constexpr double kClockHarmonicSpacing = 70e6;
constexpr double kClockHarmonicReach = 100e3;
constexpr double kAlternateClockLow = 50e6;
constexpr double kAlternateClockHigh = 4e9;

// The secondary pass stays on IF 0 near 0 Hz and at high reference levels.
constexpr double kSecondaryIF0MaxCenter = 5e6;
constexpr double kSecondaryIF0MinRefLevel = 2.0;

// Captures up to this long come in one piece; longer ones stream in packets.
constexpr int kLongestSingleCapture = 65536;
constexpr int kStreamPacket = USBInterface::kStreamPacketSamples;

// The secondary pass wins a bin unless it reads at least this much higher.
constexpr double kSecondaryMarginDb = 1.0;

constexpr int kSweepTimeMs = 20;

bool UsesAlternateClock(double center) {
  const double turns = center / kClockHarmonicSpacing;
  const double distance = std::fabs(turns - std::floor(turns + 0.5)) * kClockHarmonicSpacing;
  return distance <= kClockHarmonicReach && center >= kAlternateClockLow && center <= kAlternateClockHigh;
}

// The secondary value unless it reads kSecondaryMarginDb or more above the
// primary one; a NaN on either side keeps the primary.
double MergeBin(double primary, double secondary) {
  return secondary - kSecondaryMarginDb < primary ? secondary : primary;
}

}  // namespace

SlowSweepEngine::SlowSweepEngine(Settings* settings, FFT* fft, USBInterface* usb, Corrections* corrections,
                                 VideoProc* video, SweepInfo* info)
    : SweepEngine(settings, fft, usb, corrections, video, info) {
  PlanSweep();
  // The clock switch goes out last: nothing after it can fail.
  if (alternateClock_) usb_->SwitchClockTo(kAlternateClock);
  running_ = true;
  worker_ = std::thread(&SlowSweepEngine::Start, this);
  SetThreadPriorityRealTime(worker_);
}

SlowSweepEngine::~SlowSweepEngine() {
  running_ = false;
  sweepReady_.Release();
  callers_.WaitUntilEmpty();
  if (worker_.joinable()) worker_.join();
  if (alternateClock_) usb_->SwitchClockTo(kNormalClock);
  usb_->SetModulus100();
  usb_->SetLOStateUnknown();
}

double SlowSweepEngine::GetIFFreq(int index) const {
  return alternateClock_ ? kAlternateIF[index] : kNormalIF[index];
}

void SlowSweepEngine::PlanSweep() {
  fftSize_ = fft_->fftSize;
  captureLength_ = video_->blockLength;
  nativeCenter_ = corrections_->ActualToNativeFreq(settings_->centerFreq);
  nativeStart_ = corrections_->ActualToNativeFreq(settings_->startFreq);
  band_ = corrections_->GetBand(nativeStart_);
  flipped_ = ADF_Tuner::IsFlipped(band_);

  alternateClock_ = UsesAlternateClock(nativeCenter_);
  sampleRate_ = alternateClock_ ? kAlternateRate : kNormalRate;

  binSize_ = sampleRate_ / fftSize_;
  sweepLength_ = static_cast<int>(settings_->span / binSize_);
  binOffset_ = (fftSize_ - sweepLength_) / 2;
  info_->binSize = binSize_;
  info_->sweepLength = sweepLength_;
  info_->startFreq = settings_->centerFreq - (sweepLength_ / 2) * binSize_;

  capture_ = AlignedArray<Ipp64fc>(captureLength_ + kStreamPacket);
  outMin_ = AlignedArray<double>(fftSize_);
  outMax_ = AlignedArray<double>(fftSize_);

  const bool secondaryOnIF0 =
      nativeCenter_ <= kSecondaryIF0MaxCenter || settings_->refLevel > kSecondaryIF0MinRefLevel;
  primary_.attenInUse = &settings_->attenInUse;
  primary_.gainInUse = &settings_->gainInUse;
  secondary_.attenInUse = &settings_->secondaryAttenInUse;
  secondary_.gainInUse = &settings_->secondaryGainInUse;
  PlanPass(primary_, 0, true);
  PlanPass(secondary_, secondaryOnIF0 ? 0 : 1, false);
}

void SlowSweepEngine::PlanPass(Pass& pass, int ifIndex, bool primary) {
  pass.primary = primary;
  pass.ifIndex = ifIndex;
  ADF_Tuner& synth = usb_->Tuner();
  pass.residual = primary ? synth.CalcPriTuneFreq(nativeCenter_, GetIFFreq(ifIndex), true, band_)
                          : synth.CalcSecTuneFreq(nativeCenter_, GetIFFreq(ifIndex), true, band_);
  // Under the alternate clock the IF 0 pass comes out mirrored, and so does
  // every pass on a flipped band: the video processor conjugates those back
  // after the shift.
  pass.inverted = alternateClock_ && ifIndex == 0;
  const bool mirrored = flipped_ != pass.inverted;
  // The NCO removes the PLL residual, which the unit adds to every
  // frequency (with the other sign on an inverted pass), and moves swept
  // bin 0 (the centre less half the sweep length in bins, as SweepInfo
  // reports it) to FFT bin binOffset_, centreBin bins below 0 Hz. The edge
  // term is at most a bin and a half, but on a pass that is not conjugated
  // it must be taken with its own sign, or the trace sits that far off the
  // reported frequencies.
  const double reference = pass.inverted ? nativeCenter_ - pass.residual : nativeCenter_ + pass.residual;
  const int centreBin = fftSize_ / 2 - binOffset_;
  const double edge = (sweepLength_ / 2 - centreBin) * binSize_;
  pass.shift = (mirrored ? -edge : edge) - (reference - nativeCenter_);
  pass.tuner = std::make_unique<Tuner>(captureLength_, pass.shift / sampleRate_, 0.0);
  pass.min = AlignedArray<double>(fftSize_);
  pass.max = AlignedArray<double>(fftSize_);
  pass.correction = AlignedArray<double>(fftSize_);
}

void SlowSweepEngine::Start() {
  usb_->PreampOnOff(settings_->preamp);
  if (settings_->attenIndex >= 0 && settings_->gainIndex >= 0) {
    settings_->attenInUse = settings_->secondaryAttenInUse = settings_->attenIndex;
    settings_->gainInUse = settings_->secondaryGainInUse = settings_->gainIndex;
    GenerateCorrections();
  } else {
    GenerateAutoCorrections();
  }
  usb_->PreampOnOff(settings_->preamp);
  SetupSweep(primary_);

  while (running_) {
    if (MeasurePass(primary_) && settings_->reject && running_) {
      SetupSweep(secondary_);
      // The next primary capture must find the primary set-up.
      if (MeasurePass(secondary_)) SetupSweep(primary_);
    }
    PublishSweep();
  }
}

void SlowSweepEngine::GenerateCorrections() {
  ConfigCorrections(*usb_, *corrections_, settings_->preamp);
  for (Pass* pass : {&primary_, &secondary_}) {
    // The tables name the IFs the other way round from the pass indices.
    const IFFreqType ifType = pass->ifIndex ^ 1;
    for (int i = 0; i < sweepLength_; ++i) {
      const double offset = (i - sweepLength_ / 2) * binSize_;
      // The last argument is the bin's distance from the IF centre, for the
      // IF filter's response.
      pass->correction[i] = corrections_->GetCorrectionAt(nativeCenter_ + offset, *pass->attenInUse,
                                                          *pass->gainInUse, ifType, offset - pass->shift, band_);
    }
  }
}

void SlowSweepEngine::GenerateAutoCorrections() {
  settings_->preamp = AutomaticPreamp(*settings_);
  constexpr int kProbeAtten = 2;
  constexpr int kProbeGain = 1;
  settings_->attenInUse = settings_->secondaryAttenInUse = kProbeAtten;
  settings_->gainInUse = settings_->secondaryGainInUse = kProbeGain;
  GenerateCorrections();
  for (Pass* pass : {&primary_, &secondary_}) {
    ChooseGainAtten(*corrections_, pass->correction.get(), sweepLength_, settings_->refLevel, pass->attenInUse,
                    pass->gainInUse);
  }
  GenerateCorrections();
}

void SlowSweepEngine::SetupSweep(const Pass& pass) {
  usb_->TuneLO(pass.primary, band_ == 0);
  usb_->SelectIFFreq(pass.ifIndex, band_);
  SendGainAndAtten(*usb_, *pass.gainInUse, *pass.attenInUse);
}

bool SlowSweepEngine::MeasurePass(Pass& pass) {
  IQSample* samples = AsSamples(capture_.get());
  const int result =
      captureLength_ <= kLongestSingleCapture
          ? usb_->GetSomeData(samples, captureLength_)
          : usb_->FillHeapData(samples, (captureLength_ + kStreamPacket - 1) / kStreamPacket * kStreamPacket);
  if (result != 0) {
    usbError_ = true;
    running_ = false;
    return false;
  }
  pass.tuner->Tune_I(capture_.get());
  video_->Process(capture_.get(), pass.min.get(), pass.max.get(), flipped_ != pass.inverted);
  return true;
}

void SlowSweepEngine::PublishSweep() {
  // A cycle whose capture failed leaves the last good sweep in place: its
  // traces hold nothing new, and correcting them again would shift them.
  if (!usbError_) {
    std::lock_guard<std::mutex> lock(traceMutex_);
    double* primaryMin = primary_.min.get() + binOffset_;
    double* primaryMax = primary_.max.get() + binOffset_;
    ippsAdd_64f_I(primary_.correction.get(), primaryMin, sweepLength_);
    ippsAdd_64f_I(primary_.correction.get(), primaryMax, sweepLength_);
    if (settings_->reject) {
      double* secondaryMin = secondary_.min.get() + binOffset_;
      double* secondaryMax = secondary_.max.get() + binOffset_;
      ippsAdd_64f_I(secondary_.correction.get(), secondaryMin, sweepLength_);
      ippsAdd_64f_I(secondary_.correction.get(), secondaryMax, sweepLength_);
      for (int i = 0; i < sweepLength_; ++i) {
        outMin_[i] = MergeBin(primaryMin[i], secondaryMin[i]);
        outMax_[i] = MergeBin(primaryMax[i], secondaryMax[i]);
      }
    } else {
      ippsCopy_64f(primaryMin, outMin_.get(), sweepLength_);
      ippsCopy_64f(primaryMax, outMax_.get(), sweepLength_);
    }
  }
  sweepReady_.Post();
}

template <typename T>
kqStatus SlowSweepEngine::TakeSweep(T* min, T* max) {
  const GetterGate::Scope scope(callers_);
  if (usbError_) return kqUSBCommErr;
  // Woken without a sweep only once the worker has stopped (a failed
  // capture, or the destructor): the last sweep is handed over as it stands.
  sweepReady_.Take();
  {
    std::lock_guard<std::mutex> lock(traceMutex_);
    CopyTrace(outMin_.get(), min, sweepLength_);
    CopyTrace(outMax_.get(), max, sweepLength_);
  }
  return usbError_ ? kqUSBCommErr : kqNoError;
}

kqStatus SlowSweepEngine::GetSweepTime(int* ms) const {
  *ms = kSweepTimeMs;
  return kqNoError;
}

kqStatus SlowSweepEngine::GetSweep(float* min, float* max) { return TakeSweep(min, max); }
kqStatus SlowSweepEngine::GetSweep(double* min, double* max) { return TakeSweep(min, max); }

kqStatus SlowSweepEngine::GetPartialSweep(float* min, float* max, int* start, int* stop) {
  *start = 0;
  *stop = sweepLength_;
  return TakeSweep(min, max);
}

kqStatus SlowSweepEngine::GetPartialSweep(double* min, double* max, int* start, int* stop) {
  *start = 0;
  *stop = sweepLength_;
  return TakeSweep(min, max);
}

}  // namespace kq
