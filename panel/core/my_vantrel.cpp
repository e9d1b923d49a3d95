/*
 * Runs the analyzer from its settings: it derives the sweep's resolution, gain, clock and point
 * count, then hands the measurement to the engine for the current mode. SetupForSweep has to come
 * before DoSweep, since it fixes sweepMode, binWidth and sweepLength, which the engines, the
 * frequency lookup and the channel power then rely on. The engines share one USB link and one
 * corrections object through the globals below and read this object's settings through a pointer.
 * MeasureIntoTraces wraps the trace measurements, repeating the set-up after a failed write and
 * restoring the old traces if another occurs.
 */
#include "panel/core/my_vantrel.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "panel/core/audio_stream.h"
#include "panel/core/fast_sweep.h"
#include "panel/core/if_gain.h"
#include "panel/core/meas_receiver.h"
#include "panel/core/partial_sweep_grid.h"
#include "panel/core/phase_noise_sweep.h"
#include "panel/core/slow_sweep.h"
#include "panel/core/zero_span_sweep.h"
#include "panel/core/usb_interface.h"
#include "panel/core/vt_corrections.h"

namespace panel {

// These are made by the CMyVantrel constructor and deleted by its destructor, so only one
// CMyVantrel may exist at a time: a second would replace the pointers the first one still uses.
CUSBInterface* mp_usbi = nullptr;
CVTCorrections* mp_corrections = nullptr;
CSlowMultiSweep* mp_SMSweep = nullptr;
CZeroSpanSweep* mp_ZSSweep = nullptr;
CFastSweep* mp_FastSweep = nullptr;

namespace {

// Sample clocks land on multiples of this; near one the clock is changed so
// that the IF digitizer's own spurs miss the span.
constexpr double kClockSpurSpacing = 23333333.33;
constexpr double kChannelPowerCorrection = 5.8;  // dB, flat-top noise bandwidth

template <typename Engine>
void Wire(Engine* engine, CSettings* settings) {
  engine->settings = settings;
  engine->corrections = mp_corrections;
  engine->usb = mp_usbi;
}

}  // namespace

// Zero and negative powers have no logarithm and return the floor of -200 dBm.
double mW2dBm(double p) { return p > 0.0 ? 10.0 * std::log10(p) : -200.0; }

CMyVantrel::CMyVantrel()
    : minTrace(new double[kTracePoints]()), maxTrace(new double[kTracePoints]()) {
  mp_corrections = new CVTCorrections;
  mp_usbi = new CUSBInterface;
  mp_SMSweep = new CSlowMultiSweep;
  mp_ZSSweep = new CZeroSpanSweep;
  mp_FastSweep = new CFastSweep;
  // Wire copies the present values of the global pointers, so the corrections and the USB link
  // must already exist.
  Wire(mp_SMSweep, this);
  Wire(mp_ZSSweep, this);
  Wire(mp_FastSweep, this);
}

CMyVantrel::~CMyVantrel() {
  delete mp_corrections;
  delete mp_usbi;
  delete mp_SMSweep;
  delete mp_ZSSweep;
  delete mp_FastSweep;
  mp_corrections = nullptr;
  mp_usbi = nullptr;
  mp_SMSweep = nullptr;
  mp_ZSSweep = nullptr;
  mp_FastSweep = nullptr;
}

int CMyVantrel::Initialize() {
  if (!mp_usbi->InitUSB()) return mp_usbi->openError;
  serialNumber = mp_usbi->serialNumber;
  mp_corrections->useTemperatureCal = true;
  // The serial number has to be in place before the calibration data is read. A failed open
  // returns earlier and leaves the corrections untouched.
  mp_corrections->serialNumber = serialNumber;
  return mp_corrections->ReadCalData(mp_usbi);
}

double CMyVantrel::ReadTemperature() {
  mp_corrections->temperature = mp_usbi->ReadTemp();
  return mp_corrections->temperature;
}

int CMyVantrel::SetCenterAndSpan(double center, double s) {
  startFreq = s * -0.5 + center;
  stopFreq = s * 0.5 + center;
  centerFreq = center;
  span = s;
  return 1;
}

int CMyVantrel::SetStartAndStop(double start, double stop) {
  startFreq = start;
  stopFreq = stop;
  centerFreq = (start + stop) * 0.5;
  span = stop - start;
  return 1;
}

// The wider the span, the higher the quality needed to avoid the fast sweep: 15 MHz is forced at
// quality 2 but not at 3. Spans up to 2 MHz are never forced, those above 500 MHz always.
bool CMyVantrel::ForceFastSweep(double s, int q) {
  if (s <= 2e6) return false;
  if ((q <= 0) || (s > 5e6 && q <= 1) || (s > 1e7 && q <= 2) || (s > 2e7 && q <= 3)) return true;
  return s > 5e8;
}

int CMyVantrel::GetMinFFTPowerFromRBW(double x) {
  const bool forced = ForceFastSweep(span, sweepQuality);
  // A higher index means a narrower bandwidth, so this yields the upper limit for rbwIndex. A 10
  // MHz span gives x = 2000 and log2(819.2) = 9.68, hence 9, or 8 when the fast sweep is forced at
  // quality 1 or below.
  int v = static_cast<int>(std::floor(std::log(1638400.0 / x) / std::log(2.0)));
  if (v > 24) v = 24;
  if (forced && v > 8) v = 8;
  if (v < 3) v = 3;
  return v;
}

int CMyVantrel::GetMaxFFTPowerFromRBW(double x) {
  // This yields the lower limit for rbwIndex, that is the widest bandwidth. Index 2 is open only
  // to wide spans at low quality that start at 162 MHz or above. A 1 MHz span gives x = 100000 and
  // log2(16.384) = 4.03, rounded up to 5.
  if (startFreq >= 162e6) {
    if ((span > 2e8 && sweepQuality < 1) || (span > 5e8 && sweepQuality < 2) ||
        (span > 1e9 && sweepQuality < 3) || (span > 2e9 && sweepQuality < 4)) {
      return 2;
    }
  }
  if (span >= 25e6) return 3;
  const int v = static_cast<int>(std::ceil(std::log(1638400.0 / x) / std::log(2.0)));
  return v < 4 ? 4 : v;
}

int CMyVantrel::CheckRBWVBW() {
  const int rbwBefore = rbwIndex;
  const int vbwBefore = vbwIndex;
  narrowestRbwIndex = GetMinFFTPowerFromRBW(span * 0.0002);
  widestRbwIndex = GetMaxFFTPowerFromRBW(span * 0.1);
  // For a 1 MHz span log2(640) = 9.32 rounds up to 10. That lies within the limits 5 and 13, and
  // the step for 9 and 10 below then makes it 8.
  int automatic = static_cast<int>(std::ceil(std::log(6.4e8 / span) / std::log(2.0)));
  if (automatic > narrowestRbwIndex) automatic = narrowestRbwIndex;
  if (automatic < widestRbwIndex) automatic = widestRbwIndex;
  if (automatic == 9 || automatic == 10) automatic = 8;
  // Automatic choice avoids index 2, which would make SetupForSweep turn mode 1 into mode 2; a
  // manual setting may still reach it.
  if (automatic == 2) automatic = 3;
  if (autoRbw) {
    rbwIndex = automatic;
  } else {
    if (rbwIndex > narrowestRbwIndex) rbwIndex = narrowestRbwIndex;
    if (rbwIndex < widestRbwIndex) rbwIndex = widestRbwIndex;
  }
  if (autoVbw) {
    vbwIndex = rbwIndex;
  } else {
    if (vbwIndex > narrowestRbwIndex) vbwIndex = narrowestRbwIndex;
    // Applied after the upper limit so that the video bandwidth is never wider than the resolution
    // bandwidth.
    if (vbwIndex < rbwIndex) vbwIndex = rbwIndex;
  }
  return rbwIndex != rbwBefore || vbwIndex != vbwBefore ? 1 : 0;
}

int CMyVantrel::GetBestSensitivity() {
  // The clip level at mid gain is the yardstick for all three gains. With a clip level of -10 dBm,
  // a reference above -15 picks low gain, one below -27 high gain, and anything between them mid
  // gain.
  const double clip = mp_corrections->CalcIFClip(centerFreq, kMidGain, attenIndex, preamp != 0, false);
  const int gain = ChooseGain(refLevel, clip);
  ApplyGain(*mp_usbi, gain);
  return gain;
}

int CMyVantrel::SetBestClock() {
  // n is the nearest multiple of the spacing. A centre of 70.05 MHz gives n = 3 and lies about 50
  // kHz from it, so clock 1 is used; near 630 MHz n is 27 and clock 2 is used.
  const double n = std::floor(centerFreq / kClockSpurSpacing + 0.5);
  int clock = 0;
  if (std::fabs(n * kClockSpurSpacing - centerFreq) < 120000.0) {
    clock = std::fmod(n, 27.0) == 0.0 ? 2 : 1;
  }
  // Zero also counts as a multiple of 27, so without this line a centre near 0 Hz would select
  // clock 2.
  if (n == 0.0) clock = 0;
  mp_usbi->SwitchClockTo(clock);
  return clock;
}

void CMyVantrel::SetFastSweepLength() {
  // A sweep writes sweepLength + 1 points: spans too wide for the traces are
  // drawn with fewer, wider points rather than past their end.
  const double points = std::ceil(span / binWidth) + 1.0;
  sweepLength = static_cast<int32_t>(std::min(points, static_cast<double>(kTracePoints - 1)));
  segmentLength = sweepLength;
}

int CMyVantrel::SetupForSweep() {
  mp_usbi->SetAtten(5.0 * attenIndex);
  int changed = 0;
  // Mode 3 is left out because the resolution rules divide by the span.
  if (sweepMode != 3) changed = CheckRBWVBW();
  CalcSweepParams();
  GetBestSensitivity();
  // Has to precede the switch, which then sets the step and point count for the mode that will
  // really run. DoSweep reads the changed sweepMode later.
  if (rbwIndex == 2 && sweepMode == 1) sweepMode = 2;
  switch (sweepMode) {
    case 3: {
      binWidth = 0.0;
      const int clock = SetBestClock();
      // A decimation below 1 gives no sample rate: no points, and the sweep
      // refuses to run.
      sweepLength = 0;
      if (decimation >= 1) {
        sweepLength = static_cast<int32_t>(sweepTime * mp_corrections->GetNATSPAN(clock) / decimation);
        while (sweepLength > 16384) sweepLength >>= 1;
      }
      break;
    }
    case 1:
    case 5:
      mp_FastSweep->PrepFastSweep();
      // Below 8 FFT points each 0.2 MHz step yields one trace point; from 8 upwards the bins of
      // each step's FFT set the spacing, about 30.4 kHz for 16.
      binWidth = fftSize < 8 ? 200000.0 : 486111.1 / fftSize;
      SetFastSweepLength();
      break;
    case 9: {
      mp_FastSweep->PrepFastSweep();
      // One point per packet the unit sends, on its grid.
      const PartialSweepGrid grid = MakePartialSweepGrid(startFreq, stopFreq, partialStep);
      binWidth = grid.stepMHz * 1e6;
      // A grid without any points may report a negative count, which must not become a trace
      // length.
      sweepLength = std::max(grid.points, 0);
      segmentLength = sweepLength;
      break;
    }
    case 2:
      mp_FastSweep->PrepFastSweep();
      binWidth = 1e6;
      SetFastSweepLength();
      break;
    default: {
      const int clock = SetBestClock();
      binWidth = mp_corrections->GetNATSPAN(clock) / decimation / fftSize;
      segmentLength = static_cast<int32_t>((span / sweepSteps) / binWidth);
      // Makes the length odd, so that a segment has a middle point: both 100 and 101 become 103.
      segmentLength += segmentLength % 2 == 0 ? 3 : 2;
      // Neighbouring segments share their end point. Four segments of 103 points give 102 * 4 + 1
      // = 409.
      sweepLength = (segmentLength - 1) * sweepSteps + 1;
      break;
    }
  }
  return changed;
}

void CMyVantrel::SetUpAgainAfterFailedWrite() {
  if (!mp_usbi->writeFailed) return;
  // After a failed write the unit's state is unknown, so the remembered settings are dropped
  // before everything is sent again. The preamplifier comes from the stored preamp value, and
  // SetupForSweep follows with the rest.
  mp_usbi->ForgetSettings();
  mp_usbi->LowNoiseMode();
  mp_usbi->PreampOnOff(preamp);
  SetupForSweep();
}

template <typename Measure>
int CMyVantrel::MeasureIntoTraces(Measure measure) {
  SetUpAgainAfterFailedWrite();
  // Copied before the engine runs, because a write may fail midway, after some points have already
  // been replaced.
  const std::vector<double> heldMin(minTrace.get(), minTrace.get() + kTracePoints);
  const std::vector<double> heldMax(maxTrace.get(), maxTrace.get() + kTracePoints);
  const int result = measure(minTrace.get(), maxTrace.get());
  if (!mp_usbi->writeFailed) return result;
  // The unit was not set up as the traces would claim.
  std::copy(heldMin.begin(), heldMin.end(), minTrace.get());
  std::copy(heldMax.begin(), heldMax.end(), maxTrace.get());
  // An error from the engine itself takes precedence over the general failure code.
  return result != 0 ? result : kCaptureFailed;
}

int CMyVantrel::DoSweep() {
  return MeasureIntoTraces([&](double* lo, double* hi) {
    const int mode = sweepMode;  // as the set-up left it; the engines read the settings live
    switch (mode) {
      case 3:
        return mp_ZSSweep->GetZeroSpanSweep(lo, hi, sweepLength);
      case 1:
      case 5:
        mp_FastSweep->ProcNBSweep(lo, hi, sweepLength);
        // Reading the status also clears it, so that one failed sweep is not reported again by the
        // next.
        return std::exchange(mp_FastSweep->status, 0);
      case 2:
        mp_FastSweep->ProcBBSweep(lo, hi, sweepLength);
        return std::exchange(mp_FastSweep->status, 0);
      case 9:
        mp_FastSweep->ProcBBSPSweep(lo, hi, partialStep);
        return std::exchange(mp_FastSweep->status, 0);
      default:
        mp_SMSweep->GetMultiSweep(lo, hi, binWidth, segmentLength);
        return std::exchange(mp_SMSweep->status, 0);
    }
  });
}

double CMyVantrel::GetFrequencyFromIdx(int i) const {
  if (sweepMode == 3) return centerFreq;
  if (sweepMode == 9) return MakePartialSweepGrid(startFreq, stopFreq, partialStep).FrequencyOf(i);
  // Point sweepLength / 2 is the centre: with 409 points that is index 204, and index 205 lies one
  // binWidth higher.
  return centerFreq + binWidth * (i - sweepLength / 2);
}

// a and b are offsets from the centre in Hz. The limits are rounded inwards, so only points inside
// the channel count: with 1 kHz points, h = 200 and limits of -5 and 5 kHz, points 195 to 205 are
// summed. A channel reaching outside the trace returns -199.9, as does a zero bin width. The
// comparison is made in double, before the cast to an index.
double CMyVantrel::ChannelPower(double a, double b) const {
  const int N = sweepLength;
  const int h = N / 2;
  if (binWidth <= 0.0) return -199.9;
  const double lo = std::ceil(h + a / binWidth);
  const double hi = std::floor(h + b / binWidth);
  if (lo < 0 || hi >= N) return -199.9;
  double sum = 0.0;
  for (int i = static_cast<int>(lo); i <= static_cast<int>(hi); ++i) sum += maxTrace[i] + minTrace[i];
  // The halving averages the minimum and maximum traces, which hold linear power and can therefore
  // be summed directly.
  return 10.0 * std::log10(0.5 * sum) - kChannelPowerCorrection;
}

double CMyVantrel::GetCP() const { return ChannelPower(-channelWidth / 2, channelWidth / 2); }
double CMyVantrel::GetACPL() const {
  return ChannelPower(-channelWidth / 2 - channelOffset, channelWidth / 2 - channelOffset);
}
double CMyVantrel::GetACPR() const {
  return ChannelPower(channelOffset - channelWidth / 2, channelOffset + channelWidth / 2);
}

int CMyVantrel::DoPhaseNoiseSweep(int startDecade, int stopDecade, double referencePower) {
  // Every decade's points must fit the traces.
  stopDecade = std::min(stopDecade, startDecade + kTracePoints / 100);
  const int points = (stopDecade - startDecade) * 100;
  const int result = MeasureIntoTraces([&](double* lo, double* hi) {
    // The sweep works on a copy, so whatever it does to the settings leaves this object's own
    // set-up alone.
    CSettings copy = *this;
    CPhaseNoiseSweep sweep;
    sweep.settings = &copy;
    sweep.corrections = mp_corrections;
    sweep.usb = mp_usbi;
    sweep.startDecade = startDecade;
    sweep.stopDecade = stopDecade;
    sweep.referencePower = referencePower;
    sweep.refLevelCopy = refLevel;
    sweep.pointsPerDecade = 100;
    sweep.totalPoints = points;
    sweep.GetPhaseNoiseSweep(lo, hi, 100);
    return 0;
  });
  // Set only on success: after a failure the old traces are back, and they still need their old
  // length.
  if (result == 0) sweepLength = points;
  return result;
}

SampleClock CMyVantrel::ClockInUse() {
  // A negative clockSelect means no clock has been chosen yet. Otherwise the present one is kept,
  // so that the rate and mirroring reported match what the unit is using.
  if (mp_usbi->clockSelect < 0) SetBestClock();
  const int clock = mp_usbi->clockSelect;
  return {mp_corrections->GetNATSPAN(clock), clock == 1};
}

int CMyVantrel::DoMeasuringReceiver(MEAS_RCVR_STRUCT* m) {
  SetUpAgainAfterFailedWrite();
  std::vector<int> I(kMeasRcvrSamples), Q(kMeasRcvrSamples);
  // Overwrites whatever the caller put in tuneFreq. If the capture fails, this is the only field
  // changed.
  m->tuneFreq = centerFreq;
  const SampleClock clock = ClockInUse();
  mp_ZSSweep->SetIF10_7();
  mp_ZSSweep->SetBestFracStep();
  mp_usbi->SetDecimation(decimation);
  if (mp_usbi->GetSomeData(I.data(), Q.data(), kMeasRcvrSamples) != 0) return kCaptureFailed;
  // A failed write left the unit tuned or set otherwise than the reading would claim.
  if (mp_usbi->writeFailed) return kCaptureFailed;
  FillMeasRcvrStruct(m, decimation, I.data(), Q.data(), clock);
  // The tuning steps leave a remainder in the IF, which SetBestFracStep stores in ifShift1; it
  // would otherwise show up as an error of the carrier frequency.
  m->carrierFreq -= mp_ZSSweep->ifShift1;
  return 0;
}

// The caller owns the returned stream and gives it back through CloseAudio. All its fields are
// filled in before StartAudio.
CAudioStream* CMyVantrel::OpenAudio() {
  SetUpAgainAfterFailedWrite();
  auto* stream = new CAudioStream;
  stream->decimation = decimation;
  stream->clock = ClockInUse();
  mp_SMSweep->SetBestFracStep();
  // The offset the tuning leaves in the IF turns the other way on a mirrored clock.
  const double turn = stream->clock.mirrored ? -1.0 : 1.0;
  // Radians per decimated sample: a shift of 1 kHz at a sample rate of 400 kHz and decimation 4
  // turns the phase by 2 pi * 1000 / 400000 * 4 = 0.063.
  stream->phaseStep = turn * mp_SMSweep->ifShift1 * 6.283185307 / stream->clock.sampleRate * decimation;
  stream->usb = mp_usbi;
  stream->StartAudio();
  return stream;
}

void CMyVantrel::CloseAudio(CAudioStream* stream) {
  if (stream == nullptr) return;
  // The stream is stopped before it is freed, since it works with the shared USB link while it
  // runs.
  stream->StopAudio();
  delete stream;
}

int CMyVantrel::SetExternalRef() {
  const int r = mp_usbi->GetExtRef(0);
  // On a nonzero answer the ratio becomes neutral, so that a correction held for the previous
  // timebase no longer applies.
  if (r != 0) mp_corrections->timebaseRatio = 1.0;
  return r;
}

int CMyVantrel::PreamplifierOnOff(bool on) {
  // The stored value is also used by GetBestSensitivity and by the set-up after a failed write.
  // The gain is not chosen anew here; that happens at the next SetupForSweep.
  preamp = on ? 1 : 0;
  mp_usbi->PreampOnOff(on ? 1 : 0);
  return 0;
}

}  // namespace panel
