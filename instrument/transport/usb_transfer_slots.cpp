/*
 * Drives a unit's bulk transfers through numbered slots, each slot being the same index into two
 * arrays of transfer objects. Attach fills both arrays and Release empties them, so a null entry
 * means no unit, and the calls on a slot answer that with an error instead of touching USB. Begin
 * calls submit, and both Finish calls end in one shared routine that waits and builds the result.
 * Cancellation meets data submission through an atomic flag and one lock per slot.
 */
#include "instrument/transport/usb_transfer_slots.h"

#include <libusb-1.0/libusb.h>

#include "platform/assert/always_assert.h"
#include "instrument/units/manage_devices.h"
#include "instrument/transport/usb_device.h"

namespace instrument {

namespace {

constexpr const char* kTransferSlotsSource = "usb_transfer_slots";

bool ValidSlot(int slot) { return slot >= 0 && slot < UsbTransferSlots::kSlotCount; }

}  // namespace

UsbTransferSlots::UsbTransferSlots(int commandPacketBytes, int dataBufferBytes)
    : commandPacketBytes_(commandPacketBytes), dataBufferBytes_(dataBufferBytes) {}

UsbTransferSlots::~UsbTransferSlots() { Release(); }

bool UsbTransferSlots::Attach(libusb_device_handle* handle) {
  if (handle == nullptr || handle_ != nullptr) return false;
  int serial = -1;
  GetSerialNumberOfUSBDevice(handle, serial);
  // Another transport of this process holds the unit.
  if (!ManageDevices::Open(serial)) return false;
  if (ClaimUSBInterface(handle) != LIBUSB_SUCCESS) {
    // Undoes the record made just above, so that a later attach of this unit is not refused.
    // handle_ is still null here, so Release will not close the caller's handle.
    ManageDevices::Close(serial);
    return false;
  }
  // Set before the transfers are made: if an allocation throws part way, Release still finds the
  // handle and closes it.
  handle_ = handle;
  serial_ = serial;
  for (int slot = 0; slot < kSlotCount; ++slot) {
    commandXfers_[slot] = std::make_unique<BulkTransfer>(slot, handle, USBEndpointOut, commandPacketBytes_);
    dataXfers_[slot] = std::make_unique<BulkTransfer>(slot, handle, USBEndpointIn, dataBufferBytes_);
  }
  return true;
}

void UsbTransferSlots::Release() {
  // Transfers first: each gives its libusb transfer back before the handle
  // they run on is closed.
  for (std::unique_ptr<BulkTransfer>& transfer : commandXfers_) transfer.reset();
  for (std::unique_ptr<BulkTransfer>& transfer : dataXfers_) transfer.reset();
  // Makes a second Release harmless, as when the destructor follows an explicit one.
  if (handle_ == nullptr) return;
  ManageDevices::Close(serial_);
  ReleaseUSBInterface(handle_);
  CloseUSBDevice(handle_);
  handle_ = nullptr;
  serial_ = -1;
}

int UsbTransferSlots::BeginCommand(int slot, const uint8_t* packet, int timeoutMs) {
  ALWAYS_ASSERT(kTransferSlotsSource, ValidSlot(slot));
  BulkTransfer* transfer = commandXfers_[slot].get();
  if (transfer == nullptr) return LIBUSB_ERROR_NO_DEVICE;
  // Takes no lock, since CancelTransfers never touches the command transfers.
  return transfer->BeginDataXfer(packet, commandPacketBytes_, timeoutMs);
}

int UsbTransferSlots::BeginData(int slot, int len, int timeoutMs) {
  ALWAYS_ASSERT(kTransferSlotsSource, ValidSlot(slot));
  BulkTransfer* transfer = dataXfers_[slot].get();
  if (transfer == nullptr) return LIBUSB_ERROR_NO_DEVICE;
  // Held over both the flag check and the submission. If this call locks first, CancelTransfers
  // finds the transfer submitted; if CancelTransfers locks first, its flag is already set and is
  // seen here.
  const std::lock_guard guard(dataLocks_[slot]);
  // A refused transfer stays idle: its wait reports a failure at once.
  if (cancelled_.load(std::memory_order_acquire)) return LIBUSB_ERROR_INTERRUPTED;
  return transfer->BeginDataXfer(len, timeoutMs);
}

bool UsbTransferSlots::CancelTransfers() {
  // Must precede the loop: set later, a slot already passed could submit again and go uncancelled.
  cancelled_.store(true, std::memory_order_release);
  bool cancelled = false;
  for (int slot = 0; slot < kSlotCount; ++slot) {
    BulkTransfer* transfer = dataXfers_[slot].get();
    if (transfer == nullptr) continue;
    const std::lock_guard guard(dataLocks_[slot]);
    // Cancel() stands on the left so that it runs for every slot; the other way round, the first
    // true would skip the rest.
    cancelled = transfer->Cancel() || cancelled;
  }
  return cancelled;
}

XferResult UsbTransferSlots::FinishCommand(int slot) {
  ALWAYS_ASSERT(kTransferSlotsSource, ValidSlot(slot));
  return Finish(commandXfers_[slot].get(), false);
}

XferResult UsbTransferSlots::FinishData(int slot) {
  ALWAYS_ASSERT(kTransferSlotsSource, ValidSlot(slot));
  return Finish(dataXfers_[slot].get(), true);
}

int UsbTransferSlots::DataEndStatus(int slot) const {
  ALWAYS_ASSERT(kTransferSlotsSource, ValidSlot(slot));
  const BulkTransfer* transfer = dataXfers_[slot].get();
  return transfer == nullptr ? LIBUSB_TRANSFER_ERROR : transfer->EndStatus();
}

XferResult UsbTransferSlots::Finish(BulkTransfer* transfer, bool isData) {
  XferResult result;
  // The default result has timedOut true, so Good() is false even though 0 bytes requested equals
  // 0 moved.
  if (transfer == nullptr) return result;
  result.timedOut = transfer->WaitForXfer();
  result.requested = transfer->XferLenRequested();
  // Runs after a time-out too. With 512 bytes requested and 100 moved, Good() is false even when
  // the wait succeeded.
  result.transferred = transfer->FinishDataXfer();
  if (isData) result.data = transfer->DataPtr();
  return result;
}

}  // namespace instrument
