// The command channel: SLIP framing, the one-letter commands and their raw
// replies. Payload values are little-endian, synthesizer words big-endian,
// two-byte replies big-endian.

#include <cmath>
#include <limits>
#include <utility>

#include "kq/core/transport/adf_tuner.h"
#include "platform/assert/always_assert.h"
#include "kq/core/transport/device_interface.h"
#include "instrument/base/little_endian.h"
#include "instrument/text/slip_frame.h"
#include "instrument/base/system_time.h"

namespace kq {
namespace {

// Each command's settle time beyond the standard pause.
constexpr int kLoPathSettleMs = 50;
constexpr int kReferenceSettleMs = 250;
constexpr int kTgSetupMs = 25;
constexpr int kReplyDelayMs = 25;
constexpr int kOcxoSettleMs = 100;
constexpr int kRecalStepMs = 150;

constexpr std::uint8_t kLoPathCodes[4] = {0x83, 0x87, 0x8A, 0x8E};

// The IF-digitizer recalibration: register, value.
constexpr std::uint8_t kRecalWrites[5][2] = {
    {0x00, 0x75}, {0x38, 0x03}, {0x00, 0x74}, {0x00, 0x70}, {0x38, 0x00}};

// Conversion to 16 bits is modulo 65536: -1 goes out as 0xFFFF and 70000 as 4464. Keeping values
// in range is up to the caller.
std::uint16_t Low16(int value) { return static_cast<std::uint16_t>(value); }

}  // namespace

// Sends the first length bytes of commandBuffer_, so callers fill the buffer first. A null handle
// means the command channel. On dialects with opcodeComplement the inverted opcode goes in front:
// 'N' (0x4E) is preceded by 0xB1. A negative length adds neither complement nor payload.
void DeviceInterface::SendSLIP(int length, FT_HANDLE handle, bool noPause) {
  ALWAYS_ASSERT("command_link", length <= static_cast<int>(sizeof commandBuffer_));
  // Room for the opcode's complement in front of the command.
  std::uint8_t command[sizeof commandBuffer_ + 1];
  std::size_t used = 0;
  if (length >= 0 && dialect_.opcodeComplement) {
    // Even an empty command carries the complement of the buffer's opcode:
    // the older firmware's framing has no empty frame.
    command[used++] = static_cast<std::uint8_t>(~commandBuffer_[0]);
  }
  for (int i = 0; i < length; ++i) command[used++] = commandBuffer_[i];
  // Sized for a full buffer plus the complement byte, so any length that passes the assertion
  // fits.
  std::uint8_t frame[instrument::SlipFrameCapacity(sizeof command)];
  const std::size_t size = instrument::EncodeSlipFrame(command, used, frame);
  DWORD written = 0;
  FT_Write(handle != nullptr ? handle : commandHandle_, frame, static_cast<DWORD>(size), &written);
  if (!noPause && dialect_.pauseAfterCommandMs > 0) instrument::SystemSleep(dialect_.pauseAfterCommandMs);
}

void DeviceInterface::SendSLIPNoSleep(int length) { SendSLIP(length); }

// Returns the number of bytes that came, which may be fewer than n; callers compare it with what
// they asked for. A request for zero bytes returns 0 without touching the channel, which
// DoBBSweepSegment relies on for an empty segment.
int DeviceInterface::GetSerialData(std::uint8_t* dst, int n) {
  if (n <= 0) return 0;
  DWORD got = 0;
  FT_Read(commandHandle_, dst, static_cast<DWORD>(n), &got);
  return static_cast<int>(got);
}

// On a short reply *value is left as it was, so callers must test the result. The bytes 0x01 0x90
// give 400.
bool DeviceInterface::ReadReply16(std::uint16_t* value) {
  std::uint8_t reply[2] = {};
  if (GetSerialData(reply, 2) != 2) return false;
  *value = static_cast<std::uint16_t>(reply[0] << 8 | reply[1]);
  return true;
}

void DeviceInterface::SendShort(std::uint8_t opcode, std::uint8_t value) {
  commandBuffer_[0] = opcode;
  commandBuffer_[1] = value;
  SendSLIP(2);
}

void DeviceInterface::SendPair(std::uint8_t opcode, int first, int second) {
  commandBuffer_[0] = opcode;
  instrument::StoreLE16(commandBuffer_ + 1, Low16(first));
  instrument::StoreLE16(commandBuffer_ + 3, Low16(second));
  SendSLIP(5);
}

// ----------------------------------------------------------- attenuator, LO

void DeviceInterface::SetAtten(double dB) {
  // Rounds to the nearest attenuator step: with a step of 0.5 dB, 10.3 dB becomes floor(20.6 +
  // 0.5) = 21.
  SendShort('A', static_cast<std::uint8_t>(static_cast<int>(std::floor(dB / attenStepDb_ + 0.5))));
}

// The last path is remembered so that repeated tuning on one path costs neither the command nor
// the 50 ms settle. Anything else that changes the path in the unit must keep kq30LOPath_ in step.
void DeviceInterface::SelectKQ30LO(int path) {
  if (path == kq30LOPath_) return;
  SendShort('A', kLoPathCodes[path & 3]);
  instrument::SystemSleep(kLoPathSettleMs);
  kq30LOPath_ = path;
}

// Opcode 'A' also carries attenuator steps and first-LO path codes; the value byte alone tells
// them apart.
void DeviceInterface::SetKQ30BBLoGain() { SendShort('A', deviceType_ == 4 ? 0x41 : 0x4B); }
void DeviceInterface::SetKQ30BBHiGain() { SendShort('A', deviceType_ == 4 ? 0x55 : 0x69); }

int DeviceInterface::SetKQ30IFOutput(double inputFreq, double ifFreq, int inputAtten, int outputGain,
                                     int band) {
  // This only stores the setting in the tuner and sends nothing, so it has to come before TuneLO.
  // Bands 2 and 3 use high-side injection because their first conversion inverts the spectrum: 6
  // GHz in band 3 against the 8.80 GHz first LO leaves 2.8 GHz.
  adfTuner_->CalcPriTuneFreq(inputFreq, ifFreq, ADF_Tuner::IsFlipped(band), band);
  TuneLO(true, false);
  SelectKQ30IFFreq(band, 3);
  SendShort('A', static_cast<std::uint8_t>(0x41 + outputGain));
  SendShort('A', static_cast<std::uint8_t>(inputAtten));
  ifOutputOn_ = true;
  return 0;
}

void DeviceInterface::DisableKQ30IFOutput() {
  SetKQ30Clock(0);
  ifOutputOn_ = false;
}

// ------------------------------------------------------- broadband segment

bool DeviceInterface::DoBBSweepSegment(int start, int stop, std::uint8_t* dst, bool wide) {
  SendPair('B', start, stop);
  // One value per three units of span, remainder dropped: 0 to 300 gives 100 values, 200 bytes or
  // 400 when wide. An empty or reversed span expects no bytes and reports success.
  const int values = (stop - start) / 3;
  const int bytes = values > 0 ? values * (wide ? 4 : 2) : 0;
  return GetSerialData(dst, bytes) == bytes;
}

// ----------------------------------------------------- clocks and references

int DeviceInterface::SetKQ30TimebaseOut() {
  // Returns 1 only when this call did the switching. The flag is shared with SetExtRef, so
  // whichever succeeds first makes the other a no-op.
  if (referenceSet_) return 0;
  SendShort('C', 1);
  instrument::SystemSleep(kReferenceSettleMs);
  referenceSet_ = true;
  return 1;
}

int DeviceInterface::SetExtRef() {
  // Here an already set reference counts as success, unlike in SetKQ30TimebaseOut. A failed query
  // leaves the flag clear, so a later call asks again.
  if (referenceSet_) return 1;
  SendShort('C', 2);
  // No answer counts as no reference: a stale byte must not switch the unit
  // to a reference that is not there.
  std::uint8_t present = 0;
  if (GetSerialData(&present, 1) != 1 || present == 0) return 0;
  SendShort('C', IsKQ30() ? 3 : 1);
  instrument::SystemSleep(kReferenceSettleMs);
  referenceSet_ = true;
  return 1;
}

// The digitizer is recalibrated only once the new clock has settled. The waits add up to at least
// 250 + 5 x 150 = 1000 ms.
void DeviceInterface::SwitchClockTo(int n) {
  SendShort('C', static_cast<std::uint8_t>(n + 8));
  instrument::SystemSleep(kReferenceSettleMs);
  ReCal9864();
}

void DeviceInterface::SetKQ30Clock(int n) {
  SendShort('C', static_cast<std::uint8_t>(n));
  instrument::SystemSleep(kReferenceSettleMs);
}

// -------------------------------------------------------------- band, IF

void DeviceInterface::SetBand(int band) { SendShort('D', band != 0 ? 4 : 3); }

void DeviceInterface::SelectIFFreq(int ifIndex, int band) {
  if (IsKQ30()) {
    SelectKQ30IFFreq(band, ifIndex);
  } else {
    SendShort('F', static_cast<std::uint8_t>(ifIndex));
  }
}

void DeviceInterface::SelectKQ30IFFreq(int band, int ifIndex) {
  // Bands 2 and 3 share a code, as do 4 and above. Band 3 with ifIndex 3 sends 8 + 2 + 48 = 58.
  const int bandCode = band <= 1 ? band : (band <= 3 ? 2 : 3);
  SendShort('F', static_cast<std::uint8_t>(8 + bandCode + 16 * ifIndex));
}

// ------------------------------------------------ tracking-generator sweep

int DeviceInterface::VT_TGSetup(int a, int b) {
  SendShort('O', a == 0 ? 0 : 2);
  instrument::SystemSleep(kTgSetupMs);
  SendPair('G', a, b);
  return 0;
}

// The purge comes last, after the generator has been told to stop, so that leftover sweep data is
// not read as the start of the next transfer.
int DeviceInterface::VT_TGExit() {
  SendShort('O', 0);
  instrument::SystemSleep(kTgSetupMs);
  SendPair('G', 0, 0);
  PurgeBuffers();
  return 0;
}

int DeviceInterface::VT_TGStart(int a, int b) {
  SendPair('N', a, b);
  return 0;
}

// ------------------------------------------------------------ IF digitizer

int DeviceInterface::Send9864Command(int reg, int value) {
  commandBuffer_[0] = 'I';
  commandBuffer_[1] = static_cast<std::uint8_t>(reg);
  commandBuffer_[2] = static_cast<std::uint8_t>(value);
  SendSLIP(3);
  return 0;
}

void DeviceInterface::SetSensitivity(std::uint8_t a, std::uint8_t b) {
  Send9864Command(0x06, a);
  Send9864Command(0x0C, b);
}

void DeviceInterface::SetDecimation(int n) { Send9864Command(0x0E, n + 15); }

void DeviceInterface::ReCal9864() {
  for (const auto& write : kRecalWrites) {
    Send9864Command(write[0], write[1]);
    instrument::SystemSleep(kRecalStepMs);
  }
}

// ----------------------------------------------------- sensors and controls

bool DeviceInterface::ReadTemp(double* celsius) {
  // This type is never asked: it reports success with a fixed 0.0.
  if (deviceType_ == 1) {
    *celsius = 0.0;
    return true;
  }
  SendShort('K', 0);
  std::uint16_t raw = 0;
  if (!ReadReply16(&raw)) return false;
  // 13-bit two's complement in sixteenths of a degree.
  int value = raw & 0x1FFF;
  // Bit 12 is the sign: 0x0190 is 400, or 25.0 degrees, and 0x1FF0 becomes 8176 - 8192 = -16, or
  // -1.0.
  if (value >= 0x1000) value -= 0x2000;
  *celsius = value / 16.0;
  return true;
}

void DeviceInterface::PreampOnOff(int on) {
  if (deviceType_ == 2) SendShort('M', static_cast<std::uint8_t>(on));
}

void DeviceInterface::SelfTestOutput(bool on) { SendShort('O', on ? 1 : 0); }

void DeviceInterface::KQ30AdjustLNA() {
  SendShort('R', 'j');
  instrument::SystemSleep(kReplyDelayMs);
  // The reply is read and dropped so that it does not stay queued and pass for the answer to the
  // next query.
  std::uint16_t unused = 0;
  ReadReply16(&unused);
}

bool DeviceInterface::CheckKQ30Timebase() {
  SendShort('R', 'x');
  instrument::SystemSleep(kReplyDelayMs);
  std::uint16_t value = 0;
  return ReadReply16(&value) && value > 65;
}

void DeviceInterface::KQ30AdjustOCXO(std::uint16_t value) {
  commandBuffer_[0] = 'R';
  commandBuffer_[1] = 'f';
  instrument::StoreLE16(commandBuffer_ + 2, value);
  SendSLIP(4);
  instrument::SystemSleep(kOcxoSettleMs);
}

// A missing reply gives NaN, for which every ordered comparison is false, so callers must test for
// it explicitly.
float DeviceInterface::ReadScaledReply(std::uint8_t query, float scale) {
  SendShort('R', query);
  instrument::SystemSleep(kReplyDelayMs);
  std::uint16_t value = 0;
  if (!ReadReply16(&value)) return std::numeric_limits<float>::quiet_NaN();
  return static_cast<float>(value) * scale;
}

float DeviceInterface::KQ30ReadLNACurrent() { return ReadScaledReply('a', 0.1611f); }
float DeviceInterface::KQ30ReadDeviceCurrent() { return ReadScaledReply('o', 1.289f); }

float DeviceInterface::GetUSBVoltage() {
  // Returned both without readback and without an answer, so a caller cannot tell it from a
  // measured 5 V. A raw 776 converts to about 5.0 V.
  constexpr float kNoReading = 5.0f;
  if (!hasVoltageReadback_) return kNoReading;
  if (deviceType_ == 4) {
    SendShort('R', 'u');
  } else {
    SendShort('U', 0);
  }
  std::uint16_t value = 0;
  if (!ReadReply16(&value)) return kNoReading;
  return static_cast<float>(value * 6.6 / 1024.0);
}

// ------------------------------------------------------------ sweep set-up

int DeviceInterface::SendFastSweepCommand(int start, int stop, bool swap) {
  // Swapping first means that the LO tuning, the hop-offset choice and the command below all see
  // the exchanged ends.
  if (swap) std::swap(start, stop);
  if (deviceType_ == 1) QuickSetLO(start * 0.2e6, -1);
  if (deviceType_ == 4 && stop > 20000 && start <= 42499) {
    // Odd multiples of 107 take offset 0, even ones 3: start 21400 gives 200 and so 3, start 21507
    // gives 201 and so 0. Outside this range the offset is sent only to clear an earlier non-zero
    // one.
    hopOffset_ = (start / 107) % 2 != 0 ? 0 : 3;
    SetKQ30HopOffset(hopOffset_);
  } else if (hopOffset_ != 0) {
    hopOffset_ = 0;
    SetKQ30HopOffset(0);
  }
  SendPair('N', start, stop);
  return 1;
}

void DeviceInterface::StartFSLoop(int slots, int packetsPerStep) {
  commandBuffer_[0] = 'X';
  commandBuffer_[1] = static_cast<std::uint8_t>(slots);
  commandBuffer_[2] = static_cast<std::uint8_t>(packetsPerStep);
  SendSLIP(3);
  // ReadFSLoopSlot multiplies by this to size a slot. The unit receives only the low byte, so both
  // sides agree only for 0..255.
  fsPacketsPerStep_ = packetsPerStep;
}

void DeviceInterface::SetupFSLoop(int slot, int firstStep, int stepsMinusOne) {
  commandBuffer_[0] = 'Y';
  commandBuffer_[1] = static_cast<std::uint8_t>(slot);
  commandBuffer_[2] = static_cast<std::uint8_t>(stepsMinusOne);
  instrument::StoreLE16(commandBuffer_ + 3, Low16(firstStep));
  SendSLIP(5);
  // IsFSLoopSlotHeader accepts a header only if its step byte matches this entry. Four steps are
  // stored as 3, and the reader adds the one back. StopStreaming clears the table, so slots must
  // be set up again for each stream.
  fsSlotStepsMinusOne_[static_cast<std::uint8_t>(slot)] = static_cast<std::uint8_t>(stepsMinusOne);
}

void DeviceInterface::Set23Xover(int value) {
  commandBuffer_[0] = 'Z';
  commandBuffer_[1] = '2';
  instrument::StoreLE16(commandBuffer_ + 2, Low16(value));
  SendSLIP(4);
}

void DeviceInterface::SetKQ30HopOffset(int offset) {
  commandBuffer_[0] = 'Z';
  commandBuffer_[1] = '3';
  commandBuffer_[2] = static_cast<std::uint8_t>(offset);
  SendSLIP(3);
}

}  // namespace kq
