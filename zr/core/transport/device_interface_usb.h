#pragma once

// DeviceInterfaceUSB: the transport of the USB models (ZR80A, ZR80B, ZR90B)
// and of the networked models' USB maintenance port. Connect opens a unit by
// serial number, brings it from its boot program to its run program, loads
// its calibration image (from the cache file in the data folder when that is
// current, else from the unit's flash, caching what it read) and aligns the
// data stream; then the slots map onto 32 command and 32 data BulkTransfers.
//
// Connect, ConnectSimple and Disconnect run on the client's thread and block
// for seconds (each restart of the unit takes a 3000 ms pause). After Connect
// each slot's pair of transfers is driven by one thread at a time; libusb's
// event handling runs on whichever thread waits (usb_bulk_transfer.h).

#include "instrument/transport/usb_transfer_slots.h"
#include "zr/core/transport/device_interface.h"

struct libusb_device_handle;

namespace zr {

class DeviceInterfaceUSB final : public DeviceInterface {
 public:
  // Each data transfer has its own buffer of this size, so that up to 32
  // transfers can be in flight while the host works on finished ones.
  static constexpr int kDataBufferBytes = 1048576;

  explicit DeviceInterfaceUSB(int commandPacketSize);
  // Disconnects.
  ~DeviceInterfaceUSB() override;

  // Opens the unit with this serial number, booting it into its run program
  // and loading its calibration as needed, and aligns its data stream (after
  // one preset and reopen when the first alignment fails). Returns
  //   0    connected (CalibrationInvalid() may still be set)
  //   -3   this process has the unit open already; nothing was sent to it
  //   -2   no such unit, it vanished after a restart, it could not be
  //        claimed (nothing was sent to it: another program may hold it),
  //        or its stream could not be aligned
  //   -49  the unit shows no valid product string at boot time
  //   -50  its FPGA did not load; -6 the load command did not go out
  //   -52  it did not come back with its run program
  // On failure nothing is left open; the unit may be left in its boot program,
  // which the next Connect handles.
  ZrStatus Connect(int serial);

  // Takes over an open handle to a unit in either program, without
  // calibration or stream alignment (boot-to-run, maintenance). On success
  // the transport owns the handle; on failure (no handle, the unit is open
  // elsewhere in this process, its interface cannot be claimed, or this
  // transport already holds one) the caller still does.
  bool ConnectSimple(libusb_device_handle* handle);

  // Empties whatever the unit still has queued and proves that commands and
  // data flow: true when an aux fetch was answered within 15 exchanges and
  // `budget`, which also clears the transfer status. Bounded: a unit that
  // keeps sending data, or does not answer within the budget, fails the
  // alignment, and a failed one sets the transfer status to -6 (the stream
  // may still be out of step).
  bool AlignXfers(const instrument::stream_alignment::Budget& budget) override;
  // libusb cancels the transfers in flight (UsbTransferSlots::CancelTransfers).
  bool CancelXfers() override { return slots_.CancelTransfers(); }
  void ResumeXfers() override { slots_.ResumeTransfers(); }

  // Releases the transfers, the interface and the handle; the serial number
  // becomes available to discovery again. 0.
  int Disconnect() override;
  // Sends the preset request while connected (the unit restarts into its boot
  // program); false when not connected.
  bool PresetDevice() override;
  // By product ID while connected: 6 ZR80B, 9 ZR80C, 10 ZR90B, 11 ZR90C,
  // otherwise ZR80A; ZR80A when not connected.
  ZrDeviceType GetDeviceType() const override;

  // Commands: the command packet size from `packet`, 2000 ms time-out.
  void BeginCommandXfer(int slot, const uint8_t* packet) override;
  instrument::XferResult FinishCommandXfer(int slot) override;
  // Data: at most kDataBufferBytes.
  void BeginDataXfer(int slot, int len, int timeoutMs) override;
  using DeviceInterface::BeginDataXfer;
  instrument::XferResult FinishDataXfer(int slot) override;

 private:
  ZrStatus OpenDevice();
  // Finds the unit of the requested serial number and takes it: `whenAbsent`
  // when it is not on the bus, -2 when it cannot be taken (this process or
  // another program holds it), else 0 with the unit attached.
  ZrStatus TakeUnit(ZrStatus whenAbsent);
  bool AllocateResources(libusb_device_handle* handle);
  // Reads the calibration image while the unit runs its boot program.
  void LoadCalibration(bool isZR90);
  // True when the cache file holds a whole, usable image, which is then in
  // the calibration image; otherwise the image is left erased (0xFF).
  bool LoadCacheFile(bool isZR90);
  // `count` consecutive 32-page reads from `firstPage` into the image from
  // `imageOffset` on; stops at the first bad one (false).
  bool ReadFlashBlocks(uint16_t firstPage, int count, size_t imageOffset);
  // `result`, after a bad one has set the transfer status.
  instrument::XferResult Marked(const instrument::XferResult& result);

  instrument::UsbTransferSlots slots_;
};

// Brings the unit with this serial number from its boot program into its run
// program: loads its FPGA, then waits 3000 ms while it re-enumerates. A unit
// already in its run program is left untouched. Returns 0; -2 not found or
// cannot be claimed; -49 no valid product string; -50 the FPGA did not load;
// -6 the load command did not go out.
ZrStatus ExecuteBootToRunSequence(int serial);

}  // namespace zr
