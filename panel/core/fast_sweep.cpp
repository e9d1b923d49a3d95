/*
 * Builds power traces by having the unit step its LO across the span and turning the packet
 * captured at each step into one or more frequency points. ProcNBSweep gathers the steps into
 * working arrays and then picks the trace points out of them, while ProcBBSweep and ProcBBSPSweep
 * use the 'B' command, one for ready-made level readings and the other for I/Q packets. They share
 * usb, corrections and settings, which must be set first. A short read raises readFailures and
 * sets status to kCaptureFailed, and the trace is then left as it was. Nothing here clears that
 * status, so the caller has to before another ProcNBSweep.
 */
#include "panel/core/fast_sweep.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "panel/core/if_gain.h"
#include "panel/core/my_fft.h"
#include "panel/core/partial_sweep_grid.h"
#include "panel/core/sleep.h"

namespace panel {

namespace {

constexpr double kStepHz = 200000.0;
// Slots kept on each side of the steps: the LO runs 53 steps (10.6 MHz)
// below or above the signal.
constexpr int kIFSteps = 53;
constexpr int kBatchSteps = 256;
constexpr double kNominalIF = 10694444.4444;
constexpr double kLevelPerCount = 0.13427734375;  // dB per count of a 'B' reading
constexpr int kMaxSmallFFT = 128;
// The weights add up to 1 and are symmetric, so smoothing neither changes a flat level nor moves a
// peak.
constexpr double kBBWeights[9] = {0.04, 0.08, 0.12, 0.16, 0.2, 0.16, 0.12, 0.08, 0.04};

// Indexes 1 to 3 give one point per step, 4 gives 8 and 8 gives 128. The index must stay within 1
// to 8, because Tally's stack arrays hold kMaxSmallFFT bins.
int PointsPerStep(int rbwIndex) {
  const int F = 1 << (rbwIndex - 1);
  return F <= 7 ? 1 : F;
}

double Be16(const unsigned char* p) { return p[0] << 8 | p[1]; }

}  // namespace

// The result is ten times 10^(x/10): 0 gives 10 and -10 gives 1. ProcBBSweep's traces are on this
// scale.
double dBm2mW(double x) { return 10.0 * std::pow(10.0, x / 10.0); }

void CFastSweep::SetIF10_7() {
  usb->SelectIFFreq(0);
  // The clip level at middle gain is what ChooseGain needs to pick the gain actually applied.
  const double clip = corrections->CalcIFClip(settings->centerFreq, kMidGain, settings->attenIndex,
                                              settings->preamp != 0, false);
  ApplyGain(*usb, ChooseGain(settings->refLevel, clip));
  usb->SetAtten(5.0 * settings->attenIndex);
}

void CFastSweep::PrepFastSweep() {
  SetIF10_7();
  const unsigned char word[5] = {'L', 0x08, 0x00, 0x83, 0x21};
  std::copy(word, word + 5, usb->commandBuffer);
  usb->SendSLIP(5);
  usb->SetDecimation(1);
  usb->SelectIFFreq(0);
}

double CFastSweep::GetCorrection(int bin, int F) const {
  // Bins from F / 2 up are the negative half: with F = 128, bin 127 is x = -1. Its offset is
  // +1898.9 Hz, which selects row 24, while bin 0 selects row 23. The clamp on the row catches
  // offsets past the ends of the table.
  const int x = bin < F / 2 ? bin : bin - F;
  const double offset = x * (-243055.6 / F);
  int row = static_cast<int>((offset + 119000.0) / 5000.0);
  row = row < 0 ? 0 : (row > kFlatnessPoints - 1 ? kFlatnessPoints - 1 : row);
  return corrections->flatness10_7[static_cast<std::size_t>(row)] * CVTCorrections::GetDecimatorFlatness(1, offset);
}

// Slides a window through the settled part of a packet and keeps the lowest and highest averaged
// power of each bin. It writes fftSize / 2 values to each output, so Tally's F must equal that
// number.
void CFastSweep::VideoAvgFFTPower(const int* I, const int* Q, double* minOut, double* maxOut) const {
  const int h = settings->fftSize / 2;
  int a = settings->videoAverages;
  int p = 256;
  // Counts the window starts, which lie h / 4 apart. With fftSize 64, h is 32 and t is 25: the
  // starts run from 256 to 448, and the last leaves 64 samples of a 512-sample packet. For h = 128
  // this would give one start, so the case below begins 32 samples earlier to get two.
  int t = (128 / h) * 8 - 7;
  if (h == 128) {
    p = 224;
    t = 2;
  }
  const int q = h / 4;
  if (settings->averageMode == 4) a = std::max(128 / h, 2);
  // One window and no averaging: the loop below does not run, so minimum and maximum come out
  // equal.
  if (settings->videoUnits == 4) {
    t = 1;
    a = 1;
  }
  double S[kMaxSmallFFT];
  TallySmallFFTPower(I + p, Q + p, h, a, S);
  std::copy(S, S + h, minOut);
  std::copy(S, S + h, maxOut);
  // A run of a averages fits at t - a + 1 positions, the first of which is already in S. If a is t
  // or more, that first one stands alone.
  for (int k = 0; k < t - a; ++k) {
    p += q;
    TallySmallFFTPower(I + p, Q + p, h, a, S);
    for (int j = 0; j < h; ++j) {
      if (S[j] < minOut[j]) {
        minOut[j] = S[j];
      } else if (S[j] > maxOut[j]) {
        maxOut[j] = S[j];
      }
    }
  }
}

void CFastSweep::Tally(const int* I, const int* Q, int F, double* wMin, double* wMax, int slot) const {
  if (F == 1) {
    // The first half of each packet is the LO settling.
    wMin[slot] = wMax[slot] = TallyRawPower(I + 256, Q + 256, kSampleScale);
    return;
  }
  double tMin[kMaxSmallFFT];
  double tMax[kMaxSmallFFT];
  VideoAvgFFTPower(I, Q, tMin, tMax);
  for (int j = 0; j < F; ++j) {
    const double c = GetCorrection(j, F);
    wMin[F * slot + j] = tMin[j] * c;
    wMax[F * slot + j] = tMax[j] * c;
  }
}

// Both step numbers go out low byte first. from may be above to, as ProcNBSweepChunkLOW uses it.
void CFastSweep::SendSteps(int from, int to) {
  unsigned char* b = usb->commandBuffer;
  b[0] = 'N';
  b[1] = static_cast<unsigned char>(from);
  b[2] = static_cast<unsigned char>(from >> 8);
  b[3] = static_cast<unsigned char>(to);
  b[4] = static_cast<unsigned char>(to >> 8);
  usb->SendSLIPNoSleep(5);
}

int CFastSweep::ProcNBSweepChunk(double* wMin, double* wMax, int F, int firstStep, int lastStep) {
  if (status == kCaptureFailed) return 2;  // an earlier read of this sweep failed: nothing more is asked
  const int count = lastStep - firstStep + 1;
  int I[kSamplesPerPacket];
  int Q[kSamplesPerPacket];
  // Long ranges go out in batches: 600 steps become 256, 256 and 88. firstStep moves on for the
  // command, while done keeps counting slots in the output. An empty range sends no request.
  for (int done = 0; done < count;) {
    const int b = std::min(kBatchSteps, count - done);
    SendSteps(firstStep, firstStep + b - 1);
    if (usb->GetAllData(b * kPacketBytes) < b * kPacketBytes) {
      // The packets not read would be decoded from the last good read.
      ++readFailures;
      usb->GetClearLeftoverData();
      status = kCaptureFailed;
      return 2;
    }
    firstStep += b;
    for (int k = 0; k < b; ++k) {
      usb->ProcPartialData(I, Q, k);
      Tally(I, Q, F, wMin, wMax, done + k);
    }
    done += b;
  }
  usb->GetClearLeftoverData();
  return 0;
}

// Slot k receives the k-th packet to arrive. The packets are all read before the first is tallied,
// so a failed read leaves wMin and wMax untouched. ProcNBSweep calls this with first at most 79,
// which keeps count at 2 or more.
void CFastSweep::ProcNBSweepChunkLOW(double* wMin, double* wMax, int F, int lowStep, int highStep) {
  const int count = highStep - lowStep + 1;
  std::vector<int> I(static_cast<std::size_t>(count) * kSamplesPerPacket);
  std::vector<int> Q(I.size());
  SendSteps(highStep, lowStep);
  for (int k = 0; k < count; ++k) {
    if (usb->GetPartialData(&I[k * kSamplesPerPacket], &Q[k * kSamplesPerPacket]) != 1) {
      ++readFailures;
      Sleep(100u);
      usb->GetClearLeftoverData();
      status = kCaptureFailed;
      return;
    }
  }
  for (int k = 0; k < count; ++k) {
    Tally(&I[k * kSamplesPerPacket], &Q[k * kSamplesPerPacket], F, wMin, wMax, k);
  }
  usb->GetClearLeftoverData();
}

void CFastSweep::ProcNBSweep(double* minTrace, double* maxTrace, int n) {
  if (settings->sweepMode == 2) {
    ProcBBSweep(minTrace, maxTrace, n);
    return;
  }
  const double startFreq = settings->startFreq;
  const double stopFreq = settings->stopFreq;
  // The small addition makes last go one step past a stop that falls exactly on a step: 99 to 100
  // MHz gives first = 495 and last = 501.
  const int first = static_cast<int>(std::floor(startFreq / kStepHz));
  const int last = static_cast<int>(std::ceil(stopFreq / kStepHz + 0.0001));
  const int F = PointsPerStep(settings->rbwIndex);
  const double fs = corrections->GetNATSPAN(0);
  const double binWidth = settings->fftSize >= 8 ? fs / settings->fftSize : kStepHz;
  // Slot 0 stands for LO step first - 53 and the last slot for last + 53, so the 99 to 100 MHz
  // sweep needs 113 slots.
  const std::size_t slots = static_cast<std::size_t>(last - first + 2 * kIFSteps + 1);
  std::vector<double> WMin(slots * F, 0.0), WMax(slots * F, 0.0);
  // Keeps the LO at step 27 or higher on the lower side: with first = 30, pre is 50 and the first
  // step asked for is 30 + 50 - 53 = 27.
  const int pre = std::max(0, 80 - first);
  const double span = stopFreq - startFreq;
  ifFreq = corrections->timebaseRatio * kNominalIF;
  const int atten = settings->attenIndex;
  const bool preamp = settings->preamp != 0;
  // Seeds the image side of the first point. After that the image side uses the gain left by the
  // point before, since g is renewed further down the loop.
  double g = std::pow(10.0, corrections->CalcIFClip(settings->centerFreq, usb->GetSensitivity(), atten, preamp,
                                                    false) / 10.0);

  if (first <= 79 && settings->imageReject) {
    const std::size_t lowSlots = static_cast<std::size_t>(82 - first);
    std::vector<double> LMin(lowSlots * F, 0.0), LMax(lowSlots * F, 0.0);
    ProcNBSweepChunkLOW(LMin.data(), LMax.data(), F, first + kIFSteps, 133);
    // With fftSize equal to 2F, w is half a step, 100 kHz, in bins, and d is how many bins of each
    // half lie beyond that seam. For fs = 486111 and F = 128, w is 53 and d is 11.
    const int w = static_cast<int>(std::floor(F * kStepHz / fs + 0.5));
    const int d = F / 2 - w;
    // A sweep that stops far below 0 Hz holds fewer working slots than the
    // low band has steps; the steps beyond them have nowhere to go.
    const int lastLowStep = std::min(80, first + static_cast<int>(slots) - 1);
    for (auto [W, L] : {std::pair{WMin.data(), LMin.data()}, std::pair{WMax.data(), LMax.data()}}) {
      for (int s0 = first; s0 <= lastLowStep; ++s0) {
        const int r = s0 - first;
        if (F == 1) {
          W[r] = L[r];
          continue;
        }
        // Each low-band step's spectrum comes reversed; its upper part
        // belongs to the slot before, and the bin at each seam is taken
        // from its neighbour.
        for (int k = 0; k < w && s0 <= 79; ++k) W[F * r + k] = L[F * r + F / 2 - 1 - d - k];
        // The first step has no slot before it, so writing its upper part would land ahead of the
        // array.
        if (s0 > first) {
          for (int k = F / 2 + d; k < F; ++k) W[F * (r - 1) + k] = L[F * r + F + F / 2 + d - 1 - k];
          W[F * (r - 1) + F / 2 + d - 1] = W[F * (r - 1) + F / 2 + d];
        }
        if (s0 <= 79) W[F * r + w] = W[F * r + w - 1];
      }
    }
  }

  // A narrow sweep skips the steps between the two LO ranges. From 99 to 109 MHz it reads 442 to
  // 493 and 548 to 599, 104 steps in place of 158.
  if (span < 12e6) {
    if (last >= 80) ProcNBSweepChunk(&WMin[pre * F], &WMax[pre * F], F, first + pre - kIFSteps, last - kIFSteps);
    Sleep(5u);
    ProcNBSweepChunk(&WMin[2 * kIFSteps * F], &WMax[2 * kIFSteps * F], F, first + kIFSteps, last + kIFSteps);
  } else if (last + kIFSteps >= first + pre - kIFSteps) {  // none when the sweep stops far below 0 Hz
    ProcNBSweepChunk(&WMin[pre * F], &WMax[pre * F], F, first + pre - kIFSteps, last + kIFSteps);
  }
  // A failed capture leaves the traces as they were.
  if (status == kCaptureFailed) return;

  const double origin = (first - kIFSteps) * kStepHz;
  const long top = static_cast<long>(slots * F) - 1;
  auto binOf = [&](double o) {
    int b = static_cast<int>(std::floor(o / binWidth + 0.5));
    if (F == 1) return 0;
    // F / 2 already belongs to the negative half, so a positive offset that rounds up to it is
    // held one bin lower.
    if (b == F / 2) b = F / 2 - 1;
    if (b < 0) b += F;
    return b;
  };
  // Index into the working arrays, held inside them.
  auto index = [&](long s, int b) { return std::clamp(static_cast<long>(F) * s + b, 0L, top); };
  // Both ends are included, so the traces need room for n + 1 points, and n must not be zero.
  for (int i = 0; i <= n; ++i) {
    const double f = startFreq + i * span / n;
    double imageMin = 0.0;
    double imageMax = 0.0;
    if (settings->imageReject) {
      double u = f - ifFreq - origin;
      if (f < 16e6) u -= 8000.0;
      const long s = static_cast<long>(std::floor(u / kStepHz + 0.5));
      // The LO is below the signal here, so the offset has the opposite sign to the main side. For
      // f = 100 MHz, first = 495 and an IF of 10.694444 MHz, u is 905,556 Hz, s is 5 and the
      // offset 94,444 Hz; the main side finds slot 111 with the same offset.
      const long j = index(s, binOf(s * kStepHz - u));
      imageMin = WMin[j] * g;
      imageMax = WMax[j] * g;
    }
    const double u = f + ifFreq - origin;
    const long s = static_cast<long>(std::floor(u / kStepHz + 0.5));
    const long j = index(s, binOf(u - kStepHz * s));
    g = std::pow(10.0, corrections->CalcIFClip(f, usb->GetSensitivity(), atten, preamp, false) / 10.0);
    const double mainMin = WMin[j] * g;
    const double mainMax = WMax[j] * g;
    // A real signal shows up with the LO on either side, an image response on one side, so the
    // smaller reading drops the image.
    minTrace[i] = settings->imageReject && imageMin < mainMin ? imageMin : mainMin;
    maxTrace[i] = settings->imageReject && imageMax < mainMax ? imageMax : mainMax;
  }
}

void CFastSweep::ProcBBSweep(double* minTrace, double* maxTrace, int n) {
  usb->SetBand(1);
  usb->SelectIFFreq(0);
  usb->SetAtten(5.0 * settings->attenIndex);
  const double startFreq = settings->startFreq;
  int lo = std::max(150, static_cast<int>(startFreq * 1e-6 - 12));
  int hi = static_cast<int>(settings->stopFreq * 1e-6 + 15);
  // Trims the range to whole 3 MHz steps. For 1000 to 1100 MHz, lo is 988 and hi goes from 1115 to
  // 1114, which gives 42 readings.
  hi -= (hi - lo) % 3;
  constexpr int kReplyBytes = 4096;
  // The upper limit is what a reply buffer holds at two bytes a reading. A range that comes out
  // empty returns with the trace unchanged.
  const int count = std::clamp((hi - lo) / 3, 0, kReplyBytes / 2);
  if (count == 0 || n <= 0) return;
  unsigned char replies[2][kReplyBytes] = {};
  std::vector<double> R[2] = {std::vector<double>(count), std::vector<double>(count)};
  for (int pass = 0; pass < 2; ++pass) {
    unsigned char* b = usb->commandBuffer;
    b[0] = 'B';
    b[1] = static_cast<unsigned char>(lo);
    b[2] = static_cast<unsigned char>(lo >> 8);
    b[3] = static_cast<unsigned char>(hi);
    b[4] = static_cast<unsigned char>(hi >> 8);
    usb->SendSLIP(5);
    if (usb->GetSerialData(replies[pass], 2 * count) < 2 * count) {
      // Readings not received would be drawn as the zeros they start as.
      ++readFailures;
      status = kCaptureFailed;
      return;
    }
    // The second pass runs 1 MHz higher, so its readings fall between those of the first.
    if (pass == 0) {
      ++lo;
      ++hi;
    }
  }
  for (int k = 0; k < count; ++k) {
    const double clip = corrections->CalcIFClip(startFreq + 3e6 * k, kMidGain, settings->attenIndex,
                                                settings->preamp != 0, false);
    // Readings arrive high byte first, the reverse of the frequencies in the command.
    for (int pass = 0; pass < 2; ++pass) R[pass][k] = Be16(replies[pass] + 2 * k) * kLevelPerCount + clip - 77.0;
  }
  // Readings 9 to 12 MHz either side of a point, the lower side taken; the
  // neighbours are held inside the readings measured.
  auto level = [&](const std::vector<double>& r, int k) {
    auto at = [&](int i) { return r[static_cast<std::size_t>(std::clamp(i, 0, count - 1))]; };
    return dBm2mW(std::min(std::max(at(k - 3), at(k - 4)), std::max(at(k + 3), at(k + 4))));
  };
  std::vector<double> P(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    // Point i lies i MHz above the start. Both f and lo, raised after the first pass, are one too
    // high, so f - lo is the distance from the first pass's first reading and f - 1 - lo that from
    // the second's. With start 1000 and lo now 989, point 0 gives kA = 4 and kB = 4.
    const double f = startFreq * 1e-6 + i + 1;
    const int kA = static_cast<int>(std::floor((f - lo) / 3 + 0.5));
    const int kB = std::max(0, static_cast<int>(std::floor((f - 1 - lo) / 3 + 0.5)));
    P[i] = std::max(level(R[0], kA), level(R[1], kB));
  }
  for (int i = 0; i < n; ++i) {
    double v = P[i];
    // The nine points at each end stay unsmoothed. The sums read P and not the trace, so smoothed
    // values never feed into their neighbours.
    if (i >= 9 && i <= n - 10) {
      v = 0.0;
      for (int m = -4; m <= 4; ++m) v += P[i + m] * kBBWeights[m + 4];
    }
    minTrace[i] = maxTrace[i] = v;
  }
}

int CFastSweep::ProcBBSPSweep(double* minTrace, double* maxTrace, int stepCode) {
  // The controller lays the trace out from the start asked for: a sweep
  // begun higher up would put every point at the wrong frequency.
  if (settings->startFreq < kPartialSweepLowestHz) {
    status = kSettingRefused;
    return 2;
  }
  // The calibration byte counts tenths of a dB: 25 takes 2.5 dB off the clip level.
  const double t = 0.1 * corrections->Byte(corrections->useTemperatureCal ? 130 : 129);
  const int atten = settings->attenIndex;
  const bool preamp = settings->preamp != 0;
  const double c = settings->centerFreq;
  double clip = corrections->CalcIFClip(c, kMidGain, atten, preamp, true) - t;
  const int gain = ChooseGain(settings->refLevel, clip);
  // Worked out again for the gain chosen, since the factor g must match the gain the packets are
  // captured with.
  clip = corrections->CalcIFClip(c, gain, atten, preamp, true) - t;
  ApplyGain(*usb, gain);
  usb->SetAtten(5.0 * atten);
  usb->SetBand(1);
  usb->SelectIFFreq(1);
  const PartialSweepGrid grid = MakePartialSweepGrid(settings->startFreq, settings->stopFreq, stepCode);
  const int start = grid.startMHz;
  const int stop = grid.stopMHz;
  const int count = grid.points;
  // An empty grid counts as success and leaves the traces alone, though the gain, attenuator, band
  // and IF are already set.
  if (count <= 0) return 0;
  const double g = std::pow(10.0, clip / 10.0);
  unsigned char* b = usb->commandBuffer;
  b[0] = 'B';
  b[1] = static_cast<unsigned char>(start);
  // The step code sits in the top three bits, so start must stay below 8192. A start of 1000 with
  // step code 2 sends 0xE8, 0x43.
  b[2] = static_cast<unsigned char>((start >> 8) + stepCode * 32);
  b[3] = static_cast<unsigned char>(stop);
  b[4] = static_cast<unsigned char>(stop >> 8);
  usb->SendSLIP(5);
  std::vector<int> I(static_cast<std::size_t>(count) * kSamplesPerPacket), Q(I.size());
  for (int k = 0; k < count; ++k) {
    if (usb->GetPartialData(&I[k * kSamplesPerPacket], &Q[k * kSamplesPerPacket]) != 1) {
      ++readFailures;
      Sleep(100u);
      usb->GetClearLeftoverData();
      // The controller reports a sweep by the status: without it a sweep
      // that wrote nothing would pass for a good one over the last trace.
      status = kCaptureFailed;
      return 2;
    }
  }
  for (int k = 0; k < count; ++k) {
    // Skips the first 256 samples of the packet, as Tally does.
    const std::size_t at = static_cast<std::size_t>(k) * kSamplesPerPacket + 256;
    minTrace[k] = maxTrace[k] = TallyRawPower(&I[at], &Q[at], kSampleScale) * g;
  }
  usb->GetClearLeftoverData();
  return 0;
}

}  // namespace panel
