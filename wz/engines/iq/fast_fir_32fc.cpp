/*
 * Low-pass filters and decimates a complex stream in the frequency domain. The constructor turns
 * the taps into a 2048-bin response; Filter cuts each call into half-overlapping windows, and
 * FilterWindow transforms, multiplies, folds and transforms back. The history buffer joins each
 * call to the one before, so calls must come in stream order.
 */
#include "wz/engines/iq/fast_fir_32fc.h"

#include <algorithm>
#include <bit>

#include "dsp/arithmetic.h"
#include "dsp/fir_design.h"
#include "platform/assert/always_assert.h"

namespace wz {
namespace {

int Order(int points) { return std::countr_zero(static_cast<unsigned>(points)); }

// The inverse transform's order, once the decimation is known to divide the
// transform's new inputs.
int DecimatedOrder(int length, int step, int decimation) {
  // Checked here because the inverse transform is built in the initializer list, ahead of the
  // constructor's body. Decimation 16 leaves 2048 / 16 = 128 points, order 7.
  ALWAYS_ASSERT("wz_fast_fir_32fc", decimation >= 1 && decimation <= step &&
                                        std::has_single_bit(static_cast<unsigned>(decimation)));
  return Order(length / decimation);
}

}  // namespace

FastFIR_32fc::FastFIR_32fc(int decimation, double cutoff, int samplesPerCall)
    : samplesPerCall_(samplesPerCall),
      blocksPerCall_(samplesPerCall / kStep),
      decimation_(decimation),
      forward_(Order(kLength), DSP::FFTScaleNone),
      inverse_(DecimatedOrder(kLength, kStep, decimation), DSP::FFTScaleNone) {
  ALWAYS_ASSERT("wz_fast_fir_32fc", samplesPerCall >= kStep && samplesPerCall % kStep == 0);

  DSP::Vector<float> taps;
  taps.resize(kLength);
  std::fill_n(taps.mem, kLength, 0.0f);
  // The cutoff spans both sides of 0 Hz, so the low-pass edge is half of it.
  DSP::GetLowpassFIRTaps_32f(taps.mem, kTaps, static_cast<float>(cutoff * 0.5), DSP::WinBlackman, true);
  DSP::Vector<Cplx32f> packed;
  packed.resize(kLength / 2);
  DSP::FFT_32f(Order(kLength), DSP::FFTScaleForward).FwdFFT(taps.mem, packed.mem);
  spectrum_.resize(kLength);
  // The real transform gives only the packed non-negative half; complex input also needs the
  // negative frequencies, which follow by conjugate symmetry.
  DSP::ConjPerm_32fc(reinterpret_cast<const float*>(packed.mem), spectrum_.mem, kLength);

  history_.resize(kLength);
  std::fill_n(history_.mem, kLength, Cplx32f{0.0f, 0.0f});
  work_.resize(kLength);
}

void FastFIR_32fc::Filter(const Cplx32f* in, Cplx32f* out) {
  const int outPerBlock = kStep / decimation_;
  std::copy_n(in, kStep, history_.mem + kStep);
  FilterWindow(history_.mem, out);
  // Saved only after the first window has used the old history; the next call's first window
  // starts with these samples.
  std::copy_n(in + samplesPerCall_ - kStep, kStep, history_.mem);
  for (int b = 1; b < blocksPerCall_; ++b) {
    // The transform only reads its input when writing elsewhere.
    FilterWindow(const_cast<Cplx32f*>(in + (b - 1) * kStep), out + b * outPerBlock);
  }
}

void FastFIR_32fc::FilterWindow(Cplx32f* window, Cplx32f* out) {
  const int bins = kLength / decimation_;
  // At decimation 16, 128 samples come back and the last 64 are kept.
  const int kept = kStep / decimation_;
  forward_.FwdFFT(window, work_.mem);
  DSP::Mul_32fc(work_.mem, spectrum_.mem, work_.mem, kLength);
  // Adding the D aliases of each bin is keeping every D-th sample in time.
  for (int i = 1; i < decimation_; ++i) {
    const Cplx32f* alias = work_.mem + i * bins;
    for (int k = 0; k < bins; ++k) {
      work_.mem[k].re += alias[k].re;
      work_.mem[k].im += alias[k].im;
    }
  }
  inverse_.InvFFT(work_.mem, work_.mem);
  // The first half wrapped around the window's start.
  std::copy_n(work_.mem + kept, kept, out);
}

}  // namespace wz
