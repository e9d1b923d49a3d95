#include "wz/engines/tg_sweep/tg_sweep_engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "wz/core/data/data_block.h"
#include "wz/engines/sweep/video_detector.h"
#include "instrument/tg/tg_trace_math.h"

namespace wz {

namespace {

// What a point the accessory cannot reach reads.
constexpr double kNoSignal = -200.0;

// A linear correction factor as the dB it adds; one of 0 or less (none
// measured) removes the point's signal.
double FactorToDb(double factor) { return factor > 0.0 ? 20.0 * std::log10(factor) : kNoSignal; }
// The secondary pass runs 20 dB above the primary.
constexpr double kSecondaryAboveDb = 20.0;

}  // namespace

TGSweepEngine::TGSweepEngine(const SweepInfo* info, const Settings* settings, TGInterface* tg,
                             std::atomic<int32_t>* calState, bool flagA)
    : info_(info),
      processing_(SweepProcessing::From(*settings)),
      secondPass_(settings->tgSecondPass),
      wideBlend_(settings->tgWideBlend),
      tg_(tg),
      calState_(calState),
      q_(info->fftSize / 4),
      samplesPerStep_(info->samplesPerStep),
      points_(std::max(info->sweepLength + info->tgPadCount, 0)),
      sweepLength_(info->sweepLength),
      start_(settings->start),
      binSize_(info->binSize),
      wideAccessory_(tg->IsWideModel()),
      plan_(PlanTgPoints(*info, flagA, tg->IsWideModel())) {
  calState_->store(kTgCalNone);
  const size_t points = static_cast<size_t>(points_);
  // A plan whose steps are shorter than one FFT would have the last frame
  // read past the last row: a tail keeps it inside.
  const size_t tail = static_cast<size_t>(std::max(info->fftSize - samplesPerStep_, 0));
  rows_ = ZeroedArray<int16_t>(points * static_cast<size_t>(samplesPerStep_) + tail);
  primaryResult_.assign(points, 0.0);
  secondaryResult_.assign(points, 0.0);
  primaryCorrection_.assign(points, 0.0);  // dB
  secondaryCorrection_.assign(points, 0.0);
  primaryLevel_.assign(points, kPrimaryLevel);
  secondaryLevel_.assign(points, kSecondaryLevel);
  peakBins_.assign(points, -1);
  thruCopy_.assign(points, 0.0);
  minBuffer_.assign(static_cast<size_t>(q_), 0.0);
  maxBuffer_.assign(static_cast<size_t>(q_), 0.0);
  rowReady_ = std::make_unique<semaphore[]>(points);
  rowProcessed_ = std::make_unique<semaphore[]>(points);
  GenerateTGConstants();
}

TGSweepEngine::~TGSweepEngine() {
  Stop();
  if (worker_.joinable()) worker_.join();
}

void TGSweepEngine::GenerateTGConstants() {
  if (points_ == 0) return;
  tg_->LoadALC(0, kPrimaryLevel, start_, binSize_, points_);
  tg_->LoadALC(1, kSecondaryLevel, start_, binSize_, points_);
}

void TGSweepEngine::Start() {
  if (points_ == 0 || info_->stepCount <= 0 || worker_.joinable()) return;
  processor_ = std::make_unique<VideoIIR>(processing_, info_);
  try {
    worker_ = std::thread([this] { ProcessThread(); });
  } catch (...) {
    throw std::bad_alloc();
  }
}

void TGSweepEngine::LoadCorrections(const std::vector<double>& corrections, std::vector<double>& into) const {
  const size_t count = std::min(corrections.size(), into.size());
  for (size_t p = 0; p < count; ++p) into[p] = processing_.logScale ? corrections[p] : FactorToDb(corrections[p]);
}

void TGSweepEngine::LoadPriCorrData(const std::vector<double>& corrections) {
  LoadCorrections(corrections, primaryCorrection_);
}

void TGSweepEngine::LoadSecCorrData(const std::vector<double>& corrections) {
  LoadCorrections(corrections, secondaryCorrection_);
}

void TGSweepEngine::Stop() {
  running_.store(false);
  for (int p = 0; p < points_; ++p) {
    rowReady_[static_cast<size_t>(p)].post();
    rowProcessed_[static_cast<size_t>(p)].post();
  }
}

void TGSweepEngine::InitiateSweep(int pass) {
  const bool secondary = pass == 1;
  secondaryPass_.store(secondary, std::memory_order_release);
  int table = secondary ? 1 : 0;
  // From the second thru on the passes swap their levelling tables.
  if (secondary) {
    if (calState_->load() == kTgCalSecondThruStored) table = 1 - pass;
  } else if (calState_->load() == kTgCalFirstThruRequested) {
    calState_->store(kTgCalFirstThruStoring);
  } else if (calState_->load() == kTgCalSecondThruRequested) {
    thruCopy_ = primaryResult_;
    calState_->store(kTgCalSecondThruStored);
    table = 1 - pass;
  }
  tg_->WriteALC(table);
  tg_->TGSweep(start_, binSize_, points_);
}

int TGSweepEngine::Store(const int16_t* samples, int blocksPerStep, int blockIndex) {
  if (points_ == 0 || blocksPerStep <= 0) return 0;
  // The rows hold the plan's samples per point; a caller's block count that
  // would overrun them ends the row at the plan's size.
  const int blocksPerRow = std::min(blocksPerStep, samplesPerStep_ / kSamplesPerBlock);
  if (blocksPerRow <= 0) return 0;
  for (int block = 0; block < kBlocksPerPair; ++block) {
    int16_t* row = rows_.data() + static_cast<size_t>(storePoint_) * static_cast<size_t>(samplesPerStep_);
    std::memcpy(row + static_cast<size_t>(blockIndex) * kSamplesPerBlock,
                samples + static_cast<size_t>(block) * kSamplesPerBlock,
                kSamplesPerBlock * sizeof(int16_t));
    if (++blockIndex >= blocksPerRow) {
      rowReady_[static_cast<size_t>(storePoint_)].post();
      storePoint_ = storePoint_ + 1 == points_ ? 0 : storePoint_ + 1;
      blockIndex = 0;
    }
  }
  return blockIndex;
}

void TGSweepEngine::ProcessThread() {
  // Peaks, levels and corrections are all kept in dB whatever the trace's
  // scale: the accessory's levels are dBm, and a linear trace divided by
  // one would read nothing sensible. WriteSweep gives a linear trace its
  // ratio.
  const int scale = kScaleDb;
  while (running_.load()) {
    int p;
    {
      std::lock_guard lock(processMutex_);
      p = processPoint_;
      processPoint_ = processPoint_ + 1 == points_ ? 0 : processPoint_ + 1;
    }
    rowReady_[static_cast<size_t>(p)].wait();
    if (!running_.load()) return;
    std::vector<double>& result =
        secondaryPass_.load(std::memory_order_acquire) ? secondaryResult_ : primaryResult_;
    const TgPointPlan& plan = plan_[static_cast<size_t>(p)];
    double value = kNoSignal;
    if (!plan.outOfRange) {
      const int16_t* row = rows_.data() + static_cast<size_t>(p) * static_cast<size_t>(samplesPerStep_);
      processor_->Process(row, minBuffer_.data(), maxBuffer_.data(), plan.binOffset, processing_.videoUnits,
                          processing_.detector, scale, plan.inverted);
      value = PeakOf(p, maxBuffer_.data(), calState_->load() == kTgCalFirstThruStoring);
    }
    result[static_cast<size_t>(p)] = value;
    rowProcessed_[static_cast<size_t>(p)].post();
  }
}

double TGSweepEngine::PeakOf(int point, const double* values, bool storingThru) {
  const TgPointPlan& plan = plan_[static_cast<size_t>(point)];
  int32_t& remembered = peakBins_[static_cast<size_t>(point)];
  int first = plan.firstBin;
  int last = plan.lastBin;
  if (remembered >= 0 && !storingThru) {
    // Around the thru's peak only; the bins either side stay in the slice.
    first = instrument::tg::WindowFirst(remembered);
    last = instrument::tg::WindowLast(remembered, q_);
  }
  const int best = instrument::tg::PeakBin(values, first, last);
  if (storingThru) remembered = best;
  return values[best];
}

wzStatus TGSweepEngine::WaitAllProcessed(std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  for (int p = 0; p < points_; ++p) {
    const auto left = std::max(deadline - std::chrono::steady_clock::now(), std::chrono::steady_clock::duration{});
    if (!rowProcessed_[static_cast<size_t>(p)].try_acquire_for(left)) return wzUSBTimeoutErr;
    if (!running_.load()) return wzDeviceNotConfiguredErr;
  }
  return wzNoError;
}

void TGSweepEngine::Normalise(std::vector<double>& result, const std::vector<double>& corrections,
                              const std::vector<double>& level) const {
  for (size_t p = 0; p < result.size(); ++p) result[p] = result[p] + corrections[p] - level[p];
}

wzStatus TGSweepEngine::GetPrimaryData(std::chrono::milliseconds bound) {
  if (const wzStatus waited = WaitAllProcessed(bound); waited != wzNoError) return waited;
  Normalise(primaryResult_, primaryCorrection_, primaryLevel_);
  if (calState_->load() == kTgCalFirstThruStoring) {
    for (size_t p = 0; p < primaryLevel_.size(); ++p) {
      primaryLevel_[p] += primaryResult_[p];
      secondaryLevel_[p] = primaryLevel_[p] + kSecondaryAboveDb;
    }
    calState_->store(kTgCalFirstThruStored);
  }
  return wzNoError;
}

wzStatus TGSweepEngine::GetSecondaryData(std::chrono::milliseconds bound) {
  if (const wzStatus waited = WaitAllProcessed(bound); waited != wzNoError) return waited;
  Normalise(secondaryResult_, secondaryCorrection_, secondaryLevel_);
  return wzNoError;
}

template <typename T>
void TGSweepEngine::WriteSweep(T* min, T* max) {
  if (calState_->load() == kTgCalSecondThruStored) {
    for (size_t p = 0; p < secondaryLevel_.size(); ++p) {
      const double l1 = primaryLevel_[p];
      const double t = thruCopy_[p];
      secondaryLevel_[p] = (primaryResult_[p] + l1) + (secondaryResult_[p] + secondaryLevel_[p]) - (l1 + t) - t;
    }
    calState_->store(kTgCalCalibrated);
  }
  if (points_ == 0) return;
  const double middle = primaryLevel_[static_cast<size_t>(points_ / 2)];
  // Below this the primary signal is taken to be in the noise and the
  // secondary pass's value stands in; across the 10 dB above it the two are
  // blended so that the trace has no step.
  const double threshold = (wideBlend_ ? -75.0 : -55.0) - middle;
  const double top = TgTopPointFrequency(wideAccessory_);
  const int count = std::min(sweepLength_, points_);
  for (int i = 0; i < count; ++i) {
    double v = primaryResult_[static_cast<size_t>(i)];
    if (secondPass_) v = instrument::tg::MergedPoint(v, secondaryResult_[static_cast<size_t>(i)], threshold);
    if (start_ + i * binSize_ > top) v = kNoSignal;
    // A linear trace gives the device's voltage ratio.
    if (!processing_.logScale) v = std::pow(10.0, v / 20.0);
    if (min != nullptr) min[i] = static_cast<T>(v);
    if (max != nullptr) max[i] = static_cast<T>(v);
  }
}

wzStatus TGSweepEngine::GetSweep(float* min, float* max) {
  WriteSweep(min, max);
  return wzNoError;
}

wzStatus TGSweepEngine::GetSweep(double* min, double* max) {
  WriteSweep(min, max);
  return wzNoError;
}

}  // namespace wz
