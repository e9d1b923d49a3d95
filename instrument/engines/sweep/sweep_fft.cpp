#include "instrument/engines/sweep/sweep_fft.h"

#include <type_traits>

#include "dsp/arithmetic.h"
#include "dsp/complex.h"
#include "dsp/convert.h"
#include "dsp/copy.h"
#include "dsp/elementary.h"
#include "dsp/scalar.h"
#include "dsp/window.h"
#include "platform/assert/always_assert.h"

namespace instrument {

namespace {

constexpr const char* kSweepFftSource = "sweep_fft";
// 10 / ln(10): natural logarithm to decibels of power.
constexpr float kSweepFftLnToDb = 4.3429446f;

template <typename Sample>
constexpr bool kCounts = std::is_same_v<Sample, Cplx16s>;

// What brings a sample to full scale 1: 16-bit counts are 2^-15 each.
template <typename Sample>
constexpr float kToFullScale = kCounts<Sample> ? 1.0f / 32768.0f : 1.0f;

}  // namespace

template <typename Sample>
SweepFFT<Sample>::SweepFFT(DSP::SpectrumWindowType window, SweepVideoUnits units, int fftSize, int zeroPad,
                           bool conjugate, int converterOffset, int transformThreads)
    : fftSize_(fftSize),
      zeroPad_(zeroPad),
      windowLength_(fftSize - zeroPad),
      units_(units),
      converterOffset_(converterOffset) {
  ALWAYS_ASSERT(kSweepFftSource, zeroPad >= 0 && windowLength_ >= 1 && fftSize == 1 << DSP::IntLogBase2(fftSize));
  ALWAYS_ASSERT(kSweepFftSource, kCounts<Sample> || converterOffset == 0);
  // Out of place, FFTW runs the lengths that fit the caches 6-35 % faster (in
  // place, it copies a 1024-point transform through a buffer it allocates on
  // every call). Longer ones gain a few per cent alone but lose more in an
  // engine, where a second vector of megabytes per work thread crowds the
  // caches: they stay in place.
  const bool inPlace = RunsInPlace(fftSize);
  ALWAYS_ASSERT(kSweepFftSource,
                fft_.Plan(fftSize, platform::fftw::Transform::kComplexForward, inPlace, transformThreads));
  DSP::Vector<float> real;
  real.resize(fftSize);
  window_.resize(2 * static_cast<int64_t>(windowLength_));
  work_.resize(fftSize);
  if (!inPlace) spectrum_.resize(fftSize);
  ALWAYS_ASSERT(kSweepFftSource, real.capacity == fftSize &&
                                     window_.capacity == 2 * static_cast<int64_t>(windowLength_) &&
                                     work_.capacity == fftSize && (inPlace || spectrum_.capacity == fftSize));
  DSP::Zero_32f(real.mem, fftSize);
  DSP::BuildWindowFunction(window, real.mem, windowLength_);
  DSP::NormalizeWindow(real.mem, fftSize);
  // 1/fftSize is the transform's division; the imaginary part's factor also
  // carries the conjugation (im x (-w) is exactly -(im x w)). The division
  // and the samples' full scale are powers of two and the conjugation a
  // sign, so folding them in rounds nothing beyond the window's own multiply.
  const float scale = kToFullScale<Sample> / static_cast<float>(fftSize);
  const float imScale = conjugate ? -scale : scale;
  for (int i = 0; i < windowLength_; ++i) {
    window_[2 * i] = real[i] * scale;
    window_[2 * i + 1] = real[i] * imScale;
  }
}

template <typename Sample>
void SweepFFT<Sample>::FwdTransform(const Sample* in, float* out) {
  if (fftSize_ < 2) return;
  // A transform longer than the caches windows the samples as it reads them
  // and writes the power of each bin, halves swapped, as it writes its last
  // pass: the complex spectrum never goes through memory.
  if (TryCentredPower(in, out)) {
    if (units_ == SweepVideoUnits::kVoltage) DSP::Sqrt_32f(out, out, fftSize_);
    ToVideoUnits(out);
    return;
  }
  Cplx32f* work = work_.mem;
  auto* fftWork = reinterpret_cast<fftwf_complex*>(work);
  Window(in, work);
  if (zeroPad_ > 0) DSP::Zero_32fc(work + windowLength_, zeroPad_);
  Cplx32f* spectrum = spectrum_.mem != nullptr ? spectrum_.mem : work;
  fft_.Execute(fftWork, reinterpret_cast<fftwf_complex*>(spectrum));

  // The halves change places on the way out, so that frequency rises with
  // the index and the centre lands at fftSize / 2.
  const int half = fftSize_ / 2;
  if (units_ == SweepVideoUnits::kVoltage) {
    DSP::Magnitude_32fc(spectrum, out + half, half);
    DSP::Magnitude_32fc(spectrum + half, out, half);
    return;
  }
  DSP::PowerSpectrum_32fc(spectrum, out + half, half);
  DSP::PowerSpectrum_32fc(spectrum + half, out, half);
  ToVideoUnits(out);
}

template <typename Sample>
bool SweepFFT<Sample>::TryCentredPower(const Sample* in, float* out) {
  if constexpr (kCounts<Sample>) {
    return fft_.TryCentredPowerWeighted(&in->re, converterOffset_, window_.mem, windowLength_, out);
  } else {
    return fft_.TryCentredPowerWeighted(reinterpret_cast<const fftwf_complex*>(in), window_.mem, windowLength_, out);
  }
}

template <typename Sample>
void SweepFFT<Sample>::Window(const Sample* in, Cplx32f* work) const {
  if constexpr (kCounts<Sample>) {
    // The pairs of window_ are the per-part factors the kernel takes.
    DSP::ConvertScaled_DCOffset_16sc32fc(in, reinterpret_cast<const Cplx32f*>(window_.mem), work, converterOffset_,
                                         windowLength_);
  } else {
    DSP::Mul_32f(reinterpret_cast<const float*>(in), window_.mem, reinterpret_cast<float*>(work), 2 * windowLength_);
  }
}

// Power (magnitude for kVoltage) to the video units.
template <typename Sample>
void SweepFFT<Sample>::ToVideoUnits(float* values) const {
  if (units_ == SweepVideoUnits::kLog) {
    DSP::Ln_32f(values, values, fftSize_);
    DSP::MulC_32f_I(kSweepFftLnToDb, values, fftSize_);
  }
}

template class SweepFFT<Cplx32f>;
template class SweepFFT<Cplx16s>;

}  // namespace instrument
