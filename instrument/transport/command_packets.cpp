/*
 * Keeps command packets back to back in one word buffer, with two block counts per packet in
 * parallel vectors. Opening a packet extends all three and moves the single write position to the
 * new packet's start, so earlier packets can no longer be written. Writes and count increases then
 * go to the last packet, while the accessors read packets by index.
 */
#include "instrument/transport/command_packets.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "platform/assert/always_assert.h"

namespace instrument {

namespace {
constexpr const char* kSource = "command_packets";
}

CommandPackets::CommandPackets(uint32_t fillWord, int reservedTailWords)
    : fillWord_(fillWord), reservedTailWords_(reservedTailWords) {
  ALWAYS_ASSERT(kSource, reservedTailWords >= 0 && reservedTailWords < kPacketWords);
}

void CommandPackets::OpenPacket() {
  // Taken before the resize, the old size is the new packet's first word: 512 when one packet is
  // stored.
  writeWord_ = static_cast<int>(words_.size());
  words_.resize(words_.size() + kPacketWords, fillWord_);
  dataBlocks_.push_back(0);
  auxBlocks_.push_back(0);
}

void CommandPackets::RemoveAll() {
  words_.clear();
  dataBlocks_.clear();
  auxBlocks_.clear();
  writeWord_ = 0;
}

bool CommandPackets::RemoveLastPacketIfEmpty() {
  // After a removal the write position equals the buffer size, so a second call in a row returns
  // false even if the packet before is empty too.
  if (PacketCount() == 0 || writeWord_ != static_cast<int>(words_.size()) - kPacketWords) {
    return false;
  }
  words_.resize(words_.size() - kPacketWords);
  dataBlocks_.pop_back();
  auxBlocks_.pop_back();
  // The write position is now the end of the buffer, so the next write opens a
  // fresh packet instead of reusing the free room of the one before.
  return true;
}

int CommandPackets::WordsToPacketEnd() const {
  return static_cast<int>(words_.size()) - writeWord_;
}

int CommandPackets::WritableWordsLeft() const {
  if (PacketCount() == 0) return 0;
  // With a reserved tail of 8 and 500 words written, 512 - 500 - 8 leaves 4. Right after a removal
  // the difference would be -8, hence the clamp.
  return std::max(0, WordsToPacketEnd() - reservedTailWords_);
}

bool CommandPackets::CurrentPacketEmpty() const { return writeWord_ % kPacketWords == 0; }

void CommandPackets::Write(const uint32_t* words, int n) {
  ALWAYS_ASSERT(kSource, n >= 0 && n <= WritableWordsLeft());
  // Without a packet, 0 is the only count that gets this far; words may then be null.
  if (n == 0) return;
  ALWAYS_ASSERT(kSource, words != nullptr);
  std::memcpy(words_.data() + writeWord_, words, static_cast<size_t>(n) * 4);
  writeWord_ += n;
}

void CommandPackets::FillRest() {
  std::fill(words_.begin() + writeWord_, words_.end(), fillWord_);
}

void CommandPackets::AddDataBlocks(uint32_t n) {
  ALWAYS_ASSERT(kSource, PacketCount() > 0);
  dataBlocks_.back() += n;
}

void CommandPackets::AddAuxBlocks(uint32_t n) {
  ALWAYS_ASSERT(kSource, PacketCount() > 0);
  auxBlocks_.back() += n;
}

const uint32_t* CommandPackets::PacketWords(int packet) const {
  ALWAYS_ASSERT(kSource, packet >= 0 && packet < PacketCount());
  // The pointer goes stale once OpenPacket makes the vector reallocate.
  return words_.data() + static_cast<size_t>(packet) * kPacketWords;
}

const uint8_t* CommandPackets::PacketBytes(int packet) const {
  return reinterpret_cast<const uint8_t*>(PacketWords(packet));
}

std::span<const uint8_t> CommandPackets::Bytes() const {
  return {reinterpret_cast<const uint8_t*>(words_.data()), words_.size() * 4};
}

uint32_t CommandPackets::DataBlocks(int packet) const {
  ALWAYS_ASSERT(kSource, packet >= 0 && packet < PacketCount());
  return dataBlocks_[static_cast<size_t>(packet)];
}

uint32_t CommandPackets::AuxBlocks(int packet) const {
  ALWAYS_ASSERT(kSource, packet >= 0 && packet < PacketCount());
  return auxBlocks_[static_cast<size_t>(packet)];
}

uint32_t CommandPackets::TotalDataBlocks() const {
  // The 0u start value keeps the sum unsigned, so it wraps on overflow.
  return std::accumulate(dataBlocks_.begin(), dataBlocks_.end(), 0u);
}

uint32_t CommandPackets::TotalAuxBlocks() const {
  return std::accumulate(auxBlocks_.begin(), auxBlocks_.end(), 0u);
}

uint32_t CommandPackets::CurrentPacketBlocks() const {
  if (PacketCount() == 0) return 0;
  return dataBlocks_.back() + auxBlocks_.back();
}

}  // namespace instrument
