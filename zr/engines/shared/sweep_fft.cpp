/*
 * Turns complex samples into a centred spectrum of magnitudes, powers or decibels. The constructor
 * builds the normalised window once; each FwdTransform applies it, pads with zeros and transforms
 * in the object's own work buffer. Calls share that buffer, so one object must not run two
 * transforms at once.
 */
#include "zr/engines/shared/sweep_fft.h"

#include "dsp/arithmetic.h"
#include "dsp/complex.h"
#include "dsp/copy.h"
#include "dsp/elementary.h"
#include "dsp/scalar.h"
#include "dsp/window.h"
#include "platform/assert/always_assert.h"

namespace {

constexpr const char* kSource = "sweep_fft";
// 10 / ln(10): natural logarithm to decibels of power.
constexpr float kLnToDb = 4.3429446f;

}  // namespace

SweepFFT_32fc::SweepFFT_32fc(DSP::SpectrumWindowType window, SweepVideoUnits units, int fftSize,
                             int zeroPad, bool conjugate)
    : fft_(DSP::IntLogBase2(fftSize)),
      fftSize_(fftSize),
      zeroPad_(zeroPad),
      windowLength_(fftSize - zeroPad),
      conjugate_(conjugate),
      units_(units) {
  ALWAYS_ASSERT(kSource, zeroPad >= 0 && windowLength_ >= 1);
  window_.resize(fftSize);
  work_.resize(fftSize);
  ALWAYS_ASSERT(kSource, window_.capacity == fftSize && work_.capacity == fftSize);
  DSP::Zero_32f(window_.mem, fftSize);
  DSP::BuildWindowFunction(window, window_.mem, windowLength_);
  DSP::NormalizeWindow(window_.mem, fftSize);
}

void SweepFFT_32fc::FwdTransform(const Cplx32f* in, float* out) {
  if (fftSize_ < 2) return;
  Cplx32f* work = work_.mem;
  const float* window = window_.mem;
  // Negating the imaginary part mirrors the spectrum about its centre.
  const float imSign = conjugate_ ? -1.0f : 1.0f;
  for (int i = 0; i < windowLength_; ++i) {
    work[i].re = in[i].re * window[i];
    work[i].im = in[i].im * imSign * window[i];
  }
  // The work buffer still holds the previous transform's output, so its tail must be cleared on
  // every call.
  if (zeroPad_ > 0) DSP::Zero_32fc(work + windowLength_, zeroPad_);
  fft_.FwdFFT(work, work);

  // The halves change places on the way out, so that frequency rises with
  // the index and the centre lands at fftSize / 2.
  const int half = fftSize_ / 2;
  if (units_ == SweepVideoUnits::kVoltage) {
    // With fftSize 8, bins 0..3 go to out[4..7] and bins 4..7 to out[0..3].
    DSP::Magnitude_32fc(work, out + half, half);
    DSP::Magnitude_32fc(work + half, out, half);
    return;
  }
  DSP::PowerSpectrum_32fc(work, out + half, half);
  DSP::PowerSpectrum_32fc(work + half, out, half);
  if (units_ == SweepVideoUnits::kLog) {
    // Works in place on powers: 100 has logarithm 4.605, which scales to 20 dB.
    DSP::Ln_32f(out, out, fftSize_);
    DSP::MulC_32f_I(kLnToDb, out, fftSize_);
  }
}
