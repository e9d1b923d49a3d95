// The device's set-ups: sample rate, frequency, level, attenuation, RF
// output, timebase and I/Q offset. Each changes what the unit plays from the
// next queued block on, through the filter and transmit threads.

#include <algorithm>
#include <cmath>

#include "qra/core/device/qra_device.h"
#include "qra/core/transport/control_words.h"
#include "instrument/base/system_time.h"

namespace qra {
namespace {

constexpr double kMinLevel = -120.0;
constexpr double kMaxLevel = 10.0;
constexpr double kMaxTimebasePpm = 2.0;
constexpr int kMaxUserIQOffset = 1024;
constexpr int kMaxPendingFrequencyChanges = 512;
constexpr int kPendingWaitMs = 1000;
constexpr double kLowFreqModeMaxHz = 17.5e6;
constexpr double kLowFreqUpperBandHz = 8.6e6;

}  // namespace

// Takes a snapshot of the settings, so later client changes do not alter an entry already queued.
// The calibration getters take no frequency, so calibration_.SetFrequency must have run for
// frequency_ before.
TxQueueEntry Device::FrequencyEntry(uint32_t action) {
  TxQueueEntry entry;
  entry.action = action;
  entry.frequency = frequency_;
  entry.scale = scale_;
  entry.atten = atten_;
  entry.gain = gain_;
  entry.iqOffset = calibration_.GetIQOffset16sc(atten_);
  calibration_.GetImageRejectFilters(entry.tapsA, entry.tapsB, plan_.outputRate,
                                     entry.imbalanceAmp, entry.imbalancePhase);
  entry.lowFreqMode = lowFreqMode_;
  entry.lowFreqUpperBand = lowFreqUpperBand_;
  return entry;
}

// The plan and the DAC clock change only between two waits, while the workers are idle. The output
// is muted under the old plan, the clock is changed and given 50 ms, and then the earlier output
// state is restored under the new plan. `force` serves SetFrequency, which needs a new plan at an
// unchanged rate.
int Device::SetSampleRate(double rate, bool force) {
  if (!force && rate == sampleRate_) return qraNoError;
  sampleRate_ = rate;
  FlushAndWait();
  const bool rfOn = rfOutputOn_.load();
  CommandWords words;
  AddControlWords(words, frequency_, atten_, gain_, true, plan_.dacX3, lowFreqUpperBand_);
  SendNow(words);

  plan_ = GetResampleState(rate, lowFreqMode_);
  usb_.SetDACClock(plan_.DeviceDACRate());
  instrument::SystemSleep(50);
  words.Clear();
  AddControlWords(words, frequency_, atten_, gain_, !rfOn, plan_.dacX3, lowFreqUpperBand_);
  SendNow(words);

  // Queued after the plan is replaced, because the entry's filters are computed for
  // plan_.outputRate.
  Queue(FrequencyEntry(kTxSetSampleRate));
  FlushAndWait();
  return qraNoError;
}

int Device::SetFrequency(double hz) {
  if (!flushed_) Flush();
  // At most 512 frequency changes may be outstanding. The call waits up to a second for room, and
  // on timeout returns before the calibration, level settings or frequency are touched.
  if (pendingFrequencyChanges_.load() >= kMaxPendingFrequencyChanges) {
    const uint64_t start = instrument::GetSystemTicks();
    while (pendingFrequencyChanges_.load() >= kMaxPendingFrequencyChanges) {
      if (instrument::GetSystemTicks() - start >= kPendingWaitMs) return qraInvalidOperationErr;
      instrument::SystemSleep(1);
    }
  }
  calibration_.SetFrequency(hz);
  // Gain, attenuator and scale set through SetGainAttenScale survive a retune; otherwise the
  // requested level is looked up again for the new frequency.
  if (!fixedGainAtten_) {
    const RFLevelConfig config = calibration_.GetRFConfig(level_);
    atten_ = config.atten;
    gain_ = config.gain;
    scale_ = config.scale;
  }
  // The mode the new frequency puts the unit in goes with its entry.
  const bool wasLowFreq = lowFreqMode_;
  const bool wasUpperBand = lowFreqUpperBand_;
  // 5 MHz gives low-frequency mode alone, 10 MHz the mode with its upper band, and 20 MHz neither.
  // Exactly 17.5 MHz still counts as low, and exactly 8.6 MHz as the lower band.
  lowFreqMode_ = hz <= kLowFreqModeMaxHz;
  lowFreqUpperBand_ = lowFreqMode_ && hz > kLowFreqUpperBandHz;
  frequency_ = hz;

  Queue(FrequencyEntry(kTxSetFrequency));
  pendingFrequencyChanges_.fetch_add(1);

  // Crossing either limit makes this call block, since SetSampleRate flushes and waits; within a
  // band the change is only queued.
  if (lowFreqMode_ != wasLowFreq || lowFreqUpperBand_ != wasUpperBand) {
    // The resampling plan depends on the mode.
    SetSampleRate(sampleRate_, true);
  }
  return qraNoError;
}

// A level outside -120 to 10 dBm is moved to the nearer limit and still gives qraNoError. The
// level is kept so that SetFrequency can look it up again, which clearing fixedGainAtten_ allows.
int Device::SetLevel(double dBm) {
  const double level = std::clamp(dBm, kMinLevel, kMaxLevel);
  fixedGainAtten_ = false;
  if (!flushed_) Flush();
  const RFLevelConfig config = calibration_.GetRFConfig(level);
  level_ = level;
  atten_ = config.atten;
  gain_ = config.gain;
  scale_ = config.scale;
  QueueLevel();
  return qraNoError;
}

int Device::SetGainAttenScale(int gain, int atten, double scale) {
  // Flushed first, as a level change is, so that the samples before it are
  // sent whole instead of losing the filter's delay to the skip count.
  if (!flushed_) Flush();
  // From here SetFrequency keeps these three values, until SetLevel clears the flag.
  fixedGainAtten_ = true;
  gain_ = gain;
  atten_ = atten;
  scale_ = scale;
  QueueLevel();
  return qraNoError;
}

// Unlike FrequencyEntry, this sets no I/Q offset, filter taps or imbalance; those fields keep the
// entry's defaults.
void Device::QueueLevel() {
  TxQueueEntry entry;
  entry.action = kTxSetLevel;
  entry.frequency = frequency_;
  entry.scale = scale_;
  entry.atten = atten_;
  entry.gain = gain_;
  entry.lowFreqMode = lowFreqMode_;
  entry.lowFreqUpperBand = lowFreqUpperBand_;
  Queue(entry);
}

// Three gain stages, each with 2 dB attenuator steps: 10 dB gives gain 2, index 5; -10 dB gives
// gain 1, index 5; -30 dB gives gain 0, index 5. Odd values round to the smaller index, so 5 dB
// gives 7. Values from 20 to -50 keep the index within 0 to 15.
int Device::SetAtten(int dB) {
  int gain = 2;
  int index = 0;
  if (dB >= 0) {
    index = (20 - dB) / 2;
  } else if (dB >= -20) {
    gain = 1;
    index = -dB / 2;
  } else {
    gain = 0;
    index = (-20 - dB) / 2;
  }
  return SetGainAttenScale(gain, index, 0.5);
}

int Device::SetRFOutputState(bool on) {
  // The command bypasses the queues, so the call refuses while anything is pending instead of
  // waiting. This check comes first, so even an unchanged state is refused then.
  if (!filterQueue_.Empty() || !txQueue_.Empty() || usb_.ActiveXfers() != 0) {
    return qraInvalidOperationErr;
  }
  if (on == rfOutputOn_.load()) return USBStatus();
  rfOutputOn_ = on;
  CommandWords words;
  AddControlWords(words, frequency_, atten_, gain_, !on, plan_.dacX3, lowFreqUpperBand_);
  SendNow(words);
  return USBStatus();
}

int Device::SetTimebase(QraTimebaseState state) {
  if (static_cast<int>(state) == timebase_.load()) return qraNoError;
  // Stored before the words are built, because AddControlWords reads timebase_.
  timebase_ = static_cast<int>(state);
  FlushAndWait();
  CommandWords words;
  AddControlWords(words, frequency_, atten_, gain_, !rfOutputOn_.load(), plan_.dacX3,
                  lowFreqUpperBand_);
  SendNow(words);
  return qraNoError;
}

// Writes the raw code and leaves timebaseOffset_ alone, so GetTimebaseOffset does not reflect it.
int Device::SetDAC(uint16_t value) {
  FlushAndWait();
  SendTimebaseDac(value);
  return USBStatus();
}

int Device::SetTimebaseOffset(double ppm) {
  if (ppm == timebaseOffset_) return qraNoError;
  int status = qraNoError;
  if (std::fabs(ppm) > kMaxTimebasePpm) {
    ppm = std::clamp(ppm, -kMaxTimebasePpm, kMaxTimebasePpm);
    status = qraSettingAdjusted;
  }
  // Counted from the calibrated setting, not from the present code, so repeated calls do not add
  // up. With a setting of 40000 and 1000 counts per ppm, -0.5 ppm gives 39500.
  double code = std::trunc(calibration_.GetDACSetting() + ppm * calibration_.GetDACCountsPerPPM());
  if (code < 0.0 || code > 65535.0) {
    code = std::clamp(code, 0.0, 65535.0);
    status = qraSettingAdjusted;
  }
  FlushAndWait();
  SendTimebaseDac(static_cast<uint16_t>(code));
  // Keeps the limited ppm: after a request for 3 the stored offset is 2.
  timebaseOffset_ = ppm;
  return usb_.Failed() ? qraUSBTransferErr : status;
}

int Device::SetUserIQOffset(short i, short q) {
  const Cplx16s current = GetUserIQOffset();
  // Compared before limiting, so repeating an out-of-range request goes through the whole sequence
  // again and reports qraSettingAdjusted again.
  if (i == current.re && q == current.im) return qraNoError;
  const auto clamped = [](short v) {
    return static_cast<int16_t>(std::clamp<int>(v, -kMaxUserIQOffset, kMaxUserIQOffset));
  };
  const Cplx16s offset{clamped(i), clamped(q)};
  const int status = offset.re != i || offset.im != q ? qraSettingAdjusted : qraNoError;
  userIQOffset_ = PackOffset(offset);
  FlushAndWait();
  // Queues a fresh entry for the unchanged frequency after the new offset is stored; the second
  // wait returns only once that has been through the queues.
  SetFrequency(frequency_);
  FlushAndWait();
  return status;
}

}  // namespace qra
