#pragma once

// CommandList: everything the host tells a YQ70, as a run of command packets of
// 512 little-endian 32-bit words (2048 bytes each, one bulk transfer each),
// and per packet the number of 8192-byte data packets and status (aux)
// packets that its fetch words make the unit send back. The reading side
// sizes its transfers from those two counts, so a count that disagrees with
// the packet's fetch words stalls or overruns the stream.
//
// Word format: opcode in bits 31-24, operand in bits 23-0. A fresh packet holds
// the fill word 0x00000001 in every place; the builders pad with the NOP word
// 0x01000000, which is a different word. The front-end and synthesizer words
// come from YQ70Config and are placed with AddWords.
//
// Every builder writes at the current position of the last packet and must
// fit there: callers start a packet (StartNewCommand) before the first word
// and whenever the words of one step would not fit. A builder that would run
// past the packet's end is a programming error and stops the program.
//
// A list is built by one thread and only read once handed to the device
// interface or an engine, which keep their own copies; it has no lock.

#include <cstdint>

#include "yq/core/yq_api.h"
#include "instrument/transport/command_packets.h"

struct Cplx32f;

namespace yq {

class CommandList {
 public:
  static constexpr int CMD_SIZE_WORDS = instrument::CommandPackets::kPacketWords;
  static constexpr uint32_t kFillWord = 0x00000001;
  static constexpr uint32_t kNopWord = 0x01000000;
  // Taps sent by AddFIRCoeffs: 31, the 32nd pair always zero.
  static constexpr int kFIRTaps = 31;
  static constexpr int kFIRWords = 64;
  static constexpr int kFlashPageBytes = 1024;
  // Most data packets one fetch word may ask for, and most aux packets.
  static constexpr unsigned kMaxFetchIQ = 255;
  static constexpr unsigned kMaxFetchAux = 4;

  // No packet yet.
  CommandList() = default;

  // ------------------------------------------------------------ packets

  // Appends a packet of fill words with counts 0/0 and writes into it from
  // its first word.
  void StartNewCommand();
  // Copies `count` words to the current position. A null `words` with a
  // positive count is a programming error.
  void AddWords(const void* words, int count);
  // Words from the current position to the end of the last packet.
  int WordsLeftInCommand() const { return packets_.WordsToPacketEnd(); }

  int GetCommandCount() const;
  const uint32_t* GetCommand(int i) const;
  const uint8_t* GetCommandBytes(int i) const { return packets_.PacketBytes(i); }
  // Data packets (8192 bytes) and aux packets the fetch words of packet i ask for.
  uint32_t GetXferCount(int i) const;
  uint32_t GetAuxPacketCount(int i) const;
  uint32_t GetTotalXferCount() const { return packets_.TotalDataBlocks(); }
  uint32_t GetTotalAuxCount() const { return packets_.TotalAuxBlocks(); }
  // Data plus aux packets of the last packet; 0 without a packet.
  uint32_t GetCurrent8kXferCount() const { return packets_.CurrentPacketBlocks(); }

  // ------------------------------------------------------------ acquisition

  // n NOP words; nothing for n < 1.
  void AddNop(int n);
  // Wait for `ticks` device clock ticks (low 24 bits).
  void AddWait(int ticks);
  // Starts the I/Q stream with mode n (the plans pass the hardware decimation
  // code), then waits 80 ticks.
  void AddStartIQ(int n);
  void AddStopIQ();
  // Asks for iqPkts (<= 255) data packets followed by auxPkts (<= 4) aux
  // packets, and counts them in the current packet.
  void AddFetchIQ(unsigned iqPkts, unsigned auxPkts);
  void AddFetchAux() { AddFetchIQ(0, kMaxFetchAux); }
  void AddFetchAux(int n) { AddFetchIQ(0, static_cast<unsigned>(n)); }
  // Asks for n data packets that the reader takes as aux packets (counted as
  // aux only).
  void AddFakeAux(int n);

  // ------------------------------------------------------------ front end

  // The 31-tap IF correction filter (64 words): the real parts filter the I
  // samples, the imaginary parts the Q samples, in units of full scale
  // (32767). A part outside -1..+1 is sent as the field's nearest end, a part
  // that is not a number as 0.
  void AddFIRCoeffs(const Cplx32f* taps);

  // ------------------------------------------------------------ reference, GPIO, UART, GPS

  // flag: take the external 10 MHz reference.
  void AddSetReference(bool flag);
  void AddSetTimebaseDAC(uint16_t value);
  void AddSetGPSTimebaseUpdate(bool on);
  void AddSetExtTriggerEdge(YqTriggerEdge edge);
  void AddSetPPSOut();
  void AddSetLogicLowOut();
  void AddSetLogicHighOut();
  // divisor: the unit's 81.92 MHz clock divided by the baud rate, 1..65536.
  void AddConfigureUARTDirect(int divisor);
  void AddUARTWriteDirect(uint8_t byte);
  // Each word carries four message bytes, least significant first, sent as two
  // 16-bit halves; nothing for n < 1.
  void AddWriteToGPS(const uint32_t* words, int n);

  // ------------------------------------------------------------ flash and boot

  void AddReadFlashPage(uint16_t page);
  void AddEraseFlashPage(uint16_t page);
  // 257 words: the page word, then the 1024 bytes of `data` as 256 words.
  void AddWriteFlashPage(uint16_t page, const uint8_t* data);
  // Switches a unit from its boot program to its run program.
  void AddBootToRun();

 private:
  // Stops the program unless n more words fit the current packet.
  void RequireRoom(int n) const;
  void AddWord(uint32_t word);

  instrument::CommandPackets packets_{kFillWord, 0};
};

}  // namespace yq
