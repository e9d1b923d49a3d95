/*
 * Drives the receiver over two channels of one USB chip: commands leave on interface B as SLIP
 * frames, and I/Q samples come in on interface A. InitUSB has to open both before anything else
 * can reach the device. The setters fill the shared commandBuffer and pass it to SendSLIP; many of
 * them skip a value equal to the one last sent, until ForgetSettings clears that memory. Captures
 * land in the shared rawBuffer and are converted from there into the caller's arrays. Neither
 * buffer has a lock, so calls on one object must not overlap.
 */
#include "panel/core/usb_interface.h"

#include <ftdi.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "panel/core/sleep.h"

namespace panel {

namespace {

constexpr int kVendorId = 0x0403;
constexpr int kProductId = 0x6010;
constexpr int kCommandBaudRate = 46667;
constexpr int kReadAttempts = 100;
constexpr int kSingleCaptureLimit = 65535;
constexpr unsigned char kSlipEnd = 0xC0;
constexpr unsigned char kSlipEsc = 0xDB;
constexpr unsigned char kSlipEscEnd = 0xDC;
constexpr unsigned char kSlipEscEsc = 0xDD;

// The low three bits of each word select the synthesizer register (0, 1 and 4 here). FRAC has the
// 12 bits from bit 3, so it must stay below 4096 or it would run into INT.
constexpr uint32_t R0(int INT, int FRAC) { return static_cast<uint32_t>(INT) * 32768u + static_cast<uint32_t>(FRAC) * 8u; }
constexpr uint32_t R1(int MOD) { return 0x08008001u + static_cast<uint32_t>(MOD) * 8u; }
// The divider is a power of two exponent in bits 20 to 22; a value above 7 would spill into the
// constant's bit 23.
constexpr uint32_t R4(int divider) { return 0x008641BCu + (static_cast<uint32_t>(divider) << 20); }

}  // namespace

// Collects up to n bytes over as many as 100 reads, since one read may return only part of them or
// none yet. The result can be less than n, so callers compare it with what they asked for.
int safe_read_data(ftdi_context* context, unsigned char* dst, int n) {
  if (context == nullptr || n <= 0) return 0;
  int total = 0;
  for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
    const int got = ftdi_read_data(context, dst + total, n - total);
    // A failed channel gives no more bytes: the count so far stands.
    if (got < 0) break;
    total += got;
    if (total == n) break;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  return total;
}

CUSBInterface::CUSBInterface() { std::memset(rawBuffer, 0, sizeof rawBuffer); }

CUSBInterface::~CUSBInterface() { Close(); }

// May be called at any time, also on a half-opened pair or twice, because each pointer is cleared
// once its context is freed.
void CUSBInterface::Close() {
  for (ftdi_context** context : {&dataContext, &commandContext}) {
    if (*context != nullptr) ftdi_free(*context);  // closes an open channel first
    *context = nullptr;
  }
  isOpen = false;
}

// Returns at once when already open. Otherwise the steps are chained so that the first failure
// skips the rest, and Close then frees whatever was set up.
int CUSBInterface::InitUSB() {
  if (isOpen) return isOpen;
  dataContext = ftdi_new();
  commandContext = ftdi_new();
  ftdi_device_list* list = nullptr;
  bool ok = dataContext != nullptr && commandContext != nullptr &&
            ftdi_usb_find_all(dataContext, &list, 0, 0) > 0 && list != nullptr;
  if (ok) {
    char manufacturer[32] = {};
    char description[32] = {};
    char serial[16] = {};
    ok = ftdi_usb_get_strings(dataContext, list->dev, manufacturer, sizeof manufacturer, description,
                              sizeof description, serial, sizeof serial) == 0;
    serial[8] = '\0';  // the serial number is the first eight digits
    serialNumber = static_cast<int32_t>(std::atol(serial));
  }
  ftdi_list_free(&list);
  // The interface must be chosen before the open, which claims the one selected at that moment.
  ok = ok && ftdi_set_interface(dataContext, INTERFACE_A) == 0 &&
       ftdi_usb_open(dataContext, kVendorId, kProductId) == 0 &&
       ftdi_set_interface(commandContext, INTERFACE_B) == 0 &&
       ftdi_usb_open(commandContext, kVendorId, kProductId) == 0 &&
       ftdi_set_baudrate(commandContext, kCommandBaudRate) == 0 &&
       ftdi_set_line_property(commandContext, BITS_8, STOP_BIT_1, NONE) == 0 &&
       ftdi_set_latency_timer(commandContext, 2) == 0;
  if (!ok) {
    Close();
    openError = kOpenFailed;
    return isOpen;
  }
  isOpen = true;
  Sleep(50u);
  SendRegisterWord(kR2LowNoise);
  ReCal9864();
  return isOpen;
}

// Sends at most five bytes of commandBuffer. An end or escape byte inside the data becomes a pair,
// so 49 C0 goes out as 49 DB DC C0; five escaped bytes and the end mark make 11, which fits the
// frame. A null context means the command channel. A failed write is only remembered in
// writeFailed, which stays set until ForgetSettings.
void CUSBInterface::SendSLIP(int length, ftdi_context* context, bool noSleep) {
  unsigned char frame[12];
  int size = 0;
  for (int i = 0; i < length && i < 5; ++i) {
    const unsigned char b = commandBuffer[i];
    if (b == kSlipEnd || b == kSlipEsc) {
      frame[size++] = kSlipEsc;
      frame[size++] = b == kSlipEnd ? kSlipEscEnd : kSlipEscEsc;
    } else {
      frame[size++] = b;
    }
  }
  frame[size++] = kSlipEnd;
  ftdi_context* target = context != nullptr ? context : commandContext;
  if (target == nullptr || ftdi_write_data(target, frame, size) != size) writeFailed = true;
  if (noSleep) return;
  Sleep(5u);
  // With the external reference in use each command gets twice the pause.
  if (extRefInUse != 0) Sleep(5u);
}

int CUSBInterface::GetAllData(int n) {
  if (n > kRawBufferBytes) n = kRawBufferBytes;
  return safe_read_data(dataContext, rawBuffer, n);
}

void CUSBInterface::PurgeBuffers() {
  if (dataContext != nullptr) ftdi_tcioflush(dataContext);
  if (commandContext != nullptr) ftdi_tcioflush(commandContext);
}

// The pause comes first so that samples still on their way arrive and are flushed too, not left
// for the next capture.
int CUSBInterface::GetClearLeftoverData() {
  Sleep(25u);
  if (dataContext != nullptr) ftdi_tcioflush(dataContext);
  return 0;
}

// Takes the four bytes ahead of a stream's samples off the channel, so that the packets after it
// start on a sample boundary.
int CUSBInterface::findHeader() {
  safe_read_data(dataContext, rawBuffer, 4);
  return 1;
}

void CUSBInterface::ConvertSamples(const unsigned char* bytes, int* I, int* Q, int count) {
  for (int i = 0; i < count; ++i) {
    const unsigned char* s = bytes + 4 * i;
    I[i] = static_cast<int16_t>(s[0] | s[1] << 8);
    Q[i] = static_cast<int16_t>(s[2] | s[3] << 8);
  }
}

int CUSBInterface::GetSomeData(int* I, int* Q, int count) {
  commandBuffer[0] = 'S';
  commandBuffer[1] = static_cast<unsigned char>((count / kSamplesPerPacket) % 256);
  SendSLIPNoSleep(2);
  if (count <= kSingleCaptureLimit) {
    // Four bytes precede the samples, so 4096 samples need 16388 bytes; the conversion starts
    // behind them.
    const int bytes = (count + 1) * 4;
    if (bytes > kRawBufferBytes || GetAllData(bytes) != bytes) return kCaptureFailed;
    ConvertSamples(rawBuffer + 4, I, Q, count);
    return 0;
  }
  if (safe_read_data(dataContext, rawBuffer, 4) != 4) return kCaptureFailed;
  for (int offset = 0; offset < count; offset += kStreamPacketSamples) {
    if (!GetStreamingPacket(I + offset, Q + offset)) return kCaptureFailed;
  }
  return 0;
}

// Converts even after a short read, when the end of the packet holds older bytes of rawBuffer; the
// samples count only if the result is true.
bool CUSBInterface::GetStreamingPacket(int* I, int* Q) {
  constexpr int kBytes = kStreamPacketSamples * 4;
  const bool whole = GetAllData(kBytes) == kBytes;
  ConvertSamples(rawBuffer, I, Q, kStreamPacketSamples);
  return whole;
}

int CUSBInterface::GetPartialData(int* I, int* Q) {
  const int got = GetAllData(kPacketBytes);
  ConvertSamples(rawBuffer, I, Q, kSamplesPerPacket);
  return got == kPacketBytes ? 1 : kShortPacketRead;
}

// Converts packet k of what an earlier read left in rawBuffer and reads nothing itself, so it has
// to run before the next read overwrites the buffer.
int CUSBInterface::ProcPartialData(int* I, int* Q, int k) {
  ConvertSamples(rawBuffer + kPacketBytes * k, I, Q, kSamplesPerPacket);
  return 1;
}

// Fills only whole packets; samples of count beyond the last whole one are not written.
void CUSBInterface::FillHeapData(int* I, int* Q, int count) {
  commandBuffer[0] = 'T';
  SendSLIP(1);
  findHeader();
  for (int k = 0; k < count / kStreamPacketSamples; ++k) {
    GetStreamingPacket(I + kStreamPacketSamples * k, Q + kStreamPacketSamples * k);
  }
  commandBuffer[0] = '3';
  SendSLIP(1);
  // Data sent before the stop took effect is given time to arrive and then dropped, or it would
  // lead the next capture.
  Sleep(10u);
  PurgeBuffers();
}

void CUSBInterface::SetAtten(double dB) {
  // Rounds to the nearest 5 dB step: 12 dB gives code 2 (10 dB) and 13 dB gives code 3 (15 dB).
  const double code = std::floor(dB * 0.2 + 0.5);
  if (code == lastAttenCode) return;
  commandBuffer[0] = 'A';
  commandBuffer[1] = static_cast<unsigned char>(static_cast<int>(code));
  SendSLIP(2);
  lastAttenCode = code;
}

void CUSBInterface::SetDecimation(int n) {
  if (n == decimationSent) return;
  commandBuffer[0] = 'I';
  commandBuffer[1] = 0x0E;
  commandBuffer[2] = static_cast<unsigned char>(n + 15);
  SendSLIP(3);
  decimationSent = n;
}

// The registers are compared one by one, so a change in one of them costs a single command and its
// pause.
void CUSBInterface::SetGainRegisters(int reg6, int reg12) {
  if (reg6 != gainReg6) {
    Send9864Command(0x06, reg6);
    gainReg6 = reg6;
  }
  if (reg12 != gainReg12) {
    Send9864Command(0x0C, reg12);
    gainReg12 = reg12;
  }
}

// Judged from the register values last sent, not read from the device; after ForgetSettings it
// gives 1 until gains are set.
int CUSBInterface::GetSensitivity() const {
  if (gainReg6 == 0x80) return 0;
  return gainReg12 == 0x80 ? 2 : 1;
}

int CUSBInterface::Send9864Command(int reg, int value) {
  commandBuffer[0] = 'I';
  commandBuffer[1] = static_cast<unsigned char>(reg);
  commandBuffer[2] = static_cast<unsigned char>(value);
  SendSLIP(3);
  return 0;
}

// The steps must keep this order, each followed by its pause. The five pauses of 150 make this a
// slow call.
void CUSBInterface::ReCal9864() {
  static constexpr unsigned char kSteps[][2] = {{0x00, 0x75}, {0x38, 0x03}, {0x00, 0x74}, {0x00, 0x70}, {0x38, 0x00}};
  for (const auto& step : kSteps) {
    Send9864Command(step[0], step[1]);
    Sleep(150u);
  }
}

void CUSBInterface::SelectIFFreq(int ifIndex) {
  commandBuffer[0] = 'F';
  commandBuffer[1] = static_cast<unsigned char>(ifIndex);
  SendSLIP(2);
  ifSelect = ifIndex;
}

void CUSBInterface::SetBand(int band) {
  commandBuffer[0] = 'D';
  commandBuffer[1] = band != 0 ? 4 : 3;
  SendSLIP(2);
}

void CUSBInterface::PreampOnOff(int on) {
  if (on == preampState) return;
  commandBuffer[0] = 'M';
  commandBuffer[1] = static_cast<unsigned char>(on);
  SendSLIP(2);
  preampState = on;
}

// Clock codes start at 8 because GetExtRef uses 1 and 2 of the same 'C' command.
void CUSBInterface::SwitchClockTo(int clock) {
  if (clock == clockSelect) return;
  commandBuffer[0] = 'C';
  commandBuffer[1] = static_cast<unsigned char>(clock + 8);
  SendSLIP(2);
  // The IF digitizer needs its new clock settled before it recalibrates.
  Sleep(250u);
  ReCal9864();
  clockSelect = clock;
}

// Returns the reference state to use from now on. A new nonzero answer has to be confirmed by a
// second query before the switch is made, so one stray reply changes nothing.
int CUSBInterface::GetExtRef(int current) {
  auto ask = [this] {
    commandBuffer[0] = 'C';
    commandBuffer[1] = 2;
    SendSLIP(2);
    // Cleared first, so that a missing reply counts as 0 and not as an old sample byte.
    rawBuffer[0] = 0;
    GetSerialData(rawBuffer, 1);
    return rawBuffer[0];
  };
  const unsigned char first = ask();
  if (first == 0) return 0;
  if (first == current) return current;
  if (ask() == 0) return current;
  commandBuffer[0] = 'C';
  commandBuffer[1] = 1;
  SendSLIP(2);
  Sleep(250u);
  extRefInUse = 1;
  return 1;
}

// The reply is in sixteenths of a degree: 01 90 is 400, or 25.0, and 1E 70 is 7792 - 8192 = -400,
// or -25.0. When the reply is short the previous temperature is returned.
float CUSBInterface::ReadTemp() {
  commandBuffer[0] = 'K';
  commandBuffer[1] = 0x00;
  SendSLIP(2);
  unsigned char reply[2] = {};
  if (GetSerialData(reply, 2) != 2) return lastTemperature_;
  int raw = (reply[0] & 0x1F) * 256 + reply[1];
  if (raw >= 4096) raw -= 8192;  // 13-bit two's complement
  lastTemperature_ = static_cast<float>(raw) / 16.0f;
  return lastTemperature_;
}

// The word goes out high byte first and, with its letter, fills the five bytes SendSLIP can take.
void CUSBInterface::SendRegisterWord(uint32_t word) {
  commandBuffer[0] = 'L';
  for (int i = 0; i < 4; ++i) commandBuffer[1 + i] = static_cast<unsigned char>(word >> (24 - 8 * i));
  SendSLIP(5);
}

// R0 goes last because the synthesizer takes over a new modulus only when R0 is written.
void CUSBInterface::SendLO(int INT, int FRAC, int MOD, int synthDivider, int externalDivider) {
  SendRegisterWord(R4(synthDivider));
  commandBuffer[0] = 'D';
  commandBuffer[1] = static_cast<unsigned char>(externalDivider);
  SendSLIP(2);
  extDivider = externalDivider;
  SendRegisterWord(R1(MOD));
  SendRegisterWord(R0(INT, FRAC));
}

void CUSBInterface::SetLOHB(int INT, int FRAC, int MOD, int divider) {
  if (hbInt == INT && hbFrac == FRAC && hbMod == MOD && hbDivider == divider) return;
  // External divider 4 lies outside the 0 to 3 that SetLOLB uses, so the next SetLOLB sees a
  // different extDivider and programs again.
  SendLO(INT, FRAC, MOD, divider, 4);
  hbDivider = divider;
  hbMod = MOD;
  hbFrac = FRAC;
  hbInt = INT;
}

void CUSBInterface::SetLOLB(int INT, int FRAC, int MOD, int doublings) {
  // Up to three of the doublings are undone by the external divider, the
  // rest by the synthesizer's own output divider.
  int s = 1;
  int e = 0;
  // s + e ends at doublings - 3: 8 doublings give e = 3 and s = 2, while 4 or fewer leave e = 0
  // and s = 1.
  while (s + e < doublings - 3) {
    if (e < 3) {
      ++e;
    } else {
      ++s;
    }
  }
  if (lbInt == INT && lbFrac == FRAC && lbMod == MOD && lbDivider == s && extDivider == e) return;
  SendLO(INT, FRAC, MOD, s, e);
  lbDivider = s;
  lbMod = MOD;
  lbFrac = FRAC;
  lbInt = INT;
}

// Doubles freq into the synthesizer's range from 2.2 GHz up, then splits it into 10 MHz steps and
// hundredths of them. 433.92 MHz takes 3 doublings to 3471.36 MHz, so INT is 347 and FRAC 13;
// rounding down makes the real LO 3471.3 / 8 = 433.9125 MHz.
void CUSBInterface::QuickSetLO(double freq, int forceHigh) {
  double x = freq;
  int doublings = 0;
  // The limit of 64 ends the loop for a zero or negative frequency, which doubling never brings up
  // to 2.2 GHz.
  while (x < 2.2e9 && doublings < 64) {
    x *= 2.0;
    ++doublings;
  }
  const int INT = static_cast<int>(std::floor(x / 1e7));
  const int FRAC = static_cast<int>(std::floor((x - INT * 1e7) / 1e5));
  if (freq > 149.9e6 || forceHigh == 1) {
    SetLOHB(INT, FRAC, 100, doublings);
  } else {
    SetLOLB(INT, FRAC, 100, doublings);
  }
}

void CUSBInterface::SetADF4350Freq(double freqMHz) {
  if (freqMHz == lastSynthFreq) return;
  const int INT = static_cast<int>(std::floor(freqMHz / 10.0));
  const int FRAC = static_cast<int>(std::floor((freqMHz - 10.0 * INT) * 10.0));
  SendRegisterWord(R0(INT, FRAC));
  lastSynthFreq = freqMHz;
}

// Both values go as 16 bits with the low byte first, the reverse of SendRegisterWord.
int CUSBInterface::VT_TGSetup(int a, int b) {
  commandBuffer[0] = 'O';
  commandBuffer[1] = a == 0 ? 0 : 2;
  SendSLIP(2);
  Sleep(25u);
  commandBuffer[0] = 'G';
  commandBuffer[1] = static_cast<unsigned char>(a);
  commandBuffer[2] = static_cast<unsigned char>(a >> 8);
  commandBuffer[3] = static_cast<unsigned char>(b);
  commandBuffer[4] = static_cast<unsigned char>(b >> 8);
  SendSLIP(5);
  return 0;
}

bool CUSBInterface::ReadEepromWord(int address, unsigned char* dst) {
  commandBuffer[0] = 'E';
  commandBuffer[1] = 0xFF;
  commandBuffer[2] = 0x01;
  commandBuffer[3] = static_cast<unsigned char>(address);
  commandBuffer[4] = static_cast<unsigned char>(address >> 8);
  SendSLIP(5);
  return GetSerialData(dst, 4) == 4;
}

// image must hold 4096 bytes. Two passes of 1024 words are compared, and a word that differs is
// read a third time. Every read carries SendSLIP's pause, so the call is slow.
void CUSBInterface::ReadCalTable(unsigned char* image) {
  constexpr int kBytes = 4096;
  // The two passes start from different fills, so a word that did not come
  // in either pass shows as a difference.
  unsigned char first[kBytes];
  std::memset(first, 0x7F, sizeof first);
  std::memset(image, 0x80, kBytes);
  for (int address = 0; address < kBytes; address += 4) ReadEepromWord(address, first + address);
  for (int address = 0; address < kBytes; address += 4) ReadEepromWord(address, image + address);
  for (int address = 0; address < kBytes; address += 4) {
    if (std::memcmp(first + address, image + address, 4) == 0) continue;
    Sleep(10u);
    ReadEepromWord(address, image + address);
  }
}

// Needed when the device may no longer hold what was last sent: -1 marks a setting as unknown, so
// the next setter call is sent and not skipped as a repeat.
void CUSBInterface::ForgetSettings() {
  writeFailed = false;
  decimationSent = 17;
  hbDivider = hbMod = hbFrac = lbDivider = lbMod = lbFrac = extDivider = hbInt = lbInt = -1;
  gainReg6 = gainReg12 = preampState = clockSelect = -1;
  lastSynthFreq = -1.0;
  lastAttenCode = -1.0;
}

}  // namespace panel
