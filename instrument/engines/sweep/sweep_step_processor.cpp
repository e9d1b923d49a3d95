#include "instrument/engines/sweep/sweep_step_processor.h"

#include <algorithm>
#include <cstring>

#include "dsp/arithmetic.h"
#include "dsp/copy.h"
#include "dsp/elementary.h"
#include "dsp/level.h"
#include "dsp/statistics.h"
#include "platform/assert/always_assert.h"

namespace instrument {

namespace {

constexpr const char* kStepProcessorSource = "sweep_step_processor";
// 10 / ln(10): natural logarithm to decibels of power.
constexpr float kStepProcessorLnToDb = 4.3429446f;
// Millivolts RMS of 1 mW in 50 ohms: power values are in milliwatts (0 dBm = 1).
constexpr float kMillivoltsPerUnit = 223.6f;
// Values a pass's finishing steps take at a time: they run one after another
// on 32 KiB while it stays in the core's cache, rather than each over a whole
// spectrum that the long transforms leave megabytes long and out of cache.
constexpr int kFinishChunk = 8192;

// acc = acc * (1 - weight) + block * weight.
void Blend(float* acc, const float* block, float weight, int n) {
  const float keep = 1.0f - weight;
  for (int i = 0; i < n; ++i) acc[i] = acc[i] * keep + block[i] * weight;
}

}  // namespace

template <typename Sample>
SweepStepProcessor<Sample>::SweepStepProcessor(const SweepStepConfig& config)
    : config_(config),
      hop_(config.fftSize / 4),
      transform_(config.window, config.videoUnits, config.fftSize, config.zeroPad, false, config.converterOffset,
                 config.transformThreads) {
  ALWAYS_ASSERT(kStepProcessorSource, config.averages >= 1 && config.vbwWeight > 0.0);
  block_.resize(config.fftSize);
  accumulator_.resize(config.fftSize);
  ALWAYS_ASSERT(kStepProcessorSource, block_.capacity == config.fftSize && accumulator_.capacity == config.fftSize);
  if (config.piecewise) {
    const int64_t room = 2 * static_cast<int64_t>(transform_.WindowLength());
    tail_.resize(room);
    ALWAYS_ASSERT(kStepProcessorSource, tail_.capacity == room);
  }
}

template <typename Sample>
int64_t SweepStepProcessor<Sample>::SamplesPerPass() const {
  return transform_.WindowLength() + static_cast<int64_t>(config_.averages - 1) * hop_;
}

// Sample video units read the first block only.
template <typename Sample>
int SweepStepProcessor<Sample>::BlocksPerPass() const {
  return config_.videoUnits == SweepVideoUnits::kSample ? 1 : config_.averages;
}

template <typename Sample>
bool SweepStepProcessor<Sample>::BlendsBlocks() const {
  return config_.videoUnits != SweepVideoUnits::kSample && config_.detector == SweepDetector::kMinMax;
}

template <typename Sample>
void SweepStepProcessor<Sample>::StartPass(float* outMin, float* outMax) {
  pass_ = Pass{outMin, outMax};
  // The first blend takes the block whole; a stale value here (an infinite
  // level of a silent bin) would turn into NaN through the zero weight. Only
  // a blending pass reads it: the others sum into the minimum output.
  if (BlendsBlocks()) DSP::Zero_32f(accumulator_.mem, config_.fftSize);
}

template <typename Sample>
void SweepStepProcessor<Sample>::ProcessInput(const Sample* in, float* outMin, float* outMax) {
  StartPass(outMin, outMax);
  const int blocks = BlocksPerPass();
  for (int j = 0; j < blocks; ++j) AddBlock(in + static_cast<int64_t>(j) * hop_);
  EndPass();
}

template <typename Sample>
void SweepStepProcessor<Sample>::BeginPass(float* outMin, float* outMax) {
  ALWAYS_ASSERT(kStepProcessorSource, config_.piecewise);
  StartPass(outMin, outMax);
  tailStart_ = 0;
  fed_ = 0;
}

template <typename Sample>
void SweepStepProcessor<Sample>::Feed(const Sample* in, int64_t count) {
  ALWAYS_ASSERT(kStepProcessorSource, config_.piecewise && count >= 0);
  const int64_t window = transform_.WindowLength();
  const int blocks = BlocksPerPass();
  const int64_t pieceStart = fed_;
  const int64_t pieceEnd = fed_ + count;
  if (tailStart_ < pieceStart) {
    // Blocks that start in the kept samples end less than a window into this
    // piece: its head joins them there.
    const int64_t kept = pieceStart - tailStart_;
    const int64_t head = std::min(count, window);
    std::memcpy(tail_.mem + kept, in, static_cast<size_t>(head) * sizeof(Sample));
    while (pass_.blocks < blocks) {
      const int64_t blockStart = static_cast<int64_t>(pass_.blocks) * hop_;
      if (blockStart >= pieceStart || blockStart + window > pieceStart + head) break;
      AddBlock(tail_.mem + (blockStart - tailStart_));
    }
  }
  while (pass_.blocks < blocks) {
    const int64_t blockStart = static_cast<int64_t>(pass_.blocks) * hop_;
    if (blockStart < pieceStart || blockStart + window > pieceEnd) break;
    AddBlock(in + (blockStart - pieceStart));
  }
  fed_ = pieceEnd;
  KeepTail(in, pieceStart);
}

template <typename Sample>
void SweepStepProcessor<Sample>::KeepTail(const Sample* in, int64_t pieceStart) {
  if (pass_.blocks == BlocksPerPass()) {
    tailStart_ = fed_;
    return;
  }
  // The next block is incomplete, so fewer than a window of samples from its
  // start on have arrived. Those before this piece are in the tail, followed
  // there by this piece's head whenever they exist.
  const int64_t next = static_cast<int64_t>(pass_.blocks) * hop_;
  const auto bytes = static_cast<size_t>(fed_ - next) * sizeof(Sample);
  if (next >= pieceStart) {
    std::memcpy(tail_.mem, in + (next - pieceStart), bytes);
  } else {
    std::memmove(tail_.mem, tail_.mem + (next - tailStart_), bytes);
  }
  tailStart_ = next;
}

template <typename Sample>
void SweepStepProcessor<Sample>::EndPass() {
  const int n = config_.fftSize;
  ALWAYS_ASSERT(kStepProcessorSource, pass_.blocks == BlocksPerPass());
  const bool divide = !BlendsBlocks() && config_.averages > 1 && config_.videoUnits != SweepVideoUnits::kSample;
  const bool fromAccumulator = BlendsBlocks() && pass_.noOutputYet;
  for (int first = 0; first < n; first += kFinishChunk) {
    const int count = std::min(kFinishChunk, n - first);
    float* min = pass_.outMin + first;
    float* max = pass_.outMax + first;
    if (!BlendsBlocks()) {
      if (divide) DSP::MulC_32f_I(1.0f / static_cast<float>(config_.averages), min, count);
      // One spectrum: converted once (the scale is a function of each value
      // alone), then copied.
      ConvertToScale(min, count);
      DSP::Copy_32f(min, max, count);
      continue;
    }
    if (fromAccumulator) {
      // A weight above the last block's mean weight (averages below
      // ceil(1 / w), which the plans never produce): the running mean is the
      // spectrum.
      DSP::Copy_32f(accumulator_.mem + first, min, count);
      DSP::Copy_32f(accumulator_.mem + first, max, count);
    }
    ConvertToScale(min, count);
    ConvertToScale(max, count);
  }
}

template <typename Sample>
void SweepStepProcessor<Sample>::AddBlock(const Sample* in) {
  if (BlendsBlocks()) {
    AddMinMaxBlock(in);
  } else {
    AddAverageBlock(in);
  }
  ++pass_.blocks;
}

// The running mean's weight: 1, 1/2, 1/3, ... until it reaches w. With
// averages = ceil(1 / w) the last block always gets there.
template <typename Sample>
void SweepStepProcessor<Sample>::AddMinMaxBlock(const Sample* in) {
  const int n = config_.fftSize;
  transform_.FwdTransform(in, block_.mem);
  if (pass_.meanWeight > config_.vbwWeight) {
    Blend(accumulator_.mem, block_.mem, static_cast<float>(pass_.meanWeight), n);
    pass_.meanWeight = 1.0 / pass_.nextDivisor++;
    return;
  }
  Blend(accumulator_.mem, block_.mem, static_cast<float>(config_.vbwWeight), n);
  if (pass_.noOutputYet) {
    DSP::Copy_32f(accumulator_.mem, pass_.outMin, n);
    DSP::Copy_32f(accumulator_.mem, pass_.outMax, n);
    pass_.noOutputYet = false;
  } else {
    DSP::MinEvery_32f(pass_.outMin, accumulator_.mem, pass_.outMin, n);
    DSP::MaxEvery_32f(pass_.outMax, accumulator_.mem, pass_.outMax, n);
  }
}

// The sum lands in the minimum output; EndPass divides it.
template <typename Sample>
void SweepStepProcessor<Sample>::AddAverageBlock(const Sample* in) {
  if (pass_.blocks == 0) {
    transform_.FwdTransform(in, pass_.outMin);
    return;
  }
  transform_.FwdTransform(in, block_.mem);
  DSP::Add_32f_I(block_.mem, pass_.outMin, config_.fftSize);
}

template <typename Sample>
void SweepStepProcessor<Sample>::ConvertToScale(float* values, int n) {
  if (config_.scale == SweepOutputScale::kUnchanged) return;
  const bool dbm = config_.scale == SweepOutputScale::kDbm;
  switch (config_.videoUnits) {
    case SweepVideoUnits::kPower:
    case SweepVideoUnits::kSample:
      if (dbm) {
        DSP::Ln_32f(values, values, n);
        DSP::MulC_32f_I(kStepProcessorLnToDb, values, n);
      } else {
        DSP::Sqrt_32f(values, values, n);
        DSP::MulC_32f_I(kMillivoltsPerUnit, values, n);
      }
      return;
    case SweepVideoUnits::kVoltage:
      if (dbm) {
        DSP::Sqr_32f(values, values, n);
        DSP::Ln_32f(values, values, n);
        DSP::MulC_32f_I(kStepProcessorLnToDb, values, n);
      } else {
        DSP::MulC_32f_I(kMillivoltsPerUnit, values, n);
      }
      return;
    case SweepVideoUnits::kLog:
      if (!dbm) DSP::DBMtoMV(values, n);
      return;
  }
}

template class SweepStepProcessor<Cplx32f>;
template class SweepStepProcessor<Cplx16s>;

}  // namespace instrument
