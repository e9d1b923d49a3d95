/*
 * Measures a span by FFT with the LO in one or two positions and, where the two spectra disagree,
 * keeps the lower, so that mixing images drop out. GetSweep does one such span: it sets the gain,
 * plans both LOs with SetBestFracStep, captures, and moves to the second LO with
 * SetBestSecFracStep, which just sends words planned earlier. The LO's miss from the wanted
 * frequency is taken out numerically by rotating the samples. GetMultiSweep tiles wider spans from
 * GetSweep calls, steering them through a temporary copy behind the shared settings pointer.
 */
#include "panel/core/slow_sweep.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "panel/core/if_gain.h"
#include "panel/core/my_fft.h"
#include "panel/core/sleep.h"

namespace panel {

namespace {

constexpr double kSlowSweepTwoPi = 6.283185307;
constexpr int kSlowSweepIFOverload = 101;
// Longest capture asked for in one request; longer ones are streamed and also go without the
// image-rejection pass.
constexpr int kOneShotLimit = 65536;
constexpr double kSlowSweepLowBandTop = 150e6;
constexpr double kSynthesizerFloor = 2.2e9;
constexpr double kReference = 1e7;  // the synthesizer's reference, Hz
constexpr double kFlatness10_7Start = 10575000.0;
constexpr double kFlatness2_9Start = 2792000.0;
constexpr double kFlatnessStep = 5000.0;

constexpr double kIFTable[3][2] = {{10694444.4444, 2916666.6667},
                                   {10687500.0, 2812500.0},
                                   {10705357.142857144, 2919642.8571428573}};

struct FracWords {
  int INT = 0;
  int FRAC = 0;
  int MOD = 0;
};

// Brings an LO (and its offset) into the synthesizer's range by doubling;
// returns the number of doublings.
int Double(double& lo, double& offset) {
  // 925.7 MHz doubles twice to 3702.8 MHz. The limit of 64 ends the loop for an LO of zero or
  // below, which doubling cannot raise.
  int doublings = 0;
  while (lo < kSynthesizerFloor && doublings < 64) {
    lo *= 2.0;
    offset *= 2.0;
    ++doublings;
  }
  return doublings;
}

// The fractional-N words nearest lo + aim among prime moduli up to 900
// (skipping `skip`), stopping after a prime above 90 once within tolerance.
// The nearest is taken however far it lies: an aim half a wide tolerance off
// (a narrow span at a high LO divider) can leave every candidate more than
// 500 kHz away, and a modulus of 0 would make the LO and its shift NaN.
FracWords PlanWords(double lo, double tolerance, double aim, int skip) {
  FracWords w;
  w.INT = static_cast<int>(std::floor(lo / kReference));
  const double r = lo - w.INT * kReference;
  double best = std::numeric_limits<double>::infinity();
  for (int m = 2; m <= 900; ++m) {
    // isPrime turns 2 down, so the search really begins at 3. Skipping the first plan's modulus
    // forces the second plan onto another one.
    if (!CSlowSweep::isPrime(m) || m == skip) continue;
    // This lo is a numerator and hides the LO parameter: lo/m and hi/m are the two fractions of
    // the reference on either side of the remainder r.
    const int lo = static_cast<int>(std::floor(m * r * 1e-7));
    const int hi = lo + 1;
    // The aim is a distance on either side of r: a fraction above is judged against r + aim, one
    // below against r - aim.
    const double above = std::fabs(static_cast<double>(hi) / m * kReference - r - aim);
    if (above < best) {
      best = above;
      w.FRAC = hi;
      w.MOD = m;
    }
    const double below = std::fabs(r - static_cast<double>(lo) / m * kReference - aim);
    if (below < best) {
      best = below;
      w.FRAC = lo;
      w.MOD = m;
    }
    if (m > 90 && best < tolerance) break;
  }
  return w;
}

// Swaps bins b and N - b for b = 1 .. N/2 - 1.
void Mirror(int N, double* v) {
  // Reverses the frequency axis; bin 0, the centre, and bin N/2 stay where they are.
  for (int b = 1; b < N / 2; ++b) std::swap(v[b], v[N - b]);
}

// FFT order puts negative offsets in the upper half: with N 16, bin 15 is -1 and bin 8 is -8.
int OffsetIndex(int b, int N) { return b < N / 2 ? b : b - N; }

}  // namespace

// The ratio scales the nominal IF to the unit's real timebase; a clock other than 0 or 1 uses the
// third row.
double CSlowSweep::GetIFFreq(int ifSel, int clock) const {
  const int row = clock == 0 ? 0 : (clock == 1 ? 1 : 2);
  return corrections->timebaseRatio * kIFTable[row][ifSel == 0 ? 0 : 1];
}

// Besides opening a sweep, this is the state GetSweep returns to on success and failure, because
// the second pass may have changed both IF and gain.
void CSlowSweep::SetIF10_7() {
  usb->SelectIFFreq(0);
  const double clip = corrections->CalcIFClip(settings->centerFreq, kMidGain, settings->attenIndex,
                                              settings->preamp != 0, false);
  ApplyGain(*usb, ChooseGain(settings->refLevel, clip));
  usb->SetAtten(settings->attenIndex * 5.0);
}

// Call while the gain of the first pass is still set. The result is a linear power factor that
// brings the second pass to the first one's scale: a level 10 dB lower with an offset byte of 5
// gives 10^(-1.05), about 0.089.
double CSlowSweep::SetIF2_9() {
  usb->SelectIFFreq(1);
  const int g = usb->GetSensitivity();
  const double f = settings->centerFreq;
  const int atten = settings->attenIndex;
  const bool preamp = settings->preamp != 0;
  const double clip = corrections->CalcIFClip(f, g, atten, preamp, false);
  const int offsetByte =
      corrections->Byte(corrections->useTemperatureCal && f >= kSlowSweepLowBandTop ? 130 : 129);
  const double off = offsetByte * 0.1;
  double c;
  // With less than 14 dB between the reference level and clipping, the gain drops one step: level
  // -10 against clip 0 does, since 4 is above 0.
  if (settings->refLevel + 14.0 > clip && g != kLowGain) {
    const int lower = g == kHighGain ? kMidGain : kLowGain;
    ApplyGain(*usb, lower);
    c = corrections->CalcIFClip(f, lower, atten, preamp, true);
  } else {
    // Already at the lowest gain the attenuator stays where the user set it,
    // so the level is that of its own setting.
    c = corrections->CalcIFClip(f, g, atten, preamp, true);
  }
  return std::pow(10.0, (c - clip - off) / 10.0);
}

int CSlowSweep::isPrime(int m) {
  if (m % 2 == 0) return 0;
  // The small addition guards against a root rounded just under a whole number, which would let
  // the square of a prime through.
  const int top = static_cast<int>(std::floor(std::sqrt(static_cast<float>(m)) + 0.01f));
  for (int d = 3; d <= top; d += 2) {
    if (m % d == 0) return 0;
  }
  return 1;
}

void CSlowSweep::SetBestFracStep() {
  const double c = settings->centerFreq;
  const double s = settings->span;
  const double IF10 = GetIFFreq(0, usb->clockSelect);
  const double IF29 = GetIFFreq(1, usb->clockSelect);
  double LO1 = c + IF10;
  double LO2 = c - IF10;
  double o1 = 0.0;
  double o2 = 0.0;
  highSide1 = true;
  highSide2 = false;
  secondIF2_9 = false;
  // This low, an LO one IF below the centre could be negative or close to zero, so both passes
  // stay on the high side and are set apart by 3 and 5 percent of the span instead. o1 and o2 undo
  // that displacement in the nominal LO, leaving it for ifShift to remove.
  const bool nearCarrier = c <= 5e6 || (c <= 18e6 && settings->refLevel > 5.0);
  if (nearCarrier) {
    LO1 = c + IF10 + 0.03 * s;
    LO2 = c + IF10 - 0.05 * s;
    o1 = -0.03 * s;
    o2 = 0.05 * s;
    highSide2 = true;
  } else if (settings->refLevel <= 5.0) {
    LO2 = c + IF29;
    highSide2 = true;
    secondIF2_9 = true;
  }
  divider1 = Double(LO1, o1);
  divider2 = Double(LO2, o2);
  // The tolerance is scaled up because the divider shrinks the error again: a 100 kHz span with
  // two doublings allows 40 kHz at the synthesizer, 10 kHz at the LO.
  const double t1 = std::ldexp(1.0, divider1) * (0.05 * s + 5000.0);
  const FracWords w1 = PlanWords(LO1, t1, 0.0, -1);
  int1 = w1.INT;
  frac1 = w1.FRAC;
  mod1 = w1.MOD;
  const double t2 = std::ldexp(1.0, divider2) * (0.05 * s + 5000.0);
  // The second plan aims half a tolerance off the exact frequency, so its
  // spurs fall elsewhere than the first's.
  const FracWords w2 = PlanWords(LO2, t2, t2 / 2.0, mod1);
  int2 = w2.INT;
  frac2 = w2.FRAC;
  mod2 = w2.MOD;
  const double ratio = corrections->timebaseRatio;
  // Dividing by the ratio expresses the wanted LO in terms of an exact 10 MHz reference, the terms
  // in which the actual LO is computed below.
  nominalLO1 = (LO1 + o1) / std::ldexp(1.0, divider1) / ratio;
  nominalLO2 = (LO2 + o2) / std::ldexp(1.0, divider2) / ratio;
  actualLO1 = (int1 + static_cast<double>(frac1) / mod1) * kReference / std::ldexp(1.0, divider1);
  actualLO2 = (int2 + static_cast<double>(frac2) / mod2) * kReference / std::ldexp(1.0, divider2);
  // The IF is LO minus signal on the high side and signal minus LO on the low side; with the order
  // swapped to match, both shifts mean nominal IF minus actual IF.
  ifShift1 = highSide1 ? nominalLO1 - actualLO1 : actualLO1 - nominalLO1;
  ifShift2 = highSide2 ? nominalLO2 - actualLO2 : actualLO2 - nominalLO2;
  // Only the first LO goes out now; the second waits until the first capture is done.
  ProgramLO(int1, frac1, mod1, divider1);
}

void CSlowSweep::SetBestSecFracStep() { ProgramLO(int2, frac2, mod2, divider2); }

void CSlowSweep::ProgramLO(int INT, int FRAC, int MOD, int divider) {
  if (settings->centerFreq < kSlowSweepLowBandTop) {
    usb->SetLOLB(INT, FRAC, MOD, divider);
  } else {
    usb->SetLOHB(INT, FRAC, MOD, divider);
  }
}

double CSlowSweep::GetCorr2_9(int decimation, int /*n*/, double ifFreq) const {
  const double x = (ifFreq - kFlatness2_9Start) / kFlatnessStep;
  int i = static_cast<int>(std::floor(x));
  // Holding i to 0 .. 49 keeps i + 1 inside the table, while x is not held, so an IF beyond the
  // ends follows the line of the end segment. At 2804500 Hz x is 2.5, and entries 2 and 3 weigh
  // half each.
  i = i < 0 ? 0 : (i > 49 ? 49 : i);
  const double v = (i + 1 - x) * corrections->flatness2_9[static_cast<std::size_t>(i)] +
                   (x - i) * corrections->flatness2_9[static_cast<std::size_t>(i + 1)];
  return v * CVTCorrections::GetDecimatorFlatness(decimation, ifFreq - GetIFFreq(1, usb->clockSelect));
}

// Looks at every eighth sample, and one hit is enough. Two squares of 16-bit samples fit in
// unsigned 32 bits but could overflow a signed int; the limit is an amplitude of about 31600
// counts.
int CSlowSweep::CheckIFCompression(const int* I, const int* Q, int n) {
  for (int i = 0; i < n; i += 8) {
    const uint32_t power = static_cast<uint32_t>(I[i]) * static_cast<uint32_t>(I[i]) +
                           static_cast<uint32_t>(Q[i]) * static_cast<uint32_t>(Q[i]);
    if (power > 1000000000u) return 1;
  }
  return 0;
}

// n should be a whole number of packets, since a remainder is not read. The header search has to
// follow the start command and precede the first packet; after the stop command the buffers are
// purged twice, with pauses, to drop data still arriving.
int CSlowSweep::GetLargeData(int* I, int* Q, int n) {
  usb->commandBuffer[0] = 'T';
  usb->SendSLIP(1);
  usb->findHeader();
  bool whole = true;
  for (int k = 0; k < n / kStreamPacketSamples; ++k) {
    // The read stands left of the && so that later packets are still read after one has failed.
    whole = usb->GetStreamingPacket(I + kStreamPacketSamples * k, Q + kStreamPacketSamples * k) && whole;
  }
  usb->commandBuffer[0] = '3';
  usb->SendSLIP(1);
  Sleep(10u);
  usb->PurgeBuffers();
  Sleep(10u);
  usb->PurgeBuffers();
  return whole ? 0 : kCaptureFailed;
}

int CSlowSweep::Capture(int* I, int* Q, int L, bool streamed) {
  if (streamed || L > kOneShotLimit) return GetLargeData(I, Q, L);
  return usb->GetSomeData(I, Q, L);
}

// Averages each bin over the rows in the chosen unit and converts back to power: powers 1 and 9
// give 5 as power, 4 as voltage and 3 as log.
void CSlowSweep::ProcessVideo(int count, int N, double* out, const double* ring) const {
  if (count == 1) {
    for (int b = 0; b < N; ++b) out[b] = ring[b];
    return;
  }
  const int units = settings->videoUnits;
  for (int b = 0; b < N; ++b) {
    double sum = 0.0;
    for (int r = 0; r < count; ++r) {
      const double v = ring[r * N + b];
      sum += units == 2 ? std::sqrt(v) : (units == 3 ? std::log(v) : v);
    }
    const double mean = sum / count;
    out[b] = units == 2 ? mean * mean : (units == 3 ? std::exp(mean) : mean);
  }
}

void CSlowSweep::ProcessMinMax(int N, const double* avg, double* min, double* max) {
  for (int b = 0; b < N; ++b) {
    if (avg[b] < min[b]) min[b] = avg[b];
    if (avg[b] > max[b]) max[b] = avg[b];
  }
}

int CSlowSweep::GetSweep(double* minOut, double* maxOut, int n) {
  int result = 0;
  SetIF10_7();
  bool inverted = usb->clockSelect == 1;
  SetBestFracStep();
  const int dec = settings->decimation;
  usb->SetDecimation(dec);
  const int N = settings->fftSize;
  // Read after SetIF10_7, so that it uses the gain just chosen; the second pass is matched to this
  // same scale by the factor from SetIF2_9.
  const double scale = std::pow(10.0, corrections->CalcIFClip(settings->centerFreq, usb->GetSensitivity(),
                                                              settings->attenIndex, settings->preamp != 0,
                                                              false) / 10.0);
  int V = settings->videoAverages;
  int B = settings->averageBlocks;
  int L = N * V * B;
  if (settings->videoUnits == 4) {
    V = B = 1;
    L = N;
  }
  // First average only: the whole capture becomes one average, so V takes over the blocks as well.
  if (settings->averageMode == 4) {
    B = 1;
    V = L / N;
  }
  const bool streamed = settings->captureMode == 3;
  if (L < 512) L = 512;
  if (L < 4096 && streamed) L = 4096;

  // Streamed captures come in whole packets of 4096 samples.
  const int capacity = (L + kStreamPacketSamples - 1) / kStreamPacketSamples * kStreamPacketSamples;
  std::vector<int> I(static_cast<std::size_t>(capacity)), Q(static_cast<std::size_t>(capacity));
  std::vector<double> re(static_cast<std::size_t>(L)), im(static_cast<std::size_t>(L));
  std::vector<double> window(N), bre(N), bim(N), fre(N), fim(N), avg(N), ring(static_cast<std::size_t>(V) * N);
  std::vector<double> min(N), max(N), min2(N), max2(N);

  const double fs = GetNATSPAN(usb->clockSelect);
  BuildWindow(0, N, window.data());

  // Capture, convert, shift by step and reduce to min/max spectra.
  auto measure = [&](double step, double* minSpec, double* maxSpec) {
    if (Capture(I.data(), Q.data(), L, streamed) != 0) return false;
    for (int i = 0; i < L; ++i) {
      re[i] = I[i] * kSampleScale;
      im[i] = Q[i] * kSampleScale;
    }
    FreqOffsetTheData(L, step, re.data(), im.data(), re.data(), im.data());
    std::fill(ring.begin(), ring.end(), 0.0);
    // Transforms start every N/8 samples, overlapping by seven eighths. With N 256, V 2 and B 4
    // the last k is 56, starting at 1792 and ending exactly at 2048, the samples asked for.
    const int lastBlock = 8 * V * B - 8;
    int row = 0;
    for (int k = 0; k <= lastBlock; ++k) {
      const int start = k * (N / 8);
      std::copy_n(re.begin() + start, N, bre.begin());
      std::copy_n(im.begin() + start, N, bim.begin());
      WindowData(N, bre.data(), bim.data(), window.data());
      FFT(N, false, bre.data(), bim.data(), fre.data(), fim.data());
      double* spectrum = ring.data() + static_cast<std::size_t>(row) * N;
      for (int b = 0; b < N; ++b) spectrum[b] = GetPower(b, 1, fre.data(), fim.data());
      // The ring holds the latest V spectra, so after the first V each new transform yields
      // another running average.
      row = (row + 1) % V;
      if (k < V - 1) continue;
      ProcessVideo(V, N, avg.data(), ring.data());
      // The first full average seeds both spectra; later ones can only widen the gap between them.
      if (k == V - 1) {
        std::copy(avg.begin(), avg.end(), minSpec);
        std::copy(avg.begin(), avg.end(), maxSpec);
        if (settings->averageMode == 4) break;
      } else {
        ProcessMinMax(N, avg.data(), minSpec, maxSpec);
      }
    }
    return true;
  };
  // Both failure exits come before the output loop, so the caller's arrays are still untouched.
  auto fail = [&] {
    status = kCaptureFailed;
    SetIF10_7();
    return kCaptureFailed;
  };

  const double IF10 = GetIFFreq(0, usb->clockSelect);
  // Radians per decimated sample: a 1 kHz shift at fs 486111 Hz and decimation 4 is 0.0517. A
  // mirrored clock turns phase the other way, hence the sign change.
  double step = ifShift1 * kSlowSweepTwoPi / fs * dec;
  if (inverted) step = -step;
  if (!measure(step, min.data(), max.data())) return fail();
  if (CheckIFCompression(I.data(), Q.data(), N) == 1) {
    settings->ifOverload = 1;
    result = kSlowSweepIFOverload;
  }
  // Mirrored before the flatness loop, which expects bins in true frequency order.
  if (inverted) {
    Mirror(N, min.data());
    Mirror(N, max.data());
  }
  auto flatness10_7 = [&](double ifFreq) {
    int j = static_cast<int>((ifFreq - kFlatness10_7Start) / kFlatnessStep);
    j = j < 0 ? 0 : (j > kFlatnessPoints - 1 ? kFlatnessPoints - 1 : j);
    return corrections->flatness10_7[static_cast<std::size_t>(j)] *
           CVTCorrections::GetDecimatorFlatness(dec, ifFreq - IF10);
  };
  for (int b = 0; b < N; ++b) {
    // The first LO is above the signal, so a higher input frequency lands at a lower IF and the
    // offset is subtracted.
    const double ifFreq = IF10 - ifShift1 - fs * OffsetIndex(b, N) / N / dec;
    const double factor = flatness10_7(ifFreq);
    min[b] *= factor;
    max[b] *= factor;
  }

  if (settings->imageReject && L <= kOneShotLimit) {
    double s2 = 1.0;
    if (secondIF2_9) {
      s2 = SetIF2_9();
      inverted = false;
    } else if (!highSide2) {
      // A low-side LO reverses the spectrum relative to the first pass, which cancels or adds to
      // the clock's own mirroring.
      inverted = !inverted;
    }
    SetBestSecFracStep();
    double step2 = ifShift2 * kSlowSweepTwoPi / fs * dec;
    if (inverted) step2 = -step2;
    // For a low-side LO this undoes the flip of inverted above, leaving the rotation's sign to the
    // clock alone, as in the first pass.
    if (!highSide2) step2 = -step2;
    if (!measure(step2, min2.data(), max2.data())) return fail();
    const double IF29 = GetIFFreq(1, usb->clockSelect);
    for (int b = 0; b < N; ++b) {
      const double offset = fs * OffsetIndex(b, N) / N / dec;
      double factor;
      if (secondIF2_9) {
        factor = GetCorr2_9(dec, N, IF29 - ifShift2 - offset) * s2;
      } else {
        factor = flatness10_7(IF10 - ifShift2 - offset / 2.0);
      }
      min2[b] *= factor;
      max2[b] *= factor;
    }
    if (inverted) {
      Mirror(N, min2.data());
      Mirror(N, max2.data());
    }
    for (int b = 0; b < N; ++b) {
      // The second pass wins unless the first is more than about 1 dB lower: 0.9 against 1.0 gives
      // 1.0, while 0.5 against 1.0 stays 0.5, the second holding an image there.
      if (min[b] > 0.8 * min2[b]) min[b] = min2[b];
      if (max[b] > 0.8 * max2[b]) max[b] = max2[b];
    }
  }

  const int h = n / 2;
  // Both ends are included, so n + 1 points are written and the arrays need room for them.
  // Negative offsets wrap to the top bins: n 100 reads bins N - 50 up to 50 into points 0 to 100.
  for (int j = -h; j <= n - h; ++j) {
    const int bin = j < 0 ? j + N : j;
    minOut[j + h] = min[bin] * scale;
    maxOut[j + h] = max[bin] * scale;
  }
  SetIF10_7();
  return result;
}

void CSlowMultiSweep::GetMultiSweep(double* minOut, double* maxOut, double binWidth, int n) {
  CSettings* const record = settings;
  CSettings copy = *record;
  settings = &copy;
  const int h = n / 2;
  // Tiles are centred on the record's centre: at 915 MHz, 4 steps of 200 bins of 1 kHz start at
  // 914.6 MHz, and the first is tuned to 914.7 MHz.
  const double base = record->centerFreq - record->sweepSteps * h * binWidth;
  for (int s = 0; s < record->sweepSteps; ++s) {
    copy.startFreq = base + 2.0 * h * binWidth * s;
    copy.stopFreq = base + 2.0 * h * binWidth * (s + 1);
    copy.centerFreq = (copy.startFreq + copy.stopFreq) * 0.5;
    copy.span = copy.stopFreq - copy.startFreq;
    // Tiles advance by 2h points but write n + 1, so each overwrites the last point or two of the
    // one before. A failed capture shows in status, not here.
    GetSweep(minOut + 2 * h * s, maxOut + 2 * h * s, n);
    // GetSweep marks the overload in the copy, which is about to be dropped, so it is carried over
    // to the record.
    if (copy.ifOverload != 0) record->ifOverload = 1;
  }
  // The copy dies with this call, so the pointer has to go back before returning.
  settings = record;
}

}  // namespace panel
