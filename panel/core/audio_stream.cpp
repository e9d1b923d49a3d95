/*
 * Turns the analyzer's I/Q packets into 16-bit audio. StartAudio sets the decimation, clears the
 * filter histories and derives the decay coefficients before it starts the stream; ReadAudioChunk
 * then pulls packets and passes each sample pair through matched low-pass filters to the
 * demodulator picked by demodMode. Levels, phases and histories persist between calls, so
 * consecutive chunks join up. The phasing network keeps its delay lines at file level, not in the
 * object.
 */
#include "panel/core/audio_stream.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "panel/core/my_fft.h"
#include "panel/core/sleep.h"
#include "panel/core/usb_interface.h"

namespace panel {

double ps_phaseOffset = 0.0;

namespace {

// Both decay coefficients in StartAudio are powers of this rounded value, so switching to std::exp
// would shift them slightly.
constexpr double kE = 2.71828;
constexpr int kHilbertTaps = 127;
constexpr int kHilbertDelay = 63;
constexpr double kHilbertGain = 1.569546344;  // at a quarter of the sample rate
constexpr double kAudioLimit = 32760.0;

std::array<double, kHilbertTaps> ps_xv{};
// One entry longer than the delay, so after a push the front is the sample from 63 steps ago, in
// line with the centre tap of the Hilbert filter.
std::array<double, kHilbertDelay + 1> ps_del{};

// Hamming-windowed 1/d Hilbert transformer, rounded to 10 decimals.
const std::array<double, kHilbertTaps>& HilbertTaps() {
  static const std::array<double, kHilbertTaps> taps = [] {
    std::array<double, kHilbertTaps> t{};
    for (int k = 0; k < kHilbertTaps; ++k) {
      const int d = kHilbertDelay - k;
      // Skipping even distances also avoids dividing by zero at the centre. The centre index is
      // odd, so the nonzero taps sit at even k, which is why ps_filterloop steps by two.
      if (d % 2 == 0) continue;
      const double v = (0.54 + 0.46 * std::cos(3.14159265358979 * d / kHilbertDelay)) / d;
      t[static_cast<std::size_t>(k)] = std::round(v * 1e10) / 1e10;
    }
    return t;
  }();
  return taps;
}

// The feedback terms b are added, not subtracted. In kIQFilter a sums to 0.5159 and b to 0.4841,
// so the gain at zero frequency is 0.5159 / (1 - 0.4841) = 1.
struct Fourth {
  double a[5];
  double b[5];  // b[0] unused
};

constexpr Fourth kIQFilter = {{0.03224554, 0.1289821, 0.1934732, 0.1289821, 0.03224554},
                              {0.0, 1.265912, -1.203878, 0.5405908, -0.1185538}};
constexpr Fourth kAudioFilter = {{0.002780755, 0.01112302, 0.01668453, 0.01112302, 0.002780755},
                                 {0.0, 2.764031, -3.122854, 1.664554, -0.3502232}};

double Step(const Fourth& f, double* in, double* out, double x) {
  for (int k = 4; k > 0; --k) in[k] = in[k - 1];
  in[0] = x;
  double y = 0.0;
  for (int k = 0; k <= 4; ++k) y += f.a[k] * in[k];
  // Here out[0] is still the previous output, so out may be shifted only after this sum.
  for (int k = 1; k <= 4; ++k) y += f.b[k] * out[k - 1];
  for (int k = 4; k > 0; --k) out[k] = out[k - 1];
  out[0] = y;
  return y;
}

// The clamp comes first because converting an out-of-range double to short is undefined.
short Saturate16(double v) { return static_cast<short>(std::clamp(v, -32768.0, 32767.0)); }

}  // namespace

double ps_filterloop(double i, double q, bool add, double phaseStep) {
  const double p = ps_phaseOffset;
  const double ri = i * std::cos(p) + q * std::sin(p);
  const double rq = q * std::cos(p) - i * std::sin(p);
  ps_phaseOffset += phaseStep;
  if (ps_phaseOffset > 6.29) ps_phaseOffset -= 6.283185307179586;
  std::copy(ps_xv.begin() + 1, ps_xv.end(), ps_xv.begin());
  ps_xv.back() = ri / kHilbertGain;
  std::copy(ps_del.begin() + 1, ps_del.end(), ps_del.begin());
  ps_del.back() = rq;
  const auto& taps = HilbertTaps();
  double h = 0.0;
  for (int k = 0; k < kHilbertTaps; k += 2) h += taps[static_cast<std::size_t>(k)] * ps_xv[static_cast<std::size_t>(k)];
  return add ? h + ps_del[0] : h - ps_del[0];
}

// usb stays null until the owner sets it, and the stream methods use it without a check.
CAudioStream::CAudioStream()
    : iBuffer(new int[kStreamPacketSamples]()), qBuffer(new int[kStreamPacketSamples]()) {}

double CAudioStream::IRecursiveFilter(double x) { return Step(kIQFilter, iIn, iOut, x); }
double CAudioStream::QRecursiveFilter(double x) { return Step(kIQFilter, qIn, qOut, x); }

double CAudioStream::AudioRecursiveFilter(double x) {
  const double y = Step(kAudioFilter, audioIn, audioOut, x);
  deemphState = (1.0 - deemphCoef) * y + deemphCoef * deemphState;
  return std::clamp(deemphState, -kAudioLimit, kAudioLimit);
}

void CAudioStream::StartAudio() {
  usb->SetDecimation(decimation);
  for (double* history : {audioIn, audioOut, iIn, iOut, qIn, qOut}) std::fill(history, history + 8, 0.0);
  PrepIIRBPF(0.008228571430452246, 0.996);
  deemphState = 0.0;
  // Samples are decimation / sampleRate seconds apart, so this is a decay with a time constant of
  // 0.1 s.
  carrierCoef = std::pow(kE, -10.0 * decimation / clock.sampleRate);
  const double tau = deemphasisUs * 1e-6 * clock.sampleRate / decimation;
  deemphCoef = tau > 0.0 ? std::pow(kE, -1.0 / tau) : 0.0;
  Sleep(10u);
  usb->commandBuffer[0] = 'T';
  usb->SendSLIP(1);
  usb->findHeader();
}

void CAudioStream::StopAudio() {
  usb->commandBuffer[0] = '3';
  usb->SendSLIP(1);
  for (int k = 0; k < 3; ++k) {
    Sleep(20u);
    usb->PurgeBuffers();
  }
}

int CAudioStream::ReadAudioChunk(short* out) {
  // Above a decimation of 8 one packet already gives the 4096 samples.
  const int c = std::max(1, 8 / decimation);
  const int per = kStreamPacketSamples / c;
  for (int p = 0; p < c; ++p) {
    usb->GetStreamingPacket(iBuffer.get(), qBuffer.get());
    for (int n = 0; n < kStreamPacketSamples; ++n) {
      const double I = iBuffer[n];
      const double Q = qBuffer[n];
      // One output per c inputs. With 4096-sample packets and c = 8, input 15 of packet 2 lands at
      // 15 / 8 + 2 * 512 = 1025.
      const bool emits = n % c == c - 1;
      const int at = n / c + p * per;
      if (demodMode > 3) {
        const double fi = IRecursiveFilter(I);
        const double fq = QRecursiveFilter(Q);
        const double m = std::sqrt(fi * fi + fq * fq);
        // The level rises a hundred times faster than it falls, so it holds through the gaps
        // between keyed tones.
        carrierLevel += (m - carrierLevel) * (m > carrierLevel ? 0.01 : 0.0001);
        const double s = ps_filterloop(fi, fq, clock.mirrored, phaseStep);
        const double y = RecursiveFilterCONT(s) * 16384.0 / carrierLevel;
        // Every packet's share of the chunk, as for the other modes.
        if (emits) out[at] = Saturate16(y);
        continue;
      }
      double s;
      if (demodMode == 1) {
        const double fq = QRecursiveFilter(Q);
        const double fi = IRecursiveFilter(I);
        const double phase = std::atan2(fq, fi);
        double d = (prevPhase - phase) - fmOffset;
        // Undoes the jump of atan2 at pi: from -3.0 to 3.0 with no offset, d is -6.0 and becomes
        // 0.283.
        if (d > 3.14159265358979) d -= 6.28318530717958;
        if (d < -3.14159265358979) d += 6.28318530717958;
        fmOffset = 0.9998 * fmOffset + 0.0002 * d;
        s = (clock.mirrored ? -20800.0 : 20800.0) * d;
        prevPhase = phase;
      } else {
        const double fi = IRecursiveFilter(I);
        const double fq = QRecursiveFilter(Q);
        const double m = std::sqrt(fi * fi + fq * fq);
        carrierLevel = (1.0 - carrierCoef) * m + carrierCoef * carrierLevel;
        // For AM the carrier is removed and divided out, so an envelope peak of twice the carrier
        // gives 16384, half of full scale.
        s = demodMode == 0 ? (m - carrierLevel) * 16384.0 / carrierLevel
                           : ps_filterloop(fi, fq, (demodMode == 2) != clock.mirrored, phaseStep) * 16384.0 /
                                 carrierLevel;
      }
      if (c > 1) {
        accumulator += s;
        if (emits) {
          out[at] = Saturate16(AudioRecursiveFilter(accumulator / decimation));
          accumulator = 0.0;
        }
      } else {
        out[n] = Saturate16(AudioRecursiveFilter(s));
      }
    }
  }
  return 0;
}

}  // namespace panel
