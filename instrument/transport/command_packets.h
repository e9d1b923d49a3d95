#pragma once

// The packet store behind the command encoders of the zr and yq libraries: a
// run of 2048-byte command packets of 32-bit words and, per packet, how many
// 8192-byte data blocks and aux blocks its fetch words make the instrument
// return. The transports send one packet per bulk transfer; their reading
// threads size the transfers that follow a packet from its two counts, so a
// count that disagrees with the packet's words stalls or overruns a stream.
//
// Each encoder supplies its own fill word (the word every place of a fresh
// packet holds) and the number of words at the end of each packet that its
// instruments never execute and the encoder must never write.
//
// Words are stored in host order; the instruments read little-endian words,
// which is what the byte views below hand to the transports.
//
// Not thread-safe: one thread builds a list; readers only read it afterwards.

#include <bit>
#include <cstdint>
#include <span>
#include <vector>

namespace instrument {

static_assert(std::endian::native == std::endian::little,
              "command packets are handed to the transports as little-endian bytes");

// Bytes of the data block that a packet's fetch words count: every data or aux
// block the instruments return is one, and every data transfer asks for a
// whole number of them. The families' models take their block from it.
inline constexpr int kDataBlockBytes = 8192;

class CommandPackets {
 public:
  static constexpr int kPacketWords = 512;
  static constexpr int kPacketBytes = kPacketWords * 4;

  // No packet yet; OpenPacket starts the first.
  CommandPackets(uint32_t fillWord, int reservedTailWords);

  // Appends a packet filled with the fill word and makes it the one written
  // to; its counts start at 0. Opens another even when the current one is
  // still empty.
  void OpenPacket();

  // Drops every packet.
  void RemoveAll();

  // Removes the last packet when nothing was written into it; true when it did.
  bool RemoveLastPacketIfEmpty();

  // Free words of the current packet that an encoder may still write, the
  // reserved tail excluded; 0 without a packet.
  int WritableWordsLeft() const;

  // Words from the write position to the end of the current packet, the
  // reserved tail included; 0 without a packet.
  int WordsToPacketEnd() const;

  // True when the write position is at the start of a packet (or there is none).
  bool CurrentPacketEmpty() const;

  // Copies n words to the write position and advances it. The words must fit
  // the current packet's writable room: an encoder that overruns it would
  // corrupt the next packet or the reserved words, so that is an assertion.
  void Write(const uint32_t* words, int n);

  // Writes the fill word from the write position to the end of the buffer;
  // the write position does not move.
  void FillRest();

  // Raise the counts of the current packet (the one holding the write position).
  void AddDataBlocks(uint32_t n);
  void AddAuxBlocks(uint32_t n);

  int PacketCount() const { return static_cast<int>(dataBlocks_.size()); }
  // Write position, in words from the start of the buffer.
  int WritePosition() const { return writeWord_; }

  const uint32_t* PacketWords(int packet) const;
  const uint8_t* PacketBytes(int packet) const;
  std::span<const uint8_t> Bytes() const;
  std::span<const uint32_t> Words() const { return words_; }

  uint32_t DataBlocks(int packet) const;
  uint32_t AuxBlocks(int packet) const;
  uint32_t TotalDataBlocks() const;
  uint32_t TotalAuxBlocks() const;
  // Data plus aux blocks of the last packet; 0 without a packet.
  uint32_t CurrentPacketBlocks() const;

 private:
  uint32_t fillWord_;
  int reservedTailWords_;
  std::vector<uint32_t> words_;  // PacketCount() * kPacketWords
  int writeWord_ = 0;            // inside the last packet
  std::vector<uint32_t> dataBlocks_;
  std::vector<uint32_t> auxBlocks_;
};

}  // namespace instrument
