/*
 * Carries samples from the data path through one row per step to the workers, and on to the caller
 * that finishes the sweep. Store fills a row and posts its ready semaphore; the worker that
 * claimed the row computes its minimum and maximum values and posts the processed one;
 * CorrectionPass then waits for the rows in step order. Threads waiting here are released by
 * clearing running_ first and posting the semaphores afterwards.
 */
#include "wz/engines/sweep/sweep_engine.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "dsp/arithmetic.h"
#include "wz/core/data/data_block.h"

namespace wz {

SweepEngine::SweepEngine(const SweepInfo* info, const Settings* settings)
    : settings_(SweepProcessing::From(*settings)),
      n_(info->fftSize),
      q_(info->fftSize / 4),
      w_(info->fftSize / 8),
      samplesPerStep_(info->samplesPerStep),
      blocksPerStep_(info->blocksPerStep),
      steps_(info->stepCount),
      sweepLength_(info->sweepLength),
      startBin_(info->startBin),
      sweepBand_(info->sweepBand) {
  plan_.reserve(static_cast<size_t>(steps_));
  for (int s = 0; s < steps_; ++s) {
    // Steps beyond the plan's patches get a default Patch, so plan_ has an entry for every step.
    const bool planned = static_cast<size_t>(s) < info->patches.Size();
    const Patch patch = planned ? info->patches[static_cast<size_t>(s)] : Patch{};
    plan_.push_back({patch.band, patch.startBin, patch.inversion != 0});
  }
  const size_t traceSize = static_cast<size_t>(steps_) * static_cast<size_t>(q_);
  minTrace_ = ZeroedArray<double>(traceSize);
  maxTrace_ = ZeroedArray<double>(traceSize);
  // The plans give every step a whole FFT of samples; a step that had fewer
  // would read into the next row, and the last row into this tail, never
  // beyond the buffer.
  const size_t tail = static_cast<size_t>(std::max(n_ - samplesPerStep_, 0));
  rows_ = ZeroedArray<int16_t>(static_cast<size_t>(steps_) * static_cast<size_t>(samplesPerStep_) + tail);
  rowReady_ = std::make_unique<semaphore[]>(static_cast<size_t>(steps_));
  rowProcessed_ = std::make_unique<semaphore[]>(static_cast<size_t>(steps_));
  // A processor that splits its frames brings a partner thread of its own.
  const int threadsPerWorker = VideoIIR::SplitsFrames(n_) ? 2 : 1;
  // The limit counts threads: ten steps get four workers, or two when each brings a partner.
  const int workers = std::min(steps_, kMaxWorkers / threadsPerWorker);
  for (int k = 0; k < workers; ++k) processors_.push_back(std::make_unique<VideoIIR>(settings_, info));
  if (!LaunchWorkers()) throw std::bad_alloc();
}

bool SweepEngine::LaunchWorkers() {
  try {
    for (size_t k = 0; k < processors_.size(); ++k) {
      workers_.emplace_back([this, k] { ProcessThread(static_cast<int>(k)); });
    }
  } catch (...) {
    // Threads already started must be joined before the vector goes, since destroying a joinable
    // std::thread ends the program. The constructor relies on this too: when it throws, the
    // destructor does not run.
    JoinWorkers();
    return false;
  }
  return true;
}

SweepEngine::~SweepEngine() {
  // Stop takes lifeMutex_ itself, so it has to return before the lock below is taken.
  Stop();
  std::lock_guard life(lifeMutex_);
  JoinWorkers();
}

void SweepEngine::Stop() {
  std::lock_guard life(lifeMutex_);
  // Makes the stop final: Restart refuses from here on.
  stopped_ = true;
  running_.store(false);
  for (int s = 0; s < steps_; ++s) {
    rowReady_[static_cast<size_t>(s)].post();
    rowProcessed_[static_cast<size_t>(s)].post();
  }
}

void SweepEngine::JoinWorkers() {
  running_.store(false);
  for (int s = 0; s < steps_; ++s) rowReady_[static_cast<size_t>(s)].post();
  for (auto& worker : workers_) worker.join();
  workers_.clear();
}

bool SweepEngine::Restart() {
  std::lock_guard life(lifeMutex_);
  if (stopped_) return false;
  // The workers must be gone before the semaphores are reset. JoinWorkers leaves posts behind, and
  // a new worker finding one would process a row that has not been filled.
  JoinWorkers();
  for (int s = 0; s < steps_; ++s) {
    rowReady_[static_cast<size_t>(s)].reset();
    rowProcessed_[static_cast<size_t>(s)].reset();
  }
  storeStep_ = 0;
  {
    std::lock_guard lock(handOutMutex_);
    nextStep_ = 0;
  }
  incomplete_ = false;
  // Must precede the launch, or the new workers would find the flag clear and leave at once.
  running_.store(true);
  return LaunchWorkers();
}

// A pair may fill several rows or only part of one. With 4 blocks per step, 16 blocks complete
// four rows and 0 is returned; with 32, the first pair returns 16 and the second completes the
// row. The caller has to pass the returned position back in.
int SweepEngine::Store(const int16_t* samples, int, int blockIndex) {
  if (steps_ == 0 || blocksPerStep_ <= 0) return 0;
  for (int block = 0; block < kBlocksPerPair; ++block) {
    int16_t* row = rows_.data() + static_cast<size_t>(storeStep_) * static_cast<size_t>(samplesPerStep_);
    std::memcpy(row + static_cast<size_t>(blockIndex) * kSamplesPerBlock,
                samples + static_cast<size_t>(block) * kSamplesPerBlock,
                kSamplesPerBlock * sizeof(int16_t));
    if (++blockIndex >= blocksPerStep_) {
      rowReady_[static_cast<size_t>(storeStep_)].post();
      storeStep_ = storeStep_ + 1 == steps_ ? 0 : storeStep_ + 1;
      blockIndex = 0;
    }
  }
  return blockIndex;
}

void SweepEngine::ProcessThread(int worker) {
  VideoIIR& processor = *processors_[static_cast<size_t>(worker)];
  const int scale = settings_.logScale ? kScaleDb : kScaleMillivolts;
  while (running_.load()) {
    int s;
    {
      std::lock_guard lock(handOutMutex_);
      s = nextStep_;
      nextStep_ = nextStep_ + 1 == steps_ ? 0 : nextStep_ + 1;
    }
    rowReady_[static_cast<size_t>(s)].wait();
    // The wake-up may come from Stop or JoinWorkers, with no complete row behind it.
    if (!running_.load()) return;
    const StepPlan& step = plan_[static_cast<size_t>(s)];
    processor.Process(InputRow(s), MinRow(s),
                      MaxRow(s), step.binOffset, settings_.videoUnits, settings_.detector, scale, step.inverted);
    rowProcessed_[static_cast<size_t>(s)].post();
  }
}

// A timeout sticks: incomplete_ stays set until Restart, so later calls return false even for rows
// that did arrive. Stop also posts this semaphore, hence the check of running_ after the wait.
bool SweepEngine::WaitProcessed(int s) {
  if (!rowProcessed_[static_cast<size_t>(s)].try_acquire_for(kProcessingBound)) incomplete_ = true;
  return running_.load() && !incomplete_;
}

wzStatus SweepEngine::FinishStatus() const {
  // A stop takes precedence over a missing row.
  if (!running_.load()) return wzDeviceNotConfiguredErr;
  return incomplete_ ? wzUSBTimeoutErr : wzNoError;
}

void SweepEngine::Correct(int s, const std::vector<double>& corrections) {
  const size_t first = static_cast<size_t>(s) * static_cast<size_t>(q_);
  // A correction array shorter than the sweep (a plan's mistake) leaves the
  // rows it does not cover uncorrected rather than read past it.
  if (first + static_cast<size_t>(q_) > corrections.size()) return;
  const double* c = corrections.data() + first;
  double* mn = MinRow(s);
  double* mx = MaxRow(s);
  // In dB the correction is an offset to add; on the linear scale it is a factor.
  if (settings_.logScale) {
    DSP::Add_64f(c, mn, mn, q_);
    DSP::Add_64f(c, mx, mx, q_);
  } else {
    DSP::Mul_64f(c, mn, mn, q_);
    DSP::Mul_64f(c, mx, mx, q_);
  }
}

// Early rows are corrected while workers may still be busy with later ones. On false, the rows
// from the failing one on are left uncorrected.
bool SweepEngine::CorrectionPass(const std::vector<double>& corrections) {
  for (int s = 0; s < steps_; ++s) {
    if (!WaitProcessed(s)) return false;
    Correct(s, corrections);
  }
  return true;
}

void SweepEngine::FinishSweep(const std::vector<double>& corrections) {
  if (settings_.rejection) {
    FinishNoiseRejectSweep(corrections);
  } else {
    FinishStandardSweep(corrections);
  }
}

}  // namespace wz
