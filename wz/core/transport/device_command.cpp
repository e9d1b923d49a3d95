/*
 * Packs and unpacks the fields of a 1024-byte command packet and classifies finished packets. The
 * accessors share one byte array and check bounds before touching it; sweep entries are built from
 * those same accessors. The predicates and the pair count decode the packet afresh at each call,
 * so they follow whatever was last set, and the interface thread picks its data path from them.
 */
#include "wz/core/transport/device_command.h"

#include <algorithm>
#include <cstdint>

#include "platform/assert/always_assert.h"
#include "instrument/base/little_endian.h"

namespace wz {
namespace {

constexpr const char* kDeviceCommandSource = "wz_device_command";

// Byte 1 of every packet.
constexpr uint8_t kPacketMarker = 4;

constexpr int kBlocksPerStepInEntry = 10;
constexpr int kStepCountInEntry = 12;

void CheckField(int offset, int width) {
  ALWAYS_ASSERT(kDeviceCommandSource, offset >= 0 && offset + width <= DeviceCommand::kBytes);
}

// The last index, 31, gives 16 + 31 * 16 = 512, so that entry ends at 528, just where the
// rough-gain bytes begin.
int EntryOffset(int index) {
  ALWAYS_ASSERT(kDeviceCommandSource, index >= 0 && index < DeviceCommand::kMaxEntries);
  return kEntriesOffset + index * DeviceCommand::kEntryBytes;
}

}  // namespace

void DeviceCommand::Clear() {
  bytes_.fill(0);
  bytes_[1] = kPacketMarker;
}

uint8_t DeviceCommand::U8(int offset) const {
  CheckField(offset, 1);
  return bytes_[offset];
}

void DeviceCommand::SetU8(int offset, uint8_t value) {
  CheckField(offset, 1);
  bytes_[offset] = value;
}

uint16_t DeviceCommand::U16(int offset) const {
  CheckField(offset, 2);
  return instrument::LoadLE16(&bytes_[offset]);
}

void DeviceCommand::SetU16(int offset, uint16_t value) {
  CheckField(offset, 2);
  instrument::StoreLE16(&bytes_[offset], value);
}

uint32_t DeviceCommand::U32(int offset) const {
  CheckField(offset, 4);
  return instrument::LoadLE32(&bytes_[offset]);
}

void DeviceCommand::SetU32(int offset, uint32_t value) {
  CheckField(offset, 4);
  instrument::StoreLE32(&bytes_[offset], value);
}

SweepEntry DeviceCommand::Entry(int index) const {
  const int at = EntryOffset(index);
  return {U32(at), U16(at + 4), U16(at + 6), U16(at + 8), U16(at + kBlocksPerStepInEntry),
          U16(at + kStepCountInEntry)};
}

void DeviceCommand::SetEntry(int index, const SweepEntry& entry) {
  const int at = EntryOffset(index);
  SetU32(at, entry.frontEnd);
  SetU16(at + 4, entry.loWord);
  SetU16(at + 6, entry.ifWord);
  SetU16(at + 8, entry.stepWord);
  SetU16(at + kBlocksPerStepInEntry, entry.blocksPerStep);
  SetU16(at + kStepCountInEntry, entry.stepCount);
  // Clears the entry's two bytes that no field covers, so a reused packet keeps nothing stale
  // there.
  SetU16(at + 14, 0);
}

// Sums in 64 bits, since blocks x steps x points can exceed 32 bits, and clamps only the result.
// With 16 blocks per step, 10 steps, 2 points per step and 3 skipped, a tracking sweep gives 16 *
// (20 - 3) = 272 blocks, or 17 pairs. A remainder short of 16 blocks is dropped.
int DeviceCommand::SweepPairCount() const {
  const int entries = std::min<int>(EntryCount(), kMaxEntries);
  const bool tracking = Opcode() == kOpConfigure && U16(kModeOffset) == kModeTrackingSweep;
  const int64_t pointsPerStep = tracking ? U16(kTgPointsPerStepOffset) : 1;
  int64_t blocks = 0;
  for (int i = 0; i < entries; ++i) {
    const int at = EntryOffset(i);
    const int64_t blocksPerStep = U16(at + kBlocksPerStepInEntry);
    int64_t points = pointsPerStep * U16(at + kStepCountInEntry);
    // The skipped points of the first step are never captured.
    if (tracking && i == 0) points = std::max<int64_t>(points - U16(kTgSkipOffset), 0);
    blocks += blocksPerStep * points;
  }
  return static_cast<int>(std::min<int64_t>(blocks / kBlocksPerPair, INT32_MAX));
}

bool DeviceCommand::ReadsSweepData() const {
  if (Opcode() == kOpSelfCalSweep) return true;
  if (Opcode() != kOpConfigure) return false;
  const uint16_t mode = U16(kModeOffset);
  return mode == kModeSweep || mode == kModeTrackingSweep;
}

// Byte 16 is also the first byte of sweep entry 0, so it is read as stop flags in mode 2 alone;
// mode 3 starts whatever it holds.
bool DeviceCommand::StartsStreaming() const {
  if (Opcode() != kOpConfigure) return false;
  const uint16_t mode = U16(kModeOffset);
  if (mode == kModeStreamContinuous) return true;
  return mode == kModeStream && (bytes_[kStopFlagsOffset] & kStopBits) == 0;
}

// Bit 1 alone does not count here, nor does such a packet start streaming.
bool DeviceCommand::IsStopRequest() const {
  return Opcode() == kOpConfigure && U16(kModeOffset) == kModeStream &&
         (bytes_[kStopFlagsOffset] & kStopRequestBit) != 0;
}

// Rate 3 gives 0xB0000 - 0x30000 = 0x80000. Rate 11 gives 0, the same as a rate out of range.
uint32_t UARTBaudRateToConfigBits(int32_t rate) {
  constexpr int32_t kFastestRate = 11;
  constexpr uint32_t kSlowestCode = 0xB0000;
  if (rate < 0 || rate > kFastestRate) return 0;
  return kSlowestCode - (static_cast<uint32_t>(rate) << 16);
}

}  // namespace wz
