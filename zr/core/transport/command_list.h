#pragma once

// CommandList: the instructions the zr library sends an instrument, as a run of
// 2048-byte command packets of little-endian 32-bit words.
//
// Word format: bits 31-24 opcode, bits 23-16 sub-argument (count, mode,
// segment or FX3 sub-command), bits 15-0 argument (address, clock count, page
// or tuning word). Every word that no operation wrote holds the NOP word
// 0x00000001; the last four words of each packet are never written (the
// instrument does not execute them).
//
// Placement: every operation appends its words as one or more blocks. A block
// that does not fit the writable room of the current packet goes whole into a
// new packet, so the words of one register write always arrive together. A
// block is at most 2032 bytes (508 words): anything larger cannot be placed
// without splitting it and is refused by an assertion.
//
// Counts: each 0x23 (streaming I/Q) and 0x25 (THz sweep) fetch word adds one
// 8192-byte data block to its packet's count, each 0x24 word one aux block.
// The other fetch words leave the counts alone; their engines size their own
// transfers.
//
// A list is built on one thread and only read once handed to a transport or an
// engine; it has no lock.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "instrument/transport/command_packets.h"
#include "zr/core/zr_api.h"

struct Cplx32f;

namespace zr {

class ZR80ConfigLO;
class ZR80ConfigRF;
class ZR90Config;
struct ZR80LOTLConfig;
struct LORFSetup;

// Input of AddSetGPIOSwitching: a cyclic GPIO pattern for I/Q streaming.
struct GPIOSwitchState {
  bool enabled = false;
  uint8_t gpio[64] = {};
  uint32_t counts[64] = {};  // dwell of each entry in the unit's counting steps, 1..0x3FFFFE
  int32_t count = 0;         // entries in use, 1..64
};

// Input of AddConfigureRealTime: the values of registers 0x030..0x034.
struct RTConfigMemoryMap {
  uint32_t reg30;
  uint32_t reg31;
  uint32_t reg32;
  uint32_t reg33;
  uint32_t reg34;
};

class CommandList {
 public:
  static constexpr int kPacketBytes = instrument::CommandPackets::kPacketBytes;
  static constexpr uint32_t kNopWord = 0x00000001;
  // Largest block one operation may place: the packet without its reserved tail.
  static constexpr int kMaxBlockWords = instrument::CommandPackets::kPacketWords - 4;

  // One packet of NOP words, counts 0.
  CommandList();

  // ------------------------------------------------------------ bookkeeping

  // Back to one packet of NOP words with counts 0; the list can be rebuilt.
  void Clear();
  // Starts a new packet even when the current one is empty.
  void PushBackNewCommand();
  void GotoNextCommandPacket() { PushBackNewCommand(); }
  // NOP words from the write position to the end; the position stays.
  void PadWithNop();
  // Drops the last packet when nothing was written into it.
  void PruneLastCommand();

  int GetCommandCount() const { return packets_.PacketCount(); }
  const uint8_t* GetCommandPtr(int i) const { return packets_.PacketBytes(i); }
  const uint8_t* BufferPtr() const { return packets_.Bytes().data(); }
  std::span<const uint8_t> Vector() const { return packets_.Bytes(); }
  // Byte offset of the next word.
  int WriteOffset() const { return packets_.WritePosition() * 4; }

  uint32_t GetXferCount(int i) const { return packets_.DataBlocks(i); }
  uint32_t GetAuxPacketCount(int i) const { return packets_.AuxBlocks(i); }
  uint32_t GetTotalXferCount() const { return packets_.TotalDataBlocks(); }
  uint32_t GetTotalAuxCount() const { return packets_.TotalAuxBlocks(); }
  // Data plus aux blocks of the last packet (0 when there is none).
  uint32_t GetCurrent8kXferCount() const { return packets_.CurrentPacketBlocks(); }
  // Words from the write position to the end of the packet, reserved ones included.
  int WordsRemainingInCurrentCommand() const { return packets_.WordsToPacketEnd(); }

  // One block of n words (n <= kMaxBlockWords).
  void AddRawWords(const uint32_t* words, int n);
  // One block of n bytes, a whole number of words.
  void PushMemory(const void* bytes, int n);

  // Text listing of every word of every packet, NOP fill included; verbose
  // adds one line per register value. Writes nothing when path cannot be opened.
  void DumpCommandsToFile(const std::string& path, bool verbose) const;

  // ------------------------------------------------------ registers and GPIO

  void AddWait(uint16_t clocks);
  // n words 0x21000000, each a block of its own.
  void AddPad(int n);
  void AddConfigMemoryWriteWord(uint16_t address, uint32_t value);
  // n (at most 255) values from register `address` on.
  void AddConfigMemoryWrite(uint8_t n, uint16_t address, const uint32_t* values);
  void AddSetGPIOState(uint32_t word);
  void AddWriteSPIData(uint32_t word);
  void AddSetGPIOSwitching(const GPIOSwitchState& state);
  void AddDisableGPIOSwitching();
  // Fan switch-on temperature in degC.
  void AddSetFanThreshold(int celsius, bool enable);
  // dac: timebase DAC value sent to the unit.
  void AddSetReferences(ZrBool refOut, ZrReference reference, ZrBool gpsUpdate, uint16_t dac);
  void AddConfigureSegIQTriggers(ZrTriggerEdge video, ZrTriggerEdge external);
  void AddConfigureExternalTriggerEdge(ZrTriggerEdge edge);
  // Linear power level (not dB) of the capture memory's video trigger.
  void AddConfigureDDRVideoTriggerLevel(float level);
  void AddThzSweepConfigure(int segments);
  void AddConfigureRealTime(const RTConfigMemoryMap& map);
  void AddDisableRealTime();

  // ------------------------------------------------------ filters and windows

  // 63 complex taps: real parts for one channel, imaginary parts for the other,
  // in units of full scale (1.0 = 131071). `band` and `path` are the FIR mode
  // inputs ConfigureLORF returns (band; IF path on a ZR80, sub-band on a ZR90).
  // A tap that does not fit its field (18 bits for taps 30..32, 16 bits for the
  // others), or is not a number, makes the whole set fall back to the
  // pass-through taps.
  void AddFIRCoeffs(int band, int path, const Cplx32f* taps, bool isZR90);
  // n window values in blocks of 64 from register 0x2000; a remainder is not sent.
  void AddFFTWindow(const int* window, int n);
  // Mask values in blocks of 32 from register 0x8000; a remainder is not sent.
  void AddFFTMask(const std::vector<short>& mask);
  // Decimation filter bank 1..4; taps are normalised to unit DC gain, and only
  // the first half (up to the centre tap) is sent. The caller supplies at least
  // the bank's tap count: 189 (bank 1), 79 (bank 2) or 159.
  void WriteIQFilter(int bank, const std::vector<double>& taps);
  void WriteIQFilter(int bank, const double* taps, int n);

  // ----------------------------------------------------- acquisition words

  void AddInitiateStreamingIQ(uint8_t decimationCode, uint16_t nco, bool flag);
  void AddInitiateStreamingIQHiRes(uint8_t decimationCode, uint64_t tuningWord, bool flag);
  void AddStopStreamingIQ();
  void AddFetchStreamingIQ();
  void AddFetchStreamingIQ(int n);
  void AddFetchAux();
  void AddFetchAux(int n);
  void AddTHzSweepXfer(uint8_t segment);
  void AddThzSweepInitFFT();
  void AddInitiateRealTimeSweep(int unused);
  void AddInitiateRealTimeFrameSegment(int segment);
  void AddFetchRealTimeSweepSegment(int segment);
  void AddFetchRealTimeFrameSegment();
  // timeout in s, in 4.2 ms units of at most 240.
  void AddInitiateFullBandIQ(ZrTriggerType type, double timeout);
  void AddFetchFullBandIQSegment(uint16_t segment);
  // Capture-memory capture: address (24 bits), length in samples, trigger type
  // and count, trigger value word.
  void AddDDRCaptureRequest(uint32_t address, uint32_t length, ZrTriggerType type, uint32_t count,
                            uint32_t value);
  void AddDDRRead(uint32_t address);
  // Store-sensor-data request; only into an empty packet.
  void AddUpdateAuxFromFX3Hack();
  void AddInitiateCustomModule();
  void AddFetchCustomData(uint16_t units);

  // ---------------------------------------------------- network and FX3 words

  void AddFetchUDPDummyData();
  void AddFetchUDPDummyData(int n);
  void AddSetUDPFragmentation(bool on);
  void AddSetEnableFlashReadOverUDP();
  void AddReadFlashOverUDP(uint16_t page);
  void AddStartLoopCommand(uint16_t repeats);
  void AddStopLoopCommand();
  void AddUnloadFx3();
  void AddBootFPGA();
  void AddGetBootVersion();
  void AddReadFlashPage(uint16_t page);
  void AddEraseFlashPage(uint16_t page);
  void AddWaitForErasePage();
  // page: 1024 bytes.
  void AddWriteFlashPage(uint16_t page, const uint8_t* data);

  // ------------------------------------------------------------ power states

  void AddPowerOnCommands();
  void AddStandbyCommands();
  void AddSleepCommands();
  void AddPowerOffCommands() { AddSleepCommands(); }

  // --------------------------------------------- front-end words
  // Defined beside their generators (zr80_frontend, zr90_*): each places the
  // words its generator writes.
  void AddInitLO(ZR80ConfigLO& lo);
  void AddSetLOFreq(ZR80ConfigLO& lo, double mhz, ZR80LOTLConfig config);
  void AddCalLOStep(ZR80ConfigLO& lo, int step);
  void AddConfigRF(ZR80ConfigRF& rf, double a, double b, uint8_t c);
  void AddInitLO(ZR90Config& config, bool loCalMode);
  void AddSetLORF(ZR90Config& config, LORFSetup& setup);
  void AddSetLOCalStep(ZR90Config& config, int step);
  void AddSetGainCalLOStep(ZR90Config& config, int step);
  void AddLOCalReadback(ZR90Config& config);
  void AddSetLOGateBias(ZR90Config& config, float a, float b);
  void AddSetVVA(ZR90Config& config, float value);

 private:
  // Places one block by the placement rule above.
  void PlaceBlock(const uint32_t* words, int n);
  void PlaceWord(uint32_t word) { PlaceBlock(&word, 1); }
  void PlaceRegister(uint16_t address, uint32_t value);
  // One word of its own per call, each followed by a count increase.
  void PlaceRepeated(uint32_t word, int n, bool dataBlock, bool auxBlock);

  instrument::CommandPackets packets_{kNopWord, 4};
};

// Process-wide switches of AddDDRCaptureRequest, used only by the capture
// memory check while no engine runs.
void EnableDDRDebugMode(bool enable, bool increment);

}  // namespace zr
