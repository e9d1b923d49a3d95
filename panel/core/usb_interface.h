#pragma once

// The panel's link to its one analyzer: an FT2232 bridge (0403:6010) reached
// through libftdi. Interface A carries the sample stream, interface B the
// SLIP-framed one-letter commands and their short replies.
//
// Hardware settings already sent are remembered and not sent again (every
// command costs its write plus a 5 ms pause); a remembered value of -1 is
// unknown, so the next setter always sends. A write that fails sets
// writeFailed, which stays set until ForgetSettings: from then on nothing
// remembered is known to be in the unit (one unplugged and back has lost
// every setting), and the controller sets it up afresh before it measures.
//
// Threading: none inside. The link is used by one thread at a time (the main
// thread at start-up, then one sweep thread after another): commandBuffer
// and rawBuffer are shared by every operation.

#include <cstdint>

struct ftdi_context;
struct ftdi_device_list;

namespace panel {

constexpr int kRawBufferBytes = 525000;
constexpr int kSamplesPerPacket = 512;
constexpr int kPacketBytes = kSamplesPerPacket * 4;
constexpr int kStreamPacketSamples = 4096;
// Status of a packet read that came back short.
constexpr int kShortPacketRead = 105;
// Status of a capture whose samples did not all arrive.
constexpr int kCaptureFailed = 5;
// Status of an open that found or opened no analyzer (also the program's exit code).
constexpr int kOpenFailed = -5;

// Reads n bytes into dst, retrying up to 100 times 100 us apart; returns the
// count read, short when the bytes did not come or the channel failed.
int safe_read_data(ftdi_context* context, unsigned char* dst, int n);

class CUSBInterface {
 public:
  CUSBInterface();
  ~CUSBInterface();
  CUSBInterface(const CUSBInterface&) = delete;
  CUSBInterface& operator=(const CUSBInterface&) = delete;

  // Opens the first analyzer's two interfaces and sets the command channel
  // up, then sends the synthesizer's R2 word and recalibrates the IF
  // digitizer. Returns isOpen; on failure openError holds kOpenFailed and
  // nothing is left open.
  int InitUSB();

  // Frames bytes 0 .. length-1 of commandBuffer and writes them to context
  // (commandContext when null); pauses 5 ms (10 ms on the external
  // reference) unless noSleep.
  void SendSLIP(int length, ftdi_context* context = nullptr, bool noSleep = false);
  void SendSLIPNoSleep(int length) { SendSLIP(length, commandContext, true); }

  int GetSerialData(unsigned char* dst, int n) { return safe_read_data(commandContext, dst, n); }
  // n data-channel bytes into rawBuffer (at most kRawBufferBytes); returns the count.
  int GetAllData(int n);
  void PurgeBuffers();
  int GetClearLeftoverData();

  // The 4-byte stream header into rawBuffer; not compared. Returns 1.
  int findHeader();
  // One 'S' capture of count samples (a multiple of 512; above 65535 the
  // arrays must hold count rounded up to 4096). 0, or kCaptureFailed when
  // the samples did not all arrive.
  int GetSomeData(int* I, int* Q, int count);
  // 4096 samples of a running stream; false when they did not all arrive.
  bool GetStreamingPacket(int* I, int* Q);
  // One 512-sample packet: 1, or kShortPacketRead.
  int GetPartialData(int* I, int* Q);
  // Packet k of rawBuffer (after GetAllData) into 512 samples; returns 1.
  int ProcPartialData(int* I, int* Q, int k);
  // Streamed capture of count / 4096 whole packets.
  void FillHeapData(int* I, int* Q, int count);

  void SetAtten(double dB);
  void SetDecimation(int n);
  void SelectIFFreq(int ifIndex);
  void SetBand(int band);
  void PreampOnOff(int on);
  void SetLowSensitivity() { SetGainRegisters(0x80, 0x00); }
  void SetMidSensitivity() { SetGainRegisters(0x00, 0x00); }
  void SetHighSensitivity() { SetGainRegisters(0x00, 0x80); }
  // 0 low, 1 mid, 2 high: the gain the IF digitizer was last given.
  int GetSensitivity() const;
  int Send9864Command(int reg, int value);
  void ReCal9864();
  void SwitchClockTo(int clock);
  // Switches to the external reference once the unit reports it twice; 0 or
  // current when it does not, 1 after switching.
  int GetExtRef(int current);
  // Degrees C; the value of the last good reply when the unit did not answer.
  float ReadTemp();
  void SetLOLB(int INT, int FRAC, int MOD, int doublings);
  void SetLOHB(int INT, int FRAC, int MOD, int divider);
  void QuickSetLO(double freq, int forceHigh);
  void SetADF4350Freq(double freqMHz);
  void LowNoiseMode() { SendRegisterWord(kR2LowNoise); }
  void LowSpurMode() { SendRegisterWord(kR2LowSpur); }
  int VT_TGSetup(int a, int b);

  // The 4096-byte calibration EEPROM into image, read twice; words that
  // differ between the passes are read once more.
  void ReadCalTable(unsigned char* image);

  // Every remembered value back to unknown, and writeFailed cleared.
  void ForgetSettings();

  int32_t serialNumber = 0;
  int32_t openError = 0;
  unsigned char rawBuffer[kRawBufferBytes];
  ftdi_context* commandContext = nullptr;
  ftdi_context* dataContext = nullptr;
  bool isOpen = false;
  unsigned char commandBuffer[12] = {};
  bool writeFailed = false;
  int32_t ifSelect = 2;
  int32_t extRefInUse = 0;
  int32_t decimationSent = 17;
  int32_t hbDivider = -1, hbMod = -1, hbFrac = -1;
  int32_t lbDivider = -1, lbMod = -1, lbFrac = -1;
  int32_t extDivider = -1;
  int32_t hbInt = -1, lbInt = -1;
  int32_t gainReg6 = -1, gainReg12 = -1;
  double lastSynthFreq = -1.0;
  double lastAttenCode = -1.0;
  int32_t preampState = -1;
  int32_t clockSelect = -1;

 private:
  static constexpr uint32_t kR2LowNoise = 0x00004C42;
  static constexpr uint32_t kR2LowSpur = 0x60004C42;

  void SetGainRegisters(int reg6, int reg12);
  void SendRegisterWord(uint32_t word);
  // One EEPROM word at a byte address into dst; false when it did not come.
  bool ReadEepromWord(int address, unsigned char* dst);
  void SendLO(int INT, int FRAC, int MOD, int synthDivider, int externalDivider);
  void Close();
  // Samples from bytes of the stream format (little-endian int16 I, Q).
  static void ConvertSamples(const unsigned char* bytes, int* I, int* Q, int count);

  float lastTemperature_ = 0.0f;
};

}  // namespace panel
