/*
 * Carries I/Q samples through to finished real-time frames. The ring takes in whole blocks,
 * RealTimeSpectrum turns a window of N samples into the power of the trace's points, and
 * RealTimeFrameBuilder gathers those spectra into traces and pixel hits. Add returns true on the
 * frame's last spectrum; Finish then writes the traces and images and resets the running state for
 * the next frame. The traces stay in power, while the pixel rows come from values converted to the
 * display unit.
 */
#include "instrument/engines/realtime/realtime_stages.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <new>

#include "dsp/arithmetic.h"
#include "dsp/complex.h"
#include "dsp/convert.h"
#include "dsp/copy.h"
#include "dsp/elementary.h"
#include "dsp/scalar.h"
#include "dsp/statistics.h"
#include "dsp/window.h"
#include "platform/assert/always_assert.h"
#include "instrument/engines/realtime/persistence_accumulator_pixels.h"

namespace instrument {

namespace {

constexpr const char* kRealtimeStagesSource = "realtime_sw";

constexpr float kMillivoltsPerRootPower = 223.6f;  // sqrt(1 mW x 50 ohm) in mV
constexpr float kLnToDb = 4.3429446f;              // 10 / ln 10
// Pixel rows of spectra that wait to be counted together: 64 KiB.
constexpr int kPendingRows = 16384;

}  // namespace

bool RealTimeIQRing::Store(const Cplx16s* block) {
  if (!ring_.HasRoom()) return false;
  DSP::Copy_16sc(block, ring_.WriteBlock(), kBlockSamples);
  // Hands the block over only after the copy, so the reader is not offered samples still being
  // written.
  ring_.Written();
  return true;
}

// startBin counts from the low edge of the band, while the FFT puts the band's centre at bin 0,
// hence the shift by N / 2. With N = 1024 and startBin = 200, firstBin_ is 712.
RealTimeSpectrum::RealTimeSpectrum(DSP::SpectrumWindowType window, const RealTimeSetup& setup,
                                   int points, int converterOffset)
    : n_(setup.fftSize),
      firstBin_((setup.startBin + setup.fftSize / 2) % setup.fftSize),
      points_(points),
      converterOffset_(converterOffset) {
  ALWAYS_ASSERT(kRealtimeStagesSource, points >= 1 && setup.startBin >= 0 && setup.startBin + points <= n_);
  // The transform is planned inside this condition, so the expression has to be evaluated in every
  // build; the power-of-two test comes first and stops the planning of any other size.
  ALWAYS_ASSERT(kRealtimeStagesSource, n_ == 1 << DSP::IntLogBase2(n_) &&
                             fft_.Plan(n_, platform::fftw::Transform::kComplexForward, false));
  // The window of N - z points centred in N, normalised to a mean of 1.
  DSP::Vector<float> real;
  real.resize(n_);
  // Clears the margins that padding leaves around the window: with N = 1024 and zeroPad = 100, the
  // 924 window points start at index 50 and 50 zeros remain at each end.
  DSP::Zero_32f(real.mem, n_);
  DSP::BuildWindowFunction(window, real.mem + setup.zeroPad / 2, n_ - setup.zeroPad);
  DSP::NormalizeWindow(real.mem, n_);
  window_.resize(n_);
  // With this scale a steady count of 16384, after the offset is taken off, sums over N samples to
  // 0.5 in bin 0, a power of 0.25, whatever N is.
  DSP::MulC_32f(real.mem, 1.0f / (32768.0f * static_cast<float>(n_)), window_.mem, n_);
  work_.resize(n_);
  spectrum_.resize(n_);
}

void RealTimeSpectrum::Compute(const Cplx16s* samples, float* power) {
  DSP::ConvertWindowed_DCOffset_16sc32fc(samples, window_.mem, work_.mem, converterOffset_, n_);
  fft_.Execute(reinterpret_cast<fftwf_complex*>(work_.mem), reinterpret_cast<fftwf_complex*>(spectrum_.mem));
  // The trace's points run from firstBin_ upward through the FFT's natural
  // order, wrapping past N - 1 to 0 (the centre of the band).
  const int head = std::min(points_, n_ - firstBin_);
  DSP::PowerSpectrum_32fc(spectrum_.mem + firstBin_, power, head);
  DSP::PowerSpectrum_32fc(spectrum_.mem, power + head, points_ - head);
}

// A column gathers D hits per spectrum, so with D = 4 and F = 10 it holds 1600 over the 40 frames,
// and a cell with 400 of them scales to 0.25. The batch is as many spectra as fit in kPendingRows,
// at least 1 and at most a frame's: 1000 points allow 16.
RealTimeFrameBuilder::RealTimeFrameBuilder(const RealTimeFrameParams& p)
    : units_(p.units),
      averaging_(p.averaging),
      frameScale_(static_cast<float>(p.range)),
      frameReference_(static_cast<float>(p.reference)),
      points_(p.points),
      binsPerColumn_(p.binsPerColumn),
      cells_(p.frameWidth * rtimage::kFrameHeight),
      fftsPerFrame_(p.fftsPerFrame),
      densityScale_(static_cast<float>(
          1.0 / (static_cast<double>(p.binsPerColumn) * p.fftsPerFrame * kWindowFrames))),
      level_(p.levelOffset),
      useCorrection_(p.correction != nullptr),
      batch_(std::clamp(kPendingRows / std::max(p.points, 1), 1, std::max(p.fftsPerFrame, 1))) {
  ALWAYS_ASSERT(kRealtimeStagesSource, points_ >= 1 && fftsPerFrame_ >= 1 && binsPerColumn_ >= 1);
  ALWAYS_ASSERT(kRealtimeStagesSource, points_ == binsPerColumn_ * p.frameWidth);
  ALWAYS_ASSERT(kRealtimeStagesSource, !useCorrection_ || p.correction->capacity >= points_);
  // On the linear scale the offset becomes an amplitude factor, since it multiplies there instead
  // of adding: 20 dB gives 10.
  if (units_ == RealTimeFrameParams::Units::kMillivolts) level_ = std::pow(10.0f, p.levelOffset * 0.05f);
  if (useCorrection_) correction_ = *p.correction;
  minimum_.resize(points_);
  maximumOrSum_.resize(points_);
  display_.resize(points_);
  rows_.resize(static_cast<int64_t>(batch_) * points_);
  // Needed for kPower, where Add writes no rows and CountHits still reads them.
  DSP::Zero_32s(rows_.mem, batch_ * points_);
  // Start values that the first spectrum replaces: any ordinary power is below FLT_MAX, and 0
  // serves both as an empty sum and as a floor for the maximum, since powers are not negative.
  DSP::Set_32f(FLT_MAX, minimum_.mem, points_);
  DSP::Zero_32f(maximumOrSum_.mem, points_);
  window_.Resize(kWindowFrames, cells_);
}

bool RealTimeFrameBuilder::Add(const float* power) {
  if (averaging_) {
    DSP::Add_32f_I(power, maximumOrSum_.mem, points_);
  } else {
    DSP::MinEvery_32f(power, minimum_.mem, minimum_.mem, points_);
    DSP::MaxEvery_32f(power, maximumOrSum_.mem, maximumOrSum_.mem, points_);
  }
  ToDisplayUnits(power, display_.mem);
  int* rows = rows_.mem + static_cast<int64_t>(pending_) * points_;
  if (units_ == RealTimeFrameParams::Units::kMillivolts) {
    sse41MagToPixel(display_.mem, rows, points_, frameScale_, frameReference_);
  } else if (units_ == RealTimeFrameParams::Units::kPower) {
    // No scale to map onto: the rows stay as allocated (row 0).
  } else if (DSP::AVX2Supported()) {
    avx2LogToPixel(display_.mem, rows, points_, frameScale_, frameReference_);
  } else {
    sse41LogToPixel(display_.mem, rows, points_, frameScale_, frameReference_);
  }
  // Only Finish sets spectra_ back to 0, so the equality holds once per frame.
  const bool complete = ++spectra_ == fftsPerFrame_;
  // With a batch of 16 and 40 spectra per frame, hits are counted after spectra 16, 32 and 40, so
  // no rows are left waiting when Finish runs.
  if (++pending_ == batch_ || complete) CountPendingHits();
  return complete;
}

void RealTimeFrameBuilder::CountPendingHits() {
  rtimage::CountHits(rows_.mem, pending_, points_, binsPerColumn_, window_.Newest());
  pending_ = 0;
}

void RealTimeFrameBuilder::Finish(const RealTimeFrameOut& out,
                                  const RealTimeFramePrevious& previous) {
  if (averaging_) {
    DSP::MulC_32f(maximumOrSum_.mem, 1.0f / static_cast<float>(fftsPerFrame_), out.maxTrace,
                  points_);
    DSP::Copy_32f(out.maxTrace, out.minTrace, points_);
  } else {
    DSP::Copy_32f(minimum_.mem, out.minTrace, points_);
    DSP::Copy_32f(maximumOrSum_.mem, out.maxTrace, points_);
  }
  // Must come before Advance, which changes the frame that Newest returns.
  rtimage::AdvanceDensityAndPersistence(window_.Newest(), window_.Leaving(), previous.density,
                                        out.density, previous.persistence, out.persistence,
                                        rtimage::kSoftwareDecay, cells_);
  window_.Advance();
  // The frame that just left the window becomes the next frame's hits.
  DSP::Zero_32s(window_.Newest(), cells_);
  DSP::Set_32f(FLT_MAX, minimum_.mem, points_);
  DSP::Zero_32f(maximumOrSum_.mem, points_);
  spectra_ = 0;
}

// Under kPower neither the level offset nor the correction is applied.
void RealTimeFrameBuilder::ToDisplayUnits(const float* power, float* out) const {
  if (units_ == RealTimeFrameParams::Units::kPower) {
    if (out != power) DSP::Copy_32f(power, out, points_);
  } else if (units_ == RealTimeFrameParams::Units::kMillivolts) {
    // A power of 0.25 has the root 0.5 and so reads 111.8 mV at a level factor of 1.
    DSP::Sqrt_32f(power, out, points_);
    DSP::MulC_32f_I(kMillivoltsPerRootPower * level_, out, points_);
    if (useCorrection_) DSP::Mul_32f_I(correction_.mem, out, points_);
  } else {
    // Natural logarithm x 10 / ln 10 gives decibels: a power of 0.01 becomes -20, to which the
    // offset and the correction are added.
    DSP::Ln_32f(power, out, points_);
    DSP::MulC_32f_I(kLnToDb, out, points_);
    DSP::AddC_32f_I(level_, out, points_);
    if (useCorrection_) DSP::Add_32f_I(correction_.mem, out, points_);
  }
}

}  // namespace instrument
