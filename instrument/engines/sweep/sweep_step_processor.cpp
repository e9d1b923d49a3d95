#include "instrument/engines/sweep/sweep_step_processor.h"

#include <algorithm>

#include "dsp/arithmetic.h"
#include "dsp/copy.h"
#include "dsp/elementary.h"
#include "dsp/level.h"
#include "dsp/statistics.h"
#include "platform/assert/always_assert.h"

namespace {

constexpr const char* kSource = "sweep_step_processor";
// 10 / ln(10): natural logarithm to decibels of power.
constexpr float kLnToDb = 4.3429446f;
// Millivolts RMS of 1 mW in 50 ohms: power values are in milliwatts (0 dBm = 1).
constexpr float kMillivoltsPerUnit = 223.6f;

// acc = acc * (1 - weight) + block * weight.
void Blend(float* acc, const float* block, float weight, int n) {
  const float keep = 1.0f - weight;
  for (int i = 0; i < n; ++i) acc[i] = acc[i] * keep + block[i] * weight;
}

}  // namespace

SweepStepProcessor::SweepStepProcessor(const SweepStepConfig& config)
    : config_(config),
      hop_(config.fftSize / 4),
      transform_(config.window, config.videoUnits, config.fftSize, config.zeroPad, false) {
  ALWAYS_ASSERT(kSource, config.averages >= 1 && config.vbwWeight > 0.0);
  block_.resize(config.fftSize);
  accumulator_.resize(config.fftSize);
  ALWAYS_ASSERT(kSource, block_.capacity == config.fftSize && accumulator_.capacity == config.fftSize);
}

int64_t SweepStepProcessor::SamplesPerPass() const {
  return transform_.WindowLength() + static_cast<int64_t>(config_.averages - 1) * hop_;
}

void SweepStepProcessor::ProcessInput(const Cplx32f* in, float* outMin, float* outMax) {
  const int n = config_.fftSize;
  if (config_.videoUnits == SweepVideoUnits::kSample) {
    transform_.FwdTransform(in, outMin);
    DSP::Copy_32f(outMin, outMax, n);
  } else if (config_.detector == SweepDetector::kMinMax) {
    ProcessMinMax(in, outMin, outMax);
  } else {
    ProcessAverage(in, outMin);
    DSP::Copy_32f(outMin, outMax, n);
  }
  ConvertToScale(outMin);
  ConvertToScale(outMax);
}

void SweepStepProcessor::ProcessMinMax(const Cplx32f* in, float* outMin, float* outMax) {
  const int n = config_.fftSize;
  const float w = static_cast<float>(config_.vbwWeight);
  // The running mean's weight: 1, 1/2, 1/3, ... until it reaches w. With
  // averages = ceil(1 / w) the last block always gets there.
  double d = 1.0;
  int k = 2;
  bool first = true;
  // The first blend takes the block whole; a stale value here (an infinite
  // level of a silent bin) would turn into NaN through the zero weight.
  DSP::Zero_32f(accumulator_.mem, n);
  for (int j = 0; j < config_.averages; ++j) {
    transform_.FwdTransform(in + static_cast<int64_t>(j) * hop_, block_.mem);
    if (d > config_.vbwWeight) {
      Blend(accumulator_.mem, block_.mem, static_cast<float>(d), n);
      d = 1.0 / k++;
      continue;
    }
    Blend(accumulator_.mem, block_.mem, w, n);
    if (first) {
      DSP::Copy_32f(accumulator_.mem, outMin, n);
      DSP::Copy_32f(accumulator_.mem, outMax, n);
      first = false;
    } else {
      DSP::MinEvery_32f(outMin, accumulator_.mem, outMin, n);
      DSP::MaxEvery_32f(outMax, accumulator_.mem, outMax, n);
    }
  }
  if (first) {
    // A weight above the last block's mean weight (averages below ceil(1 / w),
    // which the plans never produce): the running mean is the spectrum.
    DSP::Copy_32f(accumulator_.mem, outMin, n);
    DSP::Copy_32f(accumulator_.mem, outMax, n);
  }
}

void SweepStepProcessor::ProcessAverage(const Cplx32f* in, float* out) {
  const int n = config_.fftSize;
  transform_.FwdTransform(in, out);
  for (int j = 1; j < config_.averages; ++j) {
    transform_.FwdTransform(in + static_cast<int64_t>(j) * hop_, block_.mem);
    DSP::Add_32f_I(block_.mem, out, n);
  }
  if (config_.averages > 1) DSP::MulC_32f_I(1.0f / static_cast<float>(config_.averages), out, n);
}

void SweepStepProcessor::ConvertToScale(float* values) {
  const int n = config_.fftSize;
  if (config_.scale == SweepOutputScale::kUnchanged) return;
  const bool dbm = config_.scale == SweepOutputScale::kDbm;
  switch (config_.videoUnits) {
    case SweepVideoUnits::kPower:
    case SweepVideoUnits::kSample:
      if (dbm) {
        DSP::Ln_32f(values, values, n);
        DSP::MulC_32f_I(kLnToDb, values, n);
      } else {
        DSP::Sqrt_32f(values, values, n);
        DSP::MulC_32f_I(kMillivoltsPerUnit, values, n);
      }
      return;
    case SweepVideoUnits::kVoltage:
      if (dbm) {
        DSP::Sqr_32f(values, values, n);
        DSP::Ln_32f(values, values, n);
        DSP::MulC_32f_I(kLnToDb, values, n);
      } else {
        DSP::MulC_32f_I(kMillivoltsPerUnit, values, n);
      }
      return;
    case SweepVideoUnits::kLog:
      if (!dbm) DSP::DBMtoMV(values, n);
      return;
  }
}
