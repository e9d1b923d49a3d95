#include "zr/core/transport/device_interface.h"

#include <algorithm>
#include <cstring>

#include "zr/core/aux/aux_data.h"
#include "zr/core/calibration/cal_data.h"
#include "zr/core/transport/command_list.h"
#include "instrument/base/little_endian.h"
#include "instrument/base/system_time.h"

namespace zr {

namespace {

// Every reply of the boot program, and a fetch of four aux blocks, is one
// block of this size.
constexpr int kReplyBytes = 32768;
constexpr int kReplyTimeoutMs = 2000;

constexpr int kWriteSettleMs = 16;
constexpr int kReadSettleMs = 100;
constexpr int kVersionSettleMs = 250;
constexpr int kUnloadRestartMs = 3000;

constexpr uint32_t kFixedWaitEraseMode = 1;  // version-1 boot programs cannot be polled
constexpr int kFixedEraseWaitMs = 2000;
constexpr int kErasePollIntervalMs = 200;
constexpr int kMaxErasePolls = 50;
constexpr uint8_t kEraseBusyBit = 0x01;

constexpr int kFpgaPollIntervalMs = 750;
constexpr int kMaxFpgaPolls = 40;

constexpr int kAuxBlocksPerFetch = 4;

}  // namespace

DeviceInterface::DeviceInterface(int commandPacketSize)
    : commandPacketSize_(commandPacketSize), calibrationImage_(kCalibrationImageBytes, 0xFF) {}

DeviceInterface::~DeviceInterface() = default;

void DeviceInterface::ResetCalibrationImage() {
  std::fill(calibrationImage_.begin(), calibrationImage_.end(), 0xFF);
}

bool DeviceInterface::IsUsableCalibration(const uint8_t* image, bool isZR90) {
  return zrCalDoesCorrectionsExist(image) &&
         (!isZR90 || zrCalIsValidChecksum(reinterpret_cast<const ZR90CalData*>(image))) &&
         zr::HasPlausibleCorrections(image, isZR90);
}

void DeviceInterface::DiscardImplausibleCorrections(bool isZR90) {
  uint8_t* image = CalibrationImageBytes();
  calibrationDiscarded_ = HasCorrections(image) && !zr::HasPlausibleCorrections(image, isZR90);
  if (calibrationDiscarded_) {
    std::memcpy(image + kCorrectionsOffset, &kNoDate, sizeof kNoDate);
  }
}

bool DeviceInterface::SendCommands(const CommandList& list) {
  for (int i = 0; i < list.GetCommandCount(); ++i) {
    if (!FullCommandXfer(0, list.GetCommandPtr(i)).Good()) return false;
  }
  return true;
}

instrument::XferResult DeviceInterface::FullCommandXfer(int slot, const uint8_t* packet) {
  BeginCommandXfer(slot, packet);
  const instrument::XferResult result = FinishCommandXfer(slot);
  // Not every transport marks a bad command itself.
  if (!result.Good()) MarkTransferFailed();
  return result;
}

instrument::XferResult DeviceInterface::FullDataXfer(int slot, int len, int timeoutMs) {
  BeginDataXfer(slot, len, timeoutMs);
  const instrument::XferResult result = FinishDataXfer(slot);
  if (!result.Good()) MarkTransferFailed();
  return result;
}

ZrStatus DeviceInterface::WriteFlashPage(uint16_t page, const uint8_t* data) {
  CommandList list;
  list.AddWriteFlashPage(page, data);
  SendCommands(list);
  // Programming takes the unit this long whether or not the packet arrived
  // whole; the next write must not overtake it.
  instrument::SystemSleep(kWriteSettleMs);
  return TransferStatus();
}

bool DeviceInterface::ReadFlashBlock(uint16_t page, uint8_t* dst) {
  CommandList list;
  list.AddReadFlashPage(page);
  if (!SendCommands(list)) return false;
  instrument::SystemSleep(kReadSettleMs);
  const instrument::XferResult result = FullDataXfer(0, kReplyBytes, kReplyTimeoutMs);
  if (result.data != nullptr) std::memcpy(dst, result.data, kReplyBytes);
  return result.Good();
}

ZrStatus DeviceInterface::ReadFlashPage(uint16_t page, uint8_t* dst) {
  return ReadFlashBlock(page, dst) ? TransferStatus() : zrConnectionLostErr;
}

ZrStatus DeviceInterface::EraseFlashPage(uint16_t page, uint32_t mode) {
  CommandList erase;
  erase.AddEraseFlashPage(page);
  if (!SendCommands(erase)) return zrConnectionLostErr;
  if (mode == kFixedWaitEraseMode) {
    instrument::SystemSleep(kFixedEraseWaitMs);
    return TransferStatus();
  }

  CommandList poll;
  poll.AddWaitForErasePage();
  for (int i = 0; i < kMaxErasePolls; ++i) {
    if (!SendCommands(poll)) return zrConnectionLostErr;
    instrument::SystemSleep(kErasePollIntervalMs);
    const instrument::XferResult reply = FullDataXfer(0, kReplyBytes, kReplyTimeoutMs);
    if (!reply.Good()) return zrConnectionLostErr;
    if ((reply.data[0] & kEraseBusyBit) == 0) return TransferStatus();
  }
  // Still erasing after 10 s: the sector is not erased, and writing into it
  // now would leave mixed contents. Reported as the failure it is, though no
  // transfer went bad.
  return zrConnectionLostErr;
}

ZrStatus DeviceInterface::BootFPGA() {
  CommandList list;
  list.AddBootFPGA();
  if (!SendCommands(list)) return zrConnectionLostErr;
  for (int i = 0; i < kMaxFpgaPolls; ++i) {
    instrument::SystemSleep(kFpgaPollIntervalMs);
    const instrument::XferResult reply = FullDataXfer(0, kReplyBytes, kReplyTimeoutMs);
    if (reply.timedOut) continue;
    // The first answer decides; its length is not checked, but an answer
    // without a byte cannot say that the FPGA came up.
    const bool loaded = reply.transferred > 0 && reply.data[0] != 0;
    return loaded ? zrNoError : zrFPGABootErr;
  }
  return zrFPGABootErr;
}

void DeviceInterface::UnloadFx3() {
  CommandList list;
  list.AddUnloadFx3();
  SendCommands(list);
  // The unit restarts with its run program and re-enumerates meanwhile.
  instrument::SystemSleep(kUnloadRestartMs);
}

ZrStatus DeviceInterface::GetBootVersionNumber(uint32_t& version) {
  CommandList list;
  list.AddGetBootVersion();
  if (!SendCommands(list)) return zrConnectionLostErr;
  instrument::SystemSleep(kVersionSettleMs);
  instrument::XferResult reply = FullDataXfer(0, kReplyBytes, kReplyTimeoutMs);
  // The boot program is sometimes late with its answer: one more read.
  if (reply.timedOut) reply = FullDataXfer(0, kReplyBytes, kReplyTimeoutMs);
  if (reply.Good()) version = instrument::LoadLE32(reply.data);
  return TransferStatus();
}

bool DeviceInterface::GetAuxData(AuxData* dst) {
  CommandList list;
  list.AddUpdateAuxFromFX3Hack();
  list.AddFetchAux(kAuxBlocksPerFetch);
  // The unit sends the blocks as soon as the list arrives: the transfer that
  // takes them is waiting already.
  BeginDataXfer(0, kReplyBytes, kReplyTimeoutMs);
  const bool sent = SendCommands(list);
  // Finished even when the list did not go out, so that slot 0 is free again.
  const instrument::XferResult reply = FinishDataXfer(0);
  if (!sent) return false;
  if (!reply.Good()) {
    MarkTransferFailed();
    return false;
  }
  std::memcpy(static_cast<void*>(dst), reply.data, aux::kBlockSize);
  return true;
}

bool DeviceInterface::GetWidebandIQ(const CommandList& list, uint8_t* dst, int len) {
  if (list.GetCommandCount() < 1) return false;
  if (!FullCommandXfer(0, list.GetCommandPtr(0)).Good()) return false;
  const instrument::XferResult reply = FullDataXfer(0, len, kReplyTimeoutMs);
  if (!reply.Good()) return false;
  std::memcpy(dst, reply.data, static_cast<size_t>(len));
  return true;
}

}  // namespace zr
