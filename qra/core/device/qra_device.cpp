#include "qra/core/device/qra_device.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "qra/core/transport/control_words.h"
#include "instrument/base/system_time.h"

namespace qra {

std::atomic<bool> gBusyThreadActive{false};
std::atomic<uint32_t> gBusyThreadCounter{0};

namespace {

constexpr double kMinLevel = -120.0;
constexpr double kMaxLevel = 10.0;
constexpr double kMaxTimebasePpm = 2.0;
constexpr int kMaxUserIQOffset = 1024;
constexpr int kMaxPendingFrequencyChanges = 512;
constexpr int kPendingWaitMs = 1000;
constexpr double kLowFreqModeMaxHz = 17.5e6;
constexpr double kLowFreqUpperBandHz = 8.6e6;
// The two DAC frames that write the timebase DAC code in bits 8 to 23.
constexpr uint32_t kTimebaseDacSelect = 0x3800012D;
constexpr uint32_t kTimebaseDacWrite = 0x1800002D;

}  // namespace

const char* TxActionToString(uint32_t action) {
  switch (action) {
    case kTxSetFrequency: return "Tx Set Freq";
    case kTxSetSampleRate: return "Tx Set Sample Rate";
    case kTxSetLevel: return "Tx Set Level";
    case kTxSubmitIQ: return "Tx Submit IQ";
    case kTxSubmitTrigger: return "Tx Submit Trigger";
    case kTxSubmitIQDirect: return "Tx Submit IQ Direct";
    case kTxClearQueue: return "Tx Clear Queue";
    default: return "Unrecognized Tx Action";
  }
}

Device::Device() : plan_(GetResampleState(50e6, false)) {}

Device::~Device() {
  StopRepeat();
  Close(true);
}

void Device::Close(bool disconnect) {
  if (open_.exchange(false)) {
    filterSem_.release();
    txSem_.release();
    txThread_.join();
    filterThread_.join();
    SetRFOutputState(false);
  }
  if (disconnect) usb_.Disconnect();
}

uint32_t Device::GetCalDate() const {
  if (calibration_.IsQra80()) {
    auto image = std::make_unique<Qra80CalData>();
    calibration_.GetCalData(*image);
    return image->date;
  }
  auto image = std::make_unique<Qra50CalData>();
  calibration_.GetCalData(*image);
  return image->date;
}

void Device::AddControlWords(CommandWords& words, double hz, int atten, int gain, bool muted,
                             bool dacX3, bool lowFreqUpperBand) const {
  const bool timebaseIsZero = timebase_.load() == 0;
  if (usb_.GetDeviceType() == QRA80) {
    AddControlValues80(words, dacX3, atten, timebaseIsZero, hz, gain, muted, lowFreqUpperBand);
  } else {
    words.Add(BuildControlValue50(dacX3, atten, timebaseIsZero, hz, gain, muted));
  }
}

void Device::SendNow(const CommandWords& words) {
  usb_.SendCommand(words.Data(), words.Size());
  usb_.FinishCommands();
}

void Device::SendTimebaseDac(uint16_t code) {
  CommandWords words;
  words.Add(kTimebaseDacSelect);
  words.Add(kTimebaseDacWrite | static_cast<uint32_t>(code) << 8);
  SendNow(words);
  dacValue_ = code;
}

void Device::Queue(const TxQueueEntry& entry) {
  filterQueue_.Push(entry);
  filterSem_.release();
}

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

  Queue(FrequencyEntry(kTxSetSampleRate));
  FlushAndWait();
  return qraNoError;
}

int Device::SetFrequency(double hz) {
  if (!flushed_) Flush();
  if (pendingFrequencyChanges_.load() >= kMaxPendingFrequencyChanges) {
    const uint64_t start = instrument::GetSystemTicks();
    while (pendingFrequencyChanges_.load() >= kMaxPendingFrequencyChanges) {
      if (instrument::GetSystemTicks() - start >= kPendingWaitMs) return qraInvalidOperationErr;
      instrument::SystemSleep(1);
    }
  }
  calibration_.SetFrequency(hz);
  if (!fixedGainAtten_) {
    const RFLevelConfig config = calibration_.GetRFConfig(level_);
    atten_ = config.atten;
    gain_ = config.gain;
    scale_ = config.scale;
  }
  // The mode the new frequency puts the unit in goes with its entry.
  const bool wasLowFreq = lowFreqMode_;
  const bool wasUpperBand = lowFreqUpperBand_;
  lowFreqMode_ = hz <= kLowFreqModeMaxHz;
  lowFreqUpperBand_ = lowFreqMode_ && hz > kLowFreqUpperBandHz;
  frequency_ = hz;

  Queue(FrequencyEntry(kTxSetFrequency));
  pendingFrequencyChanges_.fetch_add(1);

  if (lowFreqMode_ != wasLowFreq || lowFreqUpperBand_ != wasUpperBand) {
    // The resampling plan depends on the mode.
    SetSampleRate(sampleRate_, true);
  }
  return qraNoError;
}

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
  fixedGainAtten_ = true;
  gain_ = gain;
  atten_ = atten;
  scale_ = scale;
  QueueLevel();
  return qraNoError;
}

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
  timebase_ = static_cast<int>(state);
  FlushAndWait();
  CommandWords words;
  AddControlWords(words, frequency_, atten_, gain_, !rfOutputOn_.load(), plan_.dacX3,
                  lowFreqUpperBand_);
  SendNow(words);
  return qraNoError;
}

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
  double code = std::trunc(calibration_.GetDACSetting() + ppm * calibration_.GetDACCountsPerPPM());
  if (code < 0.0 || code > 65535.0) {
    code = std::clamp(code, 0.0, 65535.0);
    status = qraSettingAdjusted;
  }
  FlushAndWait();
  SendTimebaseDac(static_cast<uint16_t>(code));
  timebaseOffset_ = ppm;
  return usb_.Failed() ? qraUSBTransferErr : status;
}

int Device::SetUserIQOffset(short i, short q) {
  const Cplx16s current = GetUserIQOffset();
  if (i == current.re && q == current.im) return qraNoError;
  const auto clamped = [](short v) {
    return static_cast<int16_t>(std::clamp<int>(v, -kMaxUserIQOffset, kMaxUserIQOffset));
  };
  const Cplx16s offset{clamped(i), clamped(q)};
  const int status = offset.re != i || offset.im != q ? qraSettingAdjusted : qraNoError;
  userIQOffset_ = PackOffset(offset);
  FlushAndWait();
  SetFrequency(frequency_);
  FlushAndWait();
  return status;
}

int Device::SubmitIQ(const Cplx32f* samples, int count) {
  const int ratio = plan_.ResampleRatio();
  const int blockSize = std::max(1, static_cast<int>(plan_.outputRate / 1000.0 / ratio));
  for (int done = 0; done < count;) {
    const int n = std::min(blockSize, count - done);
    const std::optional<SampleRing::Block> in = inRing_.Reserve(n);
    if (!in) return qraAbortedErr;
    // An input block held here is reclaimed by the abort that follows.
    const std::optional<SampleRing::Block> out = outRing_.Reserve(n * ratio);
    if (!out) return qraAbortedErr;
    std::copy_n(samples + done, n, in->start);
    TxQueueEntry entry;
    entry.action = kTxSubmitIQ;
    entry.in = in->start;
    entry.out = out->start;
    entry.inCount = n;
    entry.outCount = n * ratio;
    entry.inRelease = in->release;
    entry.outRelease = out->release;
    Queue(entry);
    done += n;
  }
  flushed_ = false;
  return USBStatus();
}

int Device::SubmitTrigger() {
  TxQueueEntry entry;
  entry.action = kTxSubmitTrigger;
  Queue(entry);
  return USBStatus();
}

int Device::Flush() {
  if (flushed_) return qraNoPendingOperations;
  const int ratio = plan_.ResampleRatio();
  const int delay = OutputFilterDelay();
  const int nIn = (delay + ratio - 1) / ratio;
  const std::optional<SampleRing::Block> in = inRing_.Reserve(nIn);
  if (!in) return qraAbortedErr;
  const std::optional<SampleRing::Block> out = outRing_.Reserve(nIn * ratio);
  if (!out) return qraAbortedErr;
  std::fill_n(in->start, nIn, Cplx32f{0.0f, 0.0f});
  TxQueueEntry entry;
  entry.action = kTxSubmitIQ;
  entry.in = in->start;
  entry.out = out->start;
  entry.inCount = nIn;
  entry.outCount = delay;
  entry.inRelease = in->release;
  entry.outRelease = out->release;
  Queue(entry);
  flushed_ = true;
  return qraNoError;
}

int Device::FlushAndWait() {
  if (!IsOpen()) return USBStatus();
  if (Flush() == qraAbortedErr) return qraAbortedErr;
  TxQueueEntry entry;
  entry.action = kTxClearQueue;
  const uint64_t flush = flushes_.Queued();
  Queue(entry);
  // Interrupted, the transmit thread still drives the transfers: they are
  // not touched from here.
  if (!flushes_.Wait(flush)) return qraAbortedErr;
  usb_.FinishCommands();
  return USBStatus();
}

void Device::InterruptFetches() {
  inRing_.Interrupt();
  outRing_.Interrupt();
  flushes_.Interrupt();
}

void Device::ResumeFetches() {
  inRing_.Resume();
  outRing_.Resume();
  flushes_.Resume();
}

int Device::Abort() {
  if (!IsOpen()) return USBStatus();
  abortRequested_ = true;
  TxQueueEntry entry;
  entry.action = kTxClearQueue;
  entry.endsAbort = true;
  Queue(entry);
  abortSem_.acquire();
  // The transmit thread has released every block queued before the marker,
  // so the rings are empty but for a block an interrupted submission
  // reserved and never queued: they start afresh.
  inRing_.Reset();
  outRing_.Reset();
  return USBStatus();
}

int Device::GetTemp(float& celsius) {
  float t = usb_.LastTemperature();
  if (filterQueue_.Empty() && txQueue_.Empty() && usb_.ActiveXfers() == 0) {
    usb_.DirectReadTemp(t);
  }
  calibration_.SetTemp(t);
  celsius = t;
  return USBStatus();
}

bool Device::WaitForWaveformID(uint64_t ms) {
  const uint64_t start = instrument::GetSystemTicks();
  while (usb_.WaveformIDEcho() != waveformID_.load()) {
    if (instrument::GetSystemTicks() - start >= ms) return false;
    instrument::SystemSleep(1);
  }
  return true;
}

int Device::SetImpairAdd(const Cplx32f* v, int n) {
  impairments_.SetAdd(v, n);
  return qraNoError;
}

int Device::SetImpairMul(const Cplx32f* v, int n) {
  impairments_.SetMul(v, n);
  return qraNoError;
}

int Device::ClearImpairments() {
  impairments_.Clear();
  return qraNoError;
}

}  // namespace qra
