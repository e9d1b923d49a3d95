/*
 * Captures samples at one frequency and reduces them to a minimum and maximum per display point.
 * GetZeroSpanSweep sets up the IF, tuning step and decimation first, because the level scale,
 * sample rate and capture length are computed from the resulting settings. The samples come from a
 * plain capture or, with the video trigger, from GetVideoTrigData, which records into a ring until
 * the wanted window is complete. They then become power or frequency deviation, are averaged in
 * place and are grouped into points.
 */
#include "panel/core/zero_span_sweep.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "panel/core/sleep.h"

namespace panel {

namespace {

constexpr int kZeroSpanIFOverload = 101;
constexpr int kBlock = kStreamPacketSamples;
constexpr double kPi = 3.14159265359;
constexpr double kZeroSpanTwoPi = 6.28318530718;
constexpr double kFullScalePower = 1073741824.0;  // 2^30: I^2 + Q^2 of a full-scale tone

}  // namespace

int CZeroSpanSweep::GetVideoTrigData(int* I, int* Q, int n, int preTrig, double level) {
  // A window reaching back further than the ring would be overwritten by the
  // next lap before it is complete.
  preTrig = std::clamp(preTrig, 0, std::max(0, n - kBlock));
  usb->commandBuffer[0] = 'T';
  usb->SendSLIP(1);
  usb->findHeader();
  // The ring has one block more than the window, because a window starting inside a block touches
  // n / kBlock + 1 blocks.
  const int R = n + kBlock;
  const int M = n / kBlock;
  const int A = (preTrig + kBlock - 1) / kBlock;
  std::vector<int> ringI(static_cast<std::size_t>(R)), ringQ(static_cast<std::size_t>(R));
  bool armed = false;
  bool triggered = false;
  bool whole = true;
  int start = 0;
  int end = 0;
  int stopBlock = -1;
  int waited = 0;
  for (int b = 0;;) {
    whole = usb->GetStreamingPacket(&ringI[static_cast<std::size_t>(b) * kBlock], &ringQ[static_cast<std::size_t>(b) * kBlock]) && whole;
    if (!whole) break;
    if (!armed) {
      // Triggers are looked for only from the block after this one, when at least preTrig earlier
      // samples are in the ring. The clamp on preTrig keeps A below M, so b does reach it.
      armed = b >= A;
    } else if (!triggered) {
      const int* bi = &ringI[static_cast<std::size_t>(b) * kBlock];
      const int* bq = &ringQ[static_cast<std::size_t>(b) * kBlock];
      for (int i = 0; i < kBlock; ++i) {
        // Summed in 64 bits: two squares of -32768 make 2^31, one more than a 32-bit int holds.
        if (static_cast<double>(int64_t{bi[i]} * bi[i] + int64_t{bq[i]} * bq[i]) > level) {
          const int t = b * kBlock + i;
          // The exclusive end is start + n, which modulo R equals start - kBlock. With n = 8192 (R
          // = 12288), preTrig = 1000 and t = 10000, start is 9000 and end 4904; recording goes on
          // until block 1, which holds the end, has been refilled.
          end = t - preTrig - kBlock;
          start = t - preTrig;
          if (end < 0) end += R;
          if (start < 0) start += R;
          stopBlock = end / kBlock;
          triggered = true;
          break;
        }
      }
      if (!triggered && ++waited > kTriggerWaitBlocks) break;
    } else if (b == stopBlock) {
      break;
    }
    b = b == M ? 0 : b + 1;
  }
  // Reached from each way out of the loop, a broken stream included, so the unit is told to stop
  // before the result is judged.
  usb->commandBuffer[0] = '3';
  usb->SendSLIP(1);
  Sleep(10u);
  usb->PurgeBuffers();
  Sleep(10u);
  usb->PurgeBuffers();
  if (!whole || !triggered) return kCaptureFailed;
  for (auto [ring, out] : {std::pair{&ringI, I}, std::pair{&ringQ, Q}}) {
    if (start < end) {
      std::copy_n(ring->begin() + start, n, out);
    } else {
      // The window wraps: in the example above, 3288 samples from the ring's tail and then 4904
      // from its front make 8192.
      std::copy(ring->begin() + start, ring->end(), out);
      std::copy_n(ring->begin(), end, out + (R - start));
    }
  }
  return 0;
}

int CZeroSpanSweep::GetZeroSpanSweep(double* minOut, double* maxOut, int n) {
  // The decimation divides the sample rate: below 1 there is none.
  if (settings->decimation < 1) return kSettingRefused;
  int result = 0;
  SetIF10_7();
  const bool inverted = usb->clockSelect == 1;
  SetBestFracStep();
  const int dec = settings->decimation;
  usb->SetDecimation(dec);
  // Full-scale power in mW: a clip level of -10 dBm gives 0.1.
  const double scale = std::pow(10.0, corrections->CalcIFClip(settings->centerFreq, usb->GetSensitivity(),
                                                              settings->attenIndex, settings->preamp != 0,
                                                              false) / 10.0);
  const double fs = GetNATSPAN(usb->clockSelect) / dec;
  const int a = settings->rbwIndex != 0 ? settings->vbwIndex / settings->rbwIndex : 1;
  // The a extra samples let the last average find all its terms. A 0.01 s sweep at 100000
  // samples/s with a = 4 gives T = 1004, usable = 1001 and C = 4096; for 500 points P is 2, and
  // the odd sample is left out.
  const int T = static_cast<int>(settings->sweepTime * fs + a);
  const int usable = T - a + 1;
  const int C = (T + kBlock - 1) / kBlock * kBlock;
  const int P = n > 0 ? usable / n : 0;
  // The trigger level in squared sample counts: with full scale at 0 dBm, a -10 dBm trigger is a
  // tenth of 2^30.
  const double threshold = kFullScalePower / scale * std::pow(10.0, settings->triggerLevel / 10.0);
  const int preTrig = static_cast<int>(settings->preTrigger * settings->sweepTime * fs);

  std::vector<int> I(static_cast<std::size_t>(C)), Q(static_cast<std::size_t>(C));
  int captured;
  if (settings->videoTrigger) {
    captured = GetVideoTrigData(I.data(), Q.data(), C, preTrig, threshold);
  } else {
    captured = C <= 65536 ? usb->GetSomeData(I.data(), Q.data(), C) : GetLargeData(I.data(), Q.data(), C);
  }
  if (captured != 0) return kCaptureFailed;
  // An overload does not end the sweep: the points are still filled and the status reports it.
  if (CheckIFCompression(I.data(), Q.data(), C) == 1) {
    settings->ifOverload = 1;
    result = kZeroSpanIFOverload;
  }
  std::vector<double> v(static_cast<std::size_t>(C));
  if (settings->zeroSpanMode == 0) {
    for (int i = 0; i < C; ++i) {
      // The 0.01 keeps an all-zero sample above zero power, so its logarithm stays finite.
      v[i] = (static_cast<double>(I[i]) * I[i] + static_cast<double>(Q[i]) * Q[i] + 0.01) / kFullScalePower * scale;
    }
  } else {
    // Phase step per sample of the IF shift; adding it makes a signal at the shifted centre read 0
    // Hz.
    const double w = (inverted ? -1.0 : 1.0) * ifShift1 * kZeroSpanTwoPi / fs;
    double previous = 0.0;
    for (int i = 0; i < C; ++i) {
      const double phase = std::atan2(static_cast<double>(Q[i]), static_cast<double>(I[i]));
      double d = previous - phase + w;
      // Brings a step across the atan2 seam back into range: from 3.1 to -3.1 rad gives 6.2, which
      // becomes about -0.083.
      if (d > kPi) d -= kZeroSpanTwoPi;
      if (d < -kPi) d += kZeroSpanTwoPi;
      v[i] = d * 0.1591549431 * fs * (inverted ? 1.0 : -1.0);
      previous = phase;
    }
    // The first sample has no predecessor to difference with, so it takes its neighbour's value.
    if (C > 1) v[0] = v[1];
  }
  if (a > 1) {
    for (int i = 0; i < usable; ++i) {
      double sum = 0.0;
      for (int k = 0; k < a; ++k) sum += v[i + k];
      // Safe in place, since later sums start at i + 1 and no longer read v[i].
      v[i] = sum / a;
    }
  }
  int s = 0;
  for (int k = 0; k < n; ++k) {
    // With more points than samples P is 0: each point takes one sample, and points past the end
    // repeat the last.
    s = std::min(s, C - 1);
    minOut[k] = maxOut[k] = v[s];
    for (int j = 1; j < P; ++j) {
      minOut[k] = std::min(minOut[k], v[s + j]);
      maxOut[k] = std::max(maxOut[k], v[s + j]);
    }
    s += P < 1 ? 1 : P;
  }
  return result;
}

}  // namespace panel
