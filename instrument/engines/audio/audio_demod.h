#pragma once

// AudioDemodulator: the AM, FM and single-sideband demodulators of the audio
// engines, for blocks of a fixed length of complex samples at the IF rate.
// Each keeps its memory between blocks: the AM and sideband gain levels, the
// FM phase, the de-emphasis filter's state and the sideband delay line. That
// memory belongs to the demodulator (one per engine), so two engines never
// disturb each other's levels.
//
//   AM   out = (|x| - g) / g with g a slow average of |x|: the envelope's
//        deviation from its mean, the carrier removed and the level
//        normalised (time constant 64000 samples).
//   FM   out = the phase step per sample (radians, -pi..pi) x 160000 / IF
//        bandwidth (Hz), then the de-emphasis low-pass.
//   SSB  out = (H{+-re x}[i] + im x[i - 1023]) / g: a 2047-tap Hilbert
//        transformer on the real part (negated for the lower sideband), the
//        imaginary part delayed to match it; g, one value per block, follows
//        twice the envelope's peak (instant attack, slow release) or, for
//        the kq library, the envelope's mean (time constant 31250 samples)
//        as the SidebandLevel chosen at construction says. The upper
//        sideband keeps positive frequencies, the lower negative ones.
//        Both branches run as one complex filter: with input im x + j(+-re x)
//        and taps d[n - 1023] - j h[n] (h the Hilbert taps), the real part
//        of the output is the sum above, and the filter's history carries
//        the previous block's samples into the next. It runs as FFT
//        convolution: a direct 2047-tap stage would cost more than the rest
//        of the chain together.
// A gain level that becomes NaN or infinite starts over at 0.1.
//
// Written once for the zr and yq libraries (blocks of 10000 and 16000
// samples) and the kq library (65536). Construction designs and allocates everything; the Demod calls
// allocate nothing and take no lock. One thread at a time.

#include "dsp/filter_fir.h"
#include "dsp/filter_iir.h"
#include "dsp/types.h"
#include "dsp/vector.h"

namespace instrument {

class AudioDemodulator {
 public:
  static constexpr int kHilbertTaps = 2047;
  static constexpr int kHilbertDelay = kHilbertTaps / 2;  // 1023 samples

  // What the sideband output is divided by (see above).
  enum class SidebandLevel { kPeakFollower, kEnvelopeMean };

  // blockLength: samples per call, at least kHilbertDelay. deemphasisCutoff:
  // the FM de-emphasis low-pass's -3 dB point in cycles per sample; outside
  // 0 .. 0.5 the de-emphasis passes everything. Throws std::bad_alloc when
  // the buffers cannot be had.
  AudioDemodulator(int blockLength, double deemphasisCutoff,
                   SidebandLevel sidebandLevel = SidebandLevel::kPeakFollower);
  AudioDemodulator(const AudioDemodulator&) = delete;
  AudioDemodulator& operator=(const AudioDemodulator&) = delete;

  // Whether DemodFM makes finite samples at this IF bandwidth (Hz): it must
  // be positive (0 or below names no band, and makes the gain infinite or
  // negative), and the gain, 160000 / bandwidth, times a full phase step
  // (pi) must not exceed the largest float / 2^16, which leaves room for
  // the gain of the filters after the demodulator.
  static bool UsableIFBandwidth(double ifBandwidthHz);

  int BlockLength() const { return blockLength_; }
  // A new FM de-emphasis corner (as in the constructor), its state cleared;
  // the levels, the phase and the sideband history carry on.
  void SetDeemphasis(double deemphasisCutoff);

  // Each reads blockLength samples of `in` and writes blockLength values to
  // `out` (which may not overlap `in`).
  void DemodAM(const Cplx32f* in, float* out);
  void DemodFM(const Cplx32f* in, float* out, double ifBandwidthHz);
  void DemodSSB(const Cplx32f* in, float* out, bool upper);

 private:
  const int blockLength_;
  const SidebandLevel sidebandLevel_;

  double amLevel_;
  float lastPhase_ = 0.0f;
  double ssbLevel_;

  DSP::IIR_32f deemphasis_;
  DSP::FIR_32fc sideband_;
  DSP::Vector<Cplx32f> sidebandWork_;  // blockLength samples
};

}  // namespace instrument
