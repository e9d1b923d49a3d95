/*
 * Picks the analyzer's gain and attenuation for the two tracking-generator passes and writes the
 * parts of their commands that the plans share. StartTgCommand clears the command, so it must run
 * before any entry is written. MakeSecondTgCommand copies the first command and therefore needs
 * its entries and entry count complete.
 */
#include "wz/engines/tg_sweep/tg_mode_plan.h"

#include <algorithm>
#include <cmath>

#include "wz/core/transport/usb_discovery.h"

namespace wz {
namespace {

constexpr int32_t kFirstTgFirmware = 5;
constexpr double kTgModeLoStepHz = 20e6;
constexpr int kFrontEndByte3 = 3;

}  // namespace

TgFrontEnd ChooseTgFrontEnd(int32_t deviceType, bool wideBlend) {
  // The WZ50D's wide blend runs at a lower gain with no attenuation; its
  // narrow one holds 30 dB in both passes.
  if (deviceType == kDeviceTypeWZ50D) return wideBlend ? TgFrontEnd{2, 0, 0} : TgFrontEnd{3, 3, 3};
  const int32_t gain = wideBlend ? 3 : 1;
  if (deviceType == kDeviceTypeWZ50A) return {gain, 3, 1};
  return {gain, 2, 0};
}

bool FirmwareDrivesTg(int32_t firmware, bool wz50d) { return wz50d || firmware >= kFirstTgFirmware; }

int32_t TgPointsPerStep(const SweepInfo& info) {
  // Rounds to the nearest whole point: 30 kHz bins give 666.7, so 667. A bin size of zero or less
  // yields 0 instead of a division.
  return info.binSize > 0 ? static_cast<int32_t>(std::floor(kTgModeLoStepHz / info.binSize + 0.5)) : 0;
}

void StartTgCommand(const SweepInfo& info, DeviceCommand& command) {
  command.Clear();
  command.SetOpcode(kOpConfigure);
  command.SetU16(kModeOffset, kModeTrackingSweep);
  command.SetU16(kTgSkipOffset, static_cast<uint16_t>(info.firstStepSkipCount));
  command.SetU16(kTgPointsPerStepOffset, static_cast<uint16_t>(TgPointsPerStep(info)));
}

void MakeSecondTgCommand(const DeviceCommand& first, uint8_t keep, uint8_t attenuation, DeviceCommand& second) {
  second = first;
  const int entries = std::min<int>(first.EntryCount(), DeviceCommand::kMaxEntries);
  for (int i = 0; i < entries; ++i) {
    const int at = kEntriesOffset + i * DeviceCommand::kEntryBytes + kFrontEndByte3;
    // The attenuation must already be in its bit position, and keep must clear the old one: 0x63
    // with keep 0xE0 and attenuation 1 becomes 0x61.
    second.SetU8(at, static_cast<uint8_t>((first.U8(at) & keep) | attenuation));
  }
}

}  // namespace wz
