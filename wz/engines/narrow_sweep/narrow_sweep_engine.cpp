/*
 * Turns streamed real samples into narrow-span sweep traces on a worker thread. Store copies
 * blocks into a ring; the worker mixes each one to baseband, filters and decimates it into the
 * place of its sweep position, and after the sweep's last block computes a minimum and a maximum
 * row per step. It then posts one semaphore per step, on which GetSweep waits before it corrects
 * and copies the rows. The stored and consumed counters decide who owns a ring slot, and
 * lifeMutex_ serialises stopping, restarting and joining.
 */
#include "wz/engines/narrow_sweep/narrow_sweep_engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <numbers>

#include "wz/core/data/data_block.h"
#include "wz/core/model/sampling.h"

namespace wz {
namespace {

constexpr int kDecimationStage = 16;
constexpr int kFirstKept = 15;  // each stage keeps sample 15 of every 16
constexpr int kTwoStageFactor = 256;

// The decimation low-pass: third order, a triple pole near 1, normalised
// here to unity gain at 0 Hz so that a tone keeps the level the wide
// engine gives it.
DSP::IIR_64f DecimationFilter() {
  // Four numerator taps, then four denominator taps. The numerators sum to 8 and the denominators
  // to about 4.4e-6, a gain of some 1.8 million at 0 Hz, which the division takes out.
  double taps[8] = {1, 3, 3, 1, 1, -2.9742242332, 2.9489610998, -0.9747324599};
  const double dcGain = (taps[0] + taps[1] + taps[2] + taps[3]) / (taps[4] + taps[5] + taps[6] + taps[7]);
  for (int i = 0; i < 4; ++i) taps[i] /= dcGain;
  return DSP::IIR_64f(3, taps);
}
}  // namespace

// perBlock_ counts the samples a block leaves after decimation. With two stages it is the number
// of kept positions 15, 31, 47 and so on that fit in the first stage's output: 1,024 samples there
// would leave 64. The processor is sized for a step without its settling blocks, which must match
// what FinishSweep passes it.
NarrowSweepEngine::NarrowSweepEngine(const SweepInfo* info, const Settings* settings)
    : settings_(SweepProcessing::From(*settings)),
      factor_(info->narrowFactor),
      nd_(info->fftSize / info->narrowFactor),
      qd_(nd_ / 4),
      blocksPerStep_(info->blocksPerStep),
      steps_(info->stepCount),
      startBin_(info->startBin),
      sweepLength_(info->sweepLength),
      perBlock_(factor_ == kTwoStageFactor ? (kSamplesPerBlock / kDecimationStage - kFirstKept - 1) /
                                                     kDecimationStage + 1
                                               : kSamplesPerBlock / kDecimationStage),
      firstI_(DecimationFilter()),
      firstQ_(DecimationFilter()),
      secondI_(DecimationFilter()),
      secondQ_(DecimationFilter()),
      processor_(settings_, info, (blocksPerStep_ - kSettlingBlocks) * perBlock_) {
  const bool inverted = !info->patches.Empty() && info->patches[0].inversion != 0;
  for (int k = 0; k < steps_; ++k) {
    // Steps after the second reuse the second origin. The result is the LO's phase advance per
    // sample in radians, its sign reversed for an inverted spectrum.
    const double originKHz = info->narrowBinOrigins[std::min(k, 1)];
    loStep_.push_back((inverted ? -1.0 : 1.0) * 2.0 * std::numbers::pi * originKHz / (kSampleRate / 1e3));
  }
  ring_ = ZeroedArray<int16_t>(static_cast<size_t>(kRingBlocks) * kSamplesPerBlock);
  decimated_ = ZeroedArray<Cplx64f>(static_cast<size_t>(steps_) * static_cast<size_t>(blocksPerStep_) *
                                    static_cast<size_t>(perBlock_));
  minTrace_.assign(static_cast<size_t>(steps_) * static_cast<size_t>(qd_), 0.0);
  maxTrace_.assign(minTrace_.size(), 0.0);
  scratchI_.resize(kSamplesPerBlock);
  scratchQ_.resize(kSamplesPerBlock);
  stageI_.resize(kSamplesPerBlock / kDecimationStage);
  stageQ_.resize(kSamplesPerBlock / kDecimationStage);
  ringPosition_.assign(kRingBlocks, -1);
  stepProcessed_ = std::make_unique<semaphore[]>(static_cast<size_t>(std::max(steps_, 1)));
  // The worker uses the buffers and semaphores at once, so it starts only after all of them are in
  // place.
  if (!Launch()) throw std::bad_alloc();
}

bool NarrowSweepEngine::Launch() {
  try {
    worker_ = std::thread([this] { Worker(); });
  } catch (...) {
    // A failed start clears running_, so that a reader gets an error instead of waiting for rows
    // nobody will produce.
    running_.store(false);
    return false;
  }
  return true;
}

NarrowSweepEngine::~NarrowSweepEngine() {
  // Stop wakes the worker so that the join can finish, and has released lifeMutex_ by the time it
  // is taken again here.
  Stop();
  std::lock_guard life(lifeMutex_);
  if (worker_.joinable()) worker_.join();
}

void NarrowSweepEngine::Stop() {
  std::lock_guard life(lifeMutex_);
  // Makes the stop final, since Restart refuses from now on. The posts below wake the worker and
  // any waiting reader, which then find running_ false.
  stopped_ = true;
  running_.store(false);
  blockStored_.post();
  for (int k = 0; k < steps_; ++k) stepProcessed_[static_cast<size_t>(k)].post();
}

bool NarrowSweepEngine::Restart() {
  std::lock_guard life(lifeMutex_);
  if (stopped_) return false;
  running_.store(false);
  blockStored_.post();
  // The worker must be gone before the counters and semaphores are reset under it. Store does not
  // take lifeMutex_, so no blocks may be stored during a restart.
  if (worker_.joinable()) worker_.join();
  stored_.store(0);
  consumed_.store(0);
  storeBlock_ = 0;
  lost_.store(false);
  endDropped_.store(false);
  blockStored_.reset();
  for (int k = 0; k < steps_; ++k) stepProcessed_[static_cast<size_t>(k)].reset();
  running_.store(true);
  return Launch();
}

int NarrowSweepEngine::Store(const int16_t* samples, int, int blockIndex) {
  const int lastPosition = steps_ * blocksPerStep_ - 1;
  for (int block = 0; block < kBlocksPerPair; ++block) {
    const int position = blockIndex + block;
    // A ring the worker has not emptied would be overwritten under it: the
    // block is dropped and the sweep marked incomplete.
    if (stored_.load() - consumed_.load() >= kRingBlocks) {
      lost_.store(true);
      // The worker ends a sweep when it meets the last position. If that very block is dropped, it
      // has to be told separately or the readers would wait in vain.
      if (position == lastPosition) {
        endDropped_.store(true);
        blockStored_.post();
      }
      continue;
    }
    std::memcpy(ring_.data() + static_cast<size_t>(storeBlock_) * kSamplesPerBlock,
                samples + static_cast<size_t>(block) * kSamplesPerBlock,
                kSamplesPerBlock * sizeof(int16_t));
    ringPosition_[static_cast<size_t>(storeBlock_)] = position;
    storeBlock_ = (storeBlock_ + 1) % kRingBlocks;
    // Raised only after the samples and their position are in the slot, because from here on the
    // worker may read it.
    stored_.fetch_add(1);
    blockStored_.post();
  }
  return blockIndex + kBlocksPerPair;
}

void NarrowSweepEngine::Downsample(int slot, int block) {
  const int16_t* in = ring_.data() + static_cast<size_t>(slot) * kSamplesPerBlock;
  // The buffers through local pointers, loaded once a block: indexing the
  // vectors, every sample loads their storage from the engine again wherever
  // the compiler cannot prove that the stores leave it unchanged.
  double* scratchI = scratchI_.data();
  double* scratchQ = scratchQ_.data();
  double* stageI = stageI_.data();
  double* stageQ = stageQ_.data();
  // Each step has its own LO frequency, and the block's position in the sweep tells which step it
  // belongs to.
  const double w = loStep_[static_cast<size_t>(block / blocksPerStep_)];
  // The LO's rotation is renewed from its phase every block, so that its
  // amplitude cannot drift, and its phase runs on across blocks.
  const double scale = 1.0 / 32768.0;
  double c = std::cos(loPhase_);
  double s = std::sin(loPhase_);
  const double cw = std::cos(w);
  const double sw = std::sin(w);
  for (int i = 0; i < kSamplesPerBlock; ++i) {
    const double x = in[i] * scale;
    scratchI[i] = x * c;
    scratchQ[i] = -x * s;
    // Advances the rotation by w through the angle-sum formulas, which spares a sine and a cosine
    // per sample. The old c is needed for the new s, hence the temporary.
    const double nc = c * cw - s * sw;
    s = s * cw + c * sw;
    c = nc;
  }
  // Wrapped to within half a turn of zero, so the phase does not grow and lose precision over a
  // long stream.
  loPhase_ = std::remainder(loPhase_ + w * kSamplesPerBlock, 2.0 * std::numbers::pi);
  // The low-pass has to come before samples are discarded, or content above the reduced rate would
  // fold into the span.
  firstI_.Filter_I(scratchI, kSamplesPerBlock);
  firstQ_.Filter_I(scratchQ, kSamplesPerBlock);
  const int firstCount = kSamplesPerBlock / kDecimationStage;
  for (int m = 0; m < firstCount; ++m) {
    stageI[m] = scratchI[kFirstKept + kDecimationStage * m];
    stageQ[m] = scratchQ[kFirstKept + kDecimationStage * m];
  }
  // Placed by sweep position, not by arrival, so a dropped block does not shift the ones after it.
  Cplx64f* out = decimated_.data() + static_cast<size_t>(block) * static_cast<size_t>(perBlock_);
  if (factor_ != kTwoStageFactor) {
    for (int m = 0; m < perBlock_; ++m) out[m] = {stageI[m], stageQ[m]};
    return;
  }
  secondI_.Filter_I(stageI, firstCount);
  secondQ_.Filter_I(stageQ, firstCount);
  for (int m = 0; m < perBlock_; ++m) {
    // Counted in input samples, output m comes from 255 + 256 m: for m = 0, first-stage sample 15
    // is input sample 15 + 16 x 15.
    const int at = kFirstKept + kDecimationStage * m;
    out[m] = {stageI[at], stageQ[at]};
  }
}

void NarrowSweepEngine::Worker() {
  const int sweepBlocks = steps_ * blocksPerStep_;
  const int scale = settings_.logScale ? kScaleDb : kScaleMillivolts;
  auto drain = [&] {
    while (running_.load() && consumed_.load() < stored_.load()) {
      // consumed_ counts on without wrapping; its remainder follows storeBlock_, as both start at
      // 0 and advance once per stored block.
      const int slot = static_cast<int>(consumed_.load() % kRingBlocks);
      const int position = ringPosition_[static_cast<size_t>(slot)];
      if (position >= 0 && position < sweepBlocks) Downsample(slot, position);
      // Gives the slot back to Store, so it must follow Downsample, which still reads the samples.
      // Blocks with a position outside the sweep are released unused.
      consumed_.fetch_add(1);
      if (position == sweepBlocks - 1) FinishSweep(scale);
    }
  };
  while (running_.load()) {
    blockStored_.wait();
    drain();
    // The blocks stored before a dropped last one may have come after the
    // drain looked: take them, then end the sweep without its last block.
    if (running_.load() && endDropped_.exchange(false)) {
      drain();
      FinishSweep(scale);
    }
  }
}

void NarrowSweepEngine::FinishSweep(int scale) {
  for (int k = 0; k < steps_; ++k) {
    // Skips each step's first kSettlingBlocks blocks, so that what the filters carry over from the
    // previous step's frequency stays out of the trace.
    const size_t first = (static_cast<size_t>(k) * static_cast<size_t>(blocksPerStep_) + kSettlingBlocks) *
                         static_cast<size_t>(perBlock_);
    processor_.Process(decimated_.data() + first, minTrace_.data() + static_cast<size_t>(k * qd_),
                       maxTrace_.data() + static_cast<size_t>(k * qd_), settings_.videoUnits, settings_.detector,
                       scale, false);
  }
  // Status and traces are written before the posts, so a woken reader finds them complete. The
  // exchange lets the next sweep start without this one's loss.
  lastStatus_.store(lost_.exchange(false) ? wzUncalSweep : wzNoError);
  for (int k = 0; k < steps_; ++k) stepProcessed_[static_cast<size_t>(k)].post();
}

wzStatus NarrowSweepEngine::CollectRows(int rows, const std::vector<double>& corrections) {
  for (int k = 0; k < rows; ++k) {
    const bool processed = stepProcessed_[static_cast<size_t>(k)].try_acquire_for(kProcessingBound);
    // Checked before the wait's result, because Stop also posts these semaphores and a successful
    // wait may not mean a processed row.
    if (!running_.load()) return wzDeviceNotConfiguredErr;
    if (!processed) return wzUSBTimeoutErr;
  }
  const size_t count = static_cast<size_t>(rows) * static_cast<size_t>(qd_);
  // A table too short for the rows is not applied at all. Otherwise it is laid out like the
  // traces, qd_ values per row, added on a log scale and multiplied on a linear one.
  if (corrections.size() < count) return wzNoError;
  for (size_t j = 0; j < count; ++j) {
    if (settings_.logScale) {
      minTrace_[j] += corrections[j];
      maxTrace_[j] += corrections[j];
    } else {
      minTrace_[j] *= corrections[j];
      maxTrace_[j] *= corrections[j];
    }
  }
  return wzNoError;
}

template <typename T>
wzStatus NarrowSweepEngine::GetStandardSweep(T* min, T* max, const std::vector<double>& corrections) {
  if (const wzStatus collected = CollectRows(1, corrections); collected != wzNoError) return collected;
  for (int i = 0; i < sweepLength_; ++i) {
    // startBin_ may place part of the sweep outside the row; those points are returned as zero.
    const int at = startBin_ + i;
    const bool inside = at >= 0 && at < qd_;
    if (min != nullptr) min[i] = inside ? static_cast<T>(minTrace_[static_cast<size_t>(at)]) : T{};
    if (max != nullptr) max[i] = inside ? static_cast<T>(maxTrace_[static_cast<size_t>(at)]) : T{};
  }
  return static_cast<wzStatus>(lastStatus_.load());
}

template <typename T>
wzStatus NarrowSweepEngine::GetNoiseRejectSweep(T* min, T* max, const std::vector<double>& corrections) {
  // Rejection compares two steps, so a plan with a single step gets the plain sweep.
  if (steps_ < 2) return GetStandardSweep(min, max, corrections);
  if (const wzStatus collected = CollectRows(2, corrections); collected != wzNoError) return collected;
  for (int i = 0; i < sweepLength_; ++i) {
    const int at = startBin_ + i;
    const bool inside = at >= 0 && at < qd_;
    const size_t a = static_cast<size_t>(at);
    const size_t b = a + static_cast<size_t>(qd_);
    // Takes the lower of the two steps at every point, for the maximum trace as well. A response
    // at -30 dB in one step and -95 dB in the other comes out as -95 dB, while one present in both
    // stays.
    if (min != nullptr) min[i] = inside ? static_cast<T>(std::min(minTrace_[a], minTrace_[b])) : T{};
    if (max != nullptr) max[i] = inside ? static_cast<T>(std::min(maxTrace_[a], maxTrace_[b])) : T{};
  }
  return static_cast<wzStatus>(lastStatus_.load());
}

wzStatus NarrowSweepEngine::GetSweep(float* min, float* max, const std::vector<double>& corrections) {
  return settings_.rejection ? GetNoiseRejectSweep(min, max, corrections) : GetStandardSweep(min, max, corrections);
}

wzStatus NarrowSweepEngine::GetSweep(double* min, double* max, const std::vector<double>& corrections) {
  return settings_.rejection ? GetNoiseRejectSweep(min, max, corrections) : GetStandardSweep(min, max, corrections);
}

}  // namespace wz
