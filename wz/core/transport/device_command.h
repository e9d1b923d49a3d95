#pragma once

// The 1024-byte command packet of a WZ50: everything the host tells the unit
// travels in one, written to bulk endpoint 0x01. Byte 0 is the opcode; all
// multi-byte fields are little-endian. A fresh or cleared packet is zero but
// for byte 1, which the unit expects to read 4.
//
// Opcodes and their fields (byte offsets):
//   0  configure, start or stop: 4 u16 mode (1 sweep, 2 or 3 streaming,
//      6 tracking-generator sweep); 6 u16 entry count; tracking-generator
//      sweep: 8 u16 points skipped in the first LO step, 10 u16 points per
//      LO step; 12 u32 temperature tuning word (WZ50D); 16 sweep
//      entries of 16 bytes; 528 per-step rough-gain bytes; 784 up to 8 u32
//      UART words. Mode 2 with bit 0 of byte 16 set stops streaming.
//   5  IF self-calibration sweep (WZ50A): one sweep entry.
//   17 read one 64 KiB flash page: 4 u16 page (at most 48).
//   18 write one 256-byte flash page: 4 u16 page, 6 u16 write guard,
//      16..271 the data.
//   19 erase the flash: 4 u32 erase guard.
//   20 preset (the unit restarts): 4 u16 = 2.
//   21 port I/O and UART configuration: 16 u32 port word; 784 u32 UART
//      streaming words (WZ50D).
//   22 power state (WZ50D): byte 4, 0 on, 1 standby.

#include <array>
#include <cstdint>

namespace wz {

// Opcodes (byte 0).
inline constexpr uint8_t kOpConfigure = 0;
inline constexpr uint8_t kOpSelfCalSweep = 5;
inline constexpr uint8_t kOpReadFlashPage = 17;
inline constexpr uint8_t kOpWriteFlashPage = 18;
inline constexpr uint8_t kOpEraseFlash = 19;
inline constexpr uint8_t kOpPreset = 20;
inline constexpr uint8_t kOpPortConfig = 21;
inline constexpr uint8_t kOpPowerState = 22;

// Mode words of a configure packet (offset 4).
inline constexpr uint16_t kModeSweep = 1;
inline constexpr uint16_t kModeStream = 2;
inline constexpr uint16_t kModeStreamContinuous = 3;
// The analyzer holds each LO step while the tracking generator steps through
// the points of that step, capturing blocks per step blocks for each point.
inline constexpr uint16_t kModeTrackingSweep = 6;

// Field offsets.
inline constexpr int kModeOffset = 4;
inline constexpr int kEntryCountOffset = 6;
inline constexpr int kTgSkipOffset = 8;
inline constexpr int kTgPointsPerStepOffset = 10;
// The WZ50D's temperature tuning word, in sweep, stream and tracking packets.
inline constexpr int kTemperatureTuningOffset = 12;
inline constexpr int kEntriesOffset = 16;
inline constexpr int kStopFlagsOffset = 16;
inline constexpr int kRoughGainOffset = 528;
inline constexpr int kFlashPageOffset = 4;
inline constexpr int kWriteGuardOffset = 6;
inline constexpr int kFlashDataOffset = 16;
inline constexpr int kEraseGuardOffset = 4;
inline constexpr int kPortWordOffset = 16;
inline constexpr int kPowerStateOffset = 4;

// Bits of byte 16 of a mode-2 configure packet: 0 stops with an end marker
// (the interface flushes), 1 stops as well.
inline constexpr uint8_t kStopRequestBit = 0x01;
inline constexpr uint8_t kStopBits = 0x03;

// The unit writes or erases its flash only when the packet carries these.
inline constexpr uint16_t kFlashWriteGuard = 0xC35A;
inline constexpr uint32_t kFlashEraseGuard = 0x5AA5C33Cu;

// One step group of a sweep (opcode 0 and 5): 16 bytes from offset 16. The
// values and their units are the sweep plans' (the front-end word, the LO,
// IF and step words); the interface reads only the last two fields.
struct SweepEntry {
  uint32_t frontEnd = 0;       // packed front-end settings
  uint16_t loWord = 0;         // LO tuning word
  uint16_t ifWord = 0;         // IF / fine tuning word
  uint16_t stepWord = 0;       // step size
  uint16_t blocksPerStep = 0;  // 32 KiB data blocks per frequency step
  uint16_t stepCount = 0;      // steps of this entry
};

class DeviceCommand {
 public:
  static constexpr int kBytes = 1024;
  static constexpr int kEntryBytes = 16;
  // Entries fill the packet up to the rough-gain bytes.
  static constexpr int kMaxEntries = (kRoughGainOffset - kEntriesOffset) / kEntryBytes;
  // A sweep's data arrive in pairs of two 8-block transfers.
  static constexpr int kBlocksPerPair = 16;

  DeviceCommand() { Clear(); }

  void Clear();

  uint8_t Opcode() const { return bytes_[0]; }
  void SetOpcode(uint8_t opcode) { bytes_[0] = opcode; }

  // Fields at `offset`; one that does not fit in the packet is a programming
  // error and stops the process.
  uint8_t U8(int offset) const;
  void SetU8(int offset, uint8_t value);
  uint16_t U16(int offset) const;
  void SetU16(int offset, uint16_t value);
  uint32_t U32(int offset) const;
  void SetU32(int offset, uint32_t value);

  uint16_t EntryCount() const { return U16(kEntryCountOffset); }
  void SetEntryCount(uint16_t count) { SetU16(kEntryCountOffset, count); }
  // Entry `index` (0 .. kMaxEntries - 1; beyond is a programming error).
  SweepEntry Entry(int index) const;
  void SetEntry(int index, const SweepEntry& entry);

  // The transfer pairs the unit answers a sweep packet with: the sum over the
  // entries of blocks per step x step count, in whole pairs; in a
  // tracking-generator sweep every step counts once per point it holds, less
  // the points skipped in the first. An entry count beyond the packet's room
  // counts the entries that fit.
  int SweepPairCount() const;
  // A packet whose data the interface reads as a sweep's: a configure sweep
  // or tracking-generator sweep, or the self-calibration sweep.
  bool ReadsSweepData() const;

  // A configure packet that starts streaming (mode 2 without a stop bit, or
  // mode 3), and one that stops it with an end marker (mode 2, stop bit 0).
  bool StartsStreaming() const;
  bool IsStopRequest() const;

  const uint8_t* Bytes() const { return bytes_.data(); }

 private:
  std::array<uint8_t, kBytes> bytes_;
};

// The baud code of a UART rate index for the port word (bits 16..19):
// 0xB0000 - (rate << 16) for rates 0..11, 0 for any other value.
uint32_t UARTBaudRateToConfigBits(int32_t rate);

}  // namespace wz
