#pragma once

// DeviceInterface: the yq library's one transport. It owns one unit's USB
// handle with 32 command and 32 data transfer slots (instrument/transport/
// usb_transfer_slots.h; data buffers of 1 MiB, so that engines keep up to 32
// reads in flight without allocating), the unit's 2 MiB calibration image and
// a sticky transfer status.
//
// Connect brings a unit from whatever program it runs into its run program,
// loading its calibration image from the per-user cache when that is current
// and otherwise from the unit's flash (caching what it read), and aligns the
// data stream. The device object and the engines then exchange command
// packets (CommandList) and data through the paired Begin/Finish calls; the
// maintenance functions read, write and erase flash pages.
//
// Transfer status: 0 until a transfer times out, fails, or moves another
// number of bytes than requested; then -5 (yqConnectionLostErr), and it stays
// -5 until ClearTransferStatus or a successful AlignXfers.
//
// Threading: Connect, ConnectBoot, Disconnect and the protocol operations run
// on the caller's thread, while no engine uses the slots. During acquisition
// each slot is driven by one thread at a time (Begin, then Finish, of the same
// kind); transfers are completed by the waiting thread's own libusb event
// handling. The transfer status is atomic: engine threads set it, the
// caller's thread reads it. Nothing serialises the device object's commands
// with an engine's: the device sends only while no engine runs.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "yq/core/calibration/cal_cache.h"
#include "yq/core/yq_api.h"
#include "instrument/transport/usb_transfer_slots.h"
#include "instrument/transport/xfer_result.h"

struct libusb_device_handle;

namespace yq {

class CommandList;

class DeviceInterface {
 public:
  static constexpr int kSlotCount = instrument::UsbTransferSlots::kSlotCount;
  static constexpr int kCommandPacketBytes = 2048;
  static constexpr int kDataBufferBytes = 0x100000;
  static constexpr int kCommandTimeoutMs = 2000;
  // A flash read returns 32 pages of 1 KiB.
  static constexpr int kFlashReadBytes = 32768;

  // No unit; the calibration image erased (every byte 0xFF).
  DeviceInterface();
  // Disconnects.
  ~DeviceInterface();
  DeviceInterface(const DeviceInterface&) = delete;
  DeviceInterface& operator=(const DeviceInterface&) = delete;

  // Opens the unit with this serial number and brings it into its run
  // program with its calibration image loaded and its data stream aligned.
  // Blocks for seconds (every restart of the unit takes a 3000 ms pause).
  // Returns
  //   0     connected (CorrectionsInvalid() tells whether the image passed
  //         its check)
  //   -4    this process has the unit open already; nothing was sent to it
  //   -1    no such unit, or it cannot be claimed (nothing was sent to it:
  //         another program may hold it)
  //   -7    it did not get ready, or did not come back in its run program
  //   -5    a flash read failed, or the stream could not be aligned (the unit
  //         was then sent back to its boot program)
  // On failure nothing is left open.
  YqStatus Connect(int serial);

  // Takes over an open handle to a unit that stays in its boot program
  // (maintenance), waits until it is ready (a time-out is not reported) and
  // returns 0; -1 when AllocateResources refuses the handle, which then is
  // still the caller's.
  int ConnectBoot(libusb_device_handle* handle);

  // Takes over `handle`: records the unit's serial number as open, claims its
  // interface and makes the transfers; does not mark the interface connected.
  // False, the handle still the caller's, for a null handle, when a unit is
  // held or connected already, when the unit is open elsewhere in this
  // process, or when its interface cannot be claimed.
  bool AllocateResources(libusb_device_handle* handle);

  // Frees the transfers, forgets the serial number, releases the interface
  // and closes the handle. Nothing when no unit is held.
  void Disconnect();

  // Drains what the unit still sends and proves that an aux fetch is answered
  // (instrument/transport/stream_alignment.h); clears the transfer status when it
  // succeeds. Blocks for at least 100 ms. Slot 0.
  bool AlignXfers();

  // Connected: sends the reset into the boot program and waits 3000 ms while
  // the unit restarts; 1. Otherwise 0 at once.
  int PresetDevice();

  // Sends every packet of `cmd` on command slot 0, each waited for. False at
  // the first bad packet, and after any packet while the transfer status is
  // set; true when all went out (also for a command without packets).
  bool SendCommands(const CommandList& cmd);

  // Slot operations; a slot is 0 .. 31. Begin returns the submit result (0 on
  // success; a negative libusb_error, which the Finish then reports as a
  // failure). A bad result of Finish sets the transfer status.
  // Command transfers move one 2048-byte packet with a 2000 ms time-out.
  int BeginCommandXfer(int slot, const uint8_t* packet);
  instrument::XferResult FinishCommandXfer(int slot);
  instrument::XferResult FullCommandXfer(int slot, const uint8_t* packet);
  // Data transfers receive up to kDataBufferBytes into the slot's buffer,
  // which XferResult::data points at until the slot begins again.
  int BeginDataXfer(int slot, int length, int timeoutMs);
  instrument::XferResult FinishDataXfer(int slot);
  instrument::XferResult FullDataXfer(int slot, int length, int timeoutMs);

  int TransferStatus() const { return status_.load(std::memory_order_relaxed); }
  void ClearTransferStatus() { status_.store(yqNoError, std::memory_order_relaxed); }

  // Boot program: tells the unit to start its run program (it re-enumerates).
  // 0 whatever happened.
  int BootToRun();

  // Reads pages page .. page + 31 into kFlashReadBytes of `dst`: after the
  // command, a 100 ms pause and one read with a 2000 ms time-out. `dst` is
  // written only by a good read. -5 when the command or the read went bad,
  // else the transfer status.
  int ReadFlashPage(uint16_t page, uint8_t* dst);
  // Programs `page` from 1024 bytes of `src`, then waits 16 ms. The transfer
  // status.
  int WriteFlashPage(uint16_t page, const uint8_t* src);
  // Erases the 256-page block that starts at `page`, then waits 2000 ms. The
  // transfer status.
  int EraseFlashPage(uint16_t page);

  // The fan request on the unit (usb_requests.h); the transfer status.
  int SetFanSetPoint(float degreesC);

  bool IsConnected() const { return connected_; }
  // The held unit's serial number; -1 when none.
  int SerialNumber() const { return slots_.SerialNumber(); }
  // The unit's calibration image as loaded at connect (2 MiB); erased before.
  std::span<const uint8_t> CalImage() const { return calImage_; }
  // The image loaded at connect failed its integrity check (it is still used
  // for the session, and was not cached), or its tables were not plausible
  // (its corrections were dropped: the image then holds no calibration).
  bool CorrectionsInvalid() const { return correctionsInvalid_; }

 private:
  // The steps of Connect. Each returns 0 or the status Connect returns.
  // Finds the unit and takes it (AllocateResources): `whenAbsent` when it is
  // not on the bus, -1 when it cannot be taken.
  YqStatus TakeUnit(int serial, YqStatus whenAbsent);
  // On the unit taken in its boot program; releases it.
  YqStatus LoadCalibrationInBootProgram(int serial);
  // Boots the unit to its run program and takes it again.
  YqStatus EnterRunProgram(int serial);
  // True when the cache file holds an image that passes its check and whose
  // tables are plausible, which is then in calImage_; otherwise calImage_ is
  // left erased.
  bool LoadCacheFile(int serial);
  // Damaged tables would give every result NaN: an image whose tables are
  // not plausible counts as holding no calibration, and the open warns.
  void DropImplausibleCorrections();
  // One 32-page read into `dst`; true when both transfers were good.
  bool ReadFlashBlock(uint16_t page, uint8_t* dst);
  void EraseCalImage();
  instrument::XferResult Marked(const instrument::XferResult& result);

  std::vector<uint8_t> calImage_;
  bool correctionsInvalid_ = false;
  bool connected_ = false;
  instrument::UsbTransferSlots slots_;
  std::atomic<int> status_{yqNoError};
};

// Brings the unit with this serial number from its boot program into its run
// program: the boot-to-run command through a temporary DeviceInterface, then
// a 3000 ms pause while the unit re-enumerates. A unit already in its run
// program is left untouched. Returns 0; -1 when no YQ70 has this serial
// number or its interface cannot be taken; -7 when it runs neither program.
int ExecuteBootToRunSequence(int serial);

}  // namespace yq
