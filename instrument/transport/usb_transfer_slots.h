#pragma once

// UsbTransferSlots: the bulk transfers of one unit that a USB transport holds
// open. 32 numbered slots pair a command transfer (OUT 0x01) with a data
// transfer (IN 0x81); every buffer is made once when the unit is attached, so
// that an engine keeps up to 32 transfers in flight without allocating.
//
// Attaching a unit also records its serial number in the set of open units
// (manage_devices.h) and claims its interface 0: no second transport of the
// process, and no other process, can then reach its endpoints.
//
// Each slot is driven by one thread at a time, one Begin then one Finish of
// the same kind (usb_bulk_transfer.h); Attach and Release run while no slot is
// in use. CancelTransfers alone may come from another thread while slots are
// in use (an abort): each slot's data submission and its cancellation take
// the slot's lock, so that a transfer is never cancelled while it is being
// filled, and none submitted after the cancellation escapes it.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "instrument/transport/usb_bulk_transfer.h"
#include "instrument/transport/xfer_result.h"

struct libusb_device_handle;

namespace instrument {

class UsbTransferSlots {
 public:
  static constexpr int kSlotCount = 32;

  // Bytes of every command transfer's and every data transfer's buffer.
  UsbTransferSlots(int commandPacketBytes, int dataBufferBytes);
  // Releases the unit.
  ~UsbTransferSlots();
  UsbTransferSlots(const UsbTransferSlots&) = delete;
  UsbTransferSlots& operator=(const UsbTransferSlots&) = delete;

  // Takes `handle` over and makes the transfers. The serial number is read
  // from the unit's 8-character serial string (-1 without one). False, with
  // the handle still the caller's, when the handle is null, a unit is attached
  // already, this process has the serial number open elsewhere, or interface 0
  // cannot be claimed.
  bool Attach(libusb_device_handle* handle);

  // Frees the transfers (each given back by libusb first), forgets the serial
  // number, releases interface 0 and closes the handle. Nothing when no unit
  // is attached.
  void Release();

  bool Attached() const { return handle_ != nullptr; }
  // Null when no unit is attached.
  libusb_device_handle* Handle() const { return handle_; }
  // -1 when no unit is attached.
  int SerialNumber() const { return serial_; }

  // Submit results as libusb_submit_transfer's (0 on success);
  // LIBUSB_ERROR_NO_DEVICE without a unit. A data transfer between
  // CancelTransfers and ResumeTransfers: LIBUSB_ERROR_INTERRUPTED, nothing
  // submitted. A command transfer sends the whole
  // command packet from `packet`; a data transfer receives `len` bytes, at
  // most the data buffer size.
  int BeginCommand(int slot, const uint8_t* packet, int timeoutMs);
  int BeginData(int slot, int len, int timeoutMs);

  // Waits for the slot's transfer; `transferred` counts the bytes it actually
  // moved. A data result points at the slot's buffer, valid until the slot's
  // next data transfer begins. Without a unit: a failed result.
  XferResult FinishCommand(int slot);
  XferResult FinishData(int slot);
  // How the slot's last finished data transfer ended, a
  // libusb_transfer_status: a failed result is a time-out only when this is
  // LIBUSB_TRANSFER_TIMED_OUT. LIBUSB_TRANSFER_ERROR without a unit.
  int DataEndStatus(int slot) const;

  // Any thread, while other threads drive the slots: cancels every data
  // transfer in flight, whose wait then reports a failure within libusb's
  // cancellation rather than its time-out, and refuses every data transfer
  // until ResumeTransfers, so that the threads waiting on the unit's data
  // fail fast until they are stopped. Command packets still go out (an
  // engine stopping tells the unit so). True when a data transfer was in
  // flight: what the unit sends for it stays in its queue, and the stream is
  // out of step.
  bool CancelTransfers();
  // Data transfers go out again. While no slot is in use.
  void ResumeTransfers() { cancelled_.store(false, std::memory_order_release); }

 private:
  using TransferSet = std::array<std::unique_ptr<BulkTransfer>, kSlotCount>;

  static XferResult Finish(BulkTransfer* transfer, bool isData);

  const int commandPacketBytes_;
  const int dataBufferBytes_;
  libusb_device_handle* handle_ = nullptr;
  int serial_ = -1;
  // Exist exactly while a unit is attached.
  TransferSet commandXfers_;
  TransferSet dataXfers_;
  // Taken around each submission and each cancellation of a slot's data
  // transfer.
  std::array<std::mutex, kSlotCount> dataLocks_;
  std::atomic<bool> cancelled_{false};
};

}  // namespace instrument
