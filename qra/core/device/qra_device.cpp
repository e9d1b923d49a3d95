/*
 * Holds the device's shutdown, its two ways of sending and some small client operations. Settings
 * that must keep their order with the samples go through Queue to the filter thread. Commands sent
 * by SendNow bypass both queues, so their callers first make sure that the transmit path is idle.
 */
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

// The plan exists before Open, for the same 50 MHz that sampleRate_ starts with.
Device::Device() : plan_(GetResampleState(50e6, false)) {}

Device::~Device() {
  StopRepeat();
  Close(true);
}

// The exchange lets only the first Close of an open device stop the threads; a later one can still
// disconnect. open_ is already false when the extra releases wake the threads. Both are joined
// before the output is switched off, because that command is sent from this thread.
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

// The date lies in a model-specific image, so the matching type is copied out whole to read it.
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

// The QRA50 takes a single control word and has no use for lowFreqUpperBand; the QRA80 helper adds
// its own words to the list.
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

// The code is shifted into bits 8 to 23: 43254 (0xA8F6) makes the second word 0x18A8F62D.
void Device::SendTimebaseDac(uint16_t code) {
  CommandWords words;
  words.Add(kTimebaseDacSelect);
  words.Add(kTimebaseDacWrite | static_cast<uint32_t>(code) << 8);
  SendNow(words);
  dacValue_ = code;
}

// Pushed before the release, so the thread it wakes finds the entry.
void Device::Queue(const TxQueueEntry& entry) {
  filterQueue_.Push(entry);
  filterSem_.release();
}

// The unit is asked directly only when nothing is queued or in flight; otherwise the transport's
// last known temperature serves. Either value also goes to the calibration.
int Device::GetTemp(float& celsius) {
  float t = usb_.LastTemperature();
  if (filterQueue_.Empty() && txQueue_.Empty() && usb_.ActiveXfers() == 0) {
    usb_.DirectReadTemp(t);
  }
  calibration_.SetTemp(t);
  celsius = t;
  return USBStatus();
}

// Polls about once a millisecond. The echo is compared before the time, so ms = 0 still succeeds
// when it already matches.
bool Device::WaitForWaveformID(uint64_t ms) {
  const uint64_t start = instrument::GetSystemTicks();
  while (usb_.WaveformIDEcho() != waveformID_.load()) {
    if (instrument::GetSystemTicks() - start >= ms) return false;
    instrument::SystemSleep(1);
  }
  return true;
}

// An ignored pattern (null or n < 1) also gives qraNoError.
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
