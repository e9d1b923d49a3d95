#pragma once

// DeviceInterface: the one door between the zr library and an instrument,
// whether it sits on USB (DeviceInterfaceUSB) or on the network. The device
// object and every engine send command packets and receive data blocks only
// through it.
//
// Slots. 32 numbered pairs of one command transfer and one data transfer, so
// that up to 32 data transfers can be in flight while commands go out:
// - BeginCommandXfer sends one command packet (the command packet size);
//   FinishCommandXfer waits for it.
// - BeginDataXfer starts receiving `len` bytes into the slot's own buffer (at
//   most 1 MiB on USB); FinishDataXfer waits for them and hands the buffer
//   over in XferResult::data, valid until that slot's next data transfer
//   begins.
// - Every Begin is followed by exactly one Finish of the same kind on the same
//   slot before that slot begins that kind again.
// - A command that makes the unit send data needs its data transfer begun
//   before it is sent or right after; the unit's data wait in its queue until
//   a transfer takes them, so Finish calls follow the order in which the
//   commands asked for data.
//
// Transfer status. 0 until a command or data transfer goes bad (times out,
// fails, or moves fewer bytes than requested); then -6 ("Device connection
// lost"), and it stays -6: only a successful stream alignment of a new
// connection clears it. The device object and the engines report it before
// any other status.
//
// Protocol operations (non-virtual, below) implement once for every transport
// the exchanges the library needs: command lists, flash pages, the FPGA load,
// version and aux reads. All but the two single exchanges work on slot 0.
//
// Threading: each slot is driven by one thread at a time; the protocol
// operations run on the caller's thread and may only be used while no engine
// thread owns slot 0. CancelXfers alone may come from another thread. The transfer status is atomic: engine threads set it,
// the caller's thread reads it.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "instrument/transport/stream_alignment.h"
#include "instrument/transport/xfer_result.h"
#include "zr/core/zr_api.h"

namespace zr {

class CommandList;
struct AuxData;

class DeviceInterface {
 public:
  static constexpr int kSlotCount = 32;
  // Bytes of the calibration image buffer: room for the larger (ZR90) image.
  static constexpr size_t kCalibrationImageBytes = 8388608;

  // 2048-byte command packets for measuring, 512 for the networked models'
  // maintenance port.
  explicit DeviceInterface(int commandPacketSize);
  virtual ~DeviceInterface();
  DeviceInterface(const DeviceInterface&) = delete;
  DeviceInterface& operator=(const DeviceInterface&) = delete;

  virtual ZrDeviceType GetDeviceType() const = 0;
  virtual int Disconnect() = 0;
  // Asks the unit to restart into its boot program; true when it was asked.
  virtual bool PresetDevice() = 0;
  // Brings the data stream back in step after an acquisition was cut short,
  // when the unit may still send what the packets already sent asked for,
  // within `budget` (none: as long as the exchanges take). Caller's thread,
  // no engine running. The USB transport drains and proves an aux exchange
  // (device_interface_usb.h); a transport without such an exchange (the
  // network link) leaves the stream as it is: true.
  virtual bool AlignXfers(const instrument::stream_alignment::Budget& /*budget*/) { return true; }
  // Any thread, while engine threads drive the slots (an abort): ends the
  // waits of the data transfers under way. On USB each transfer in flight
  // ends at once, failing (and so setting the transfer status), and every
  // data transfer begun later fails until ResumeXfers; command packets still
  // go out. True when a transfer was cut: the stream is then out of step,
  // and AlignXfers brings it back. The network link wakes its receive
  // instead (linux_sock_interface.h); a receive that then ends short closes
  // the link, which no exchange could bring back in step: false. A transport
  // with neither does nothing: false.
  virtual bool CancelXfers() { return false; }
  // Data transfers go out (and receives wait) as before; caller's thread, no
  // engine running.
  virtual void ResumeXfers() {}
  virtual void SetUDPFragmentation(bool) {}
  virtual std::string GetHostIP() const { return {}; }
  virtual std::string GetDeviceIP() const { return {}; }

  virtual void BeginCommandXfer(int slot, const uint8_t* packet) = 0;
  virtual instrument::XferResult FinishCommandXfer(int slot) = 0;
  virtual void BeginDataXfer(int slot, int len, int timeoutMs) = 0;
  // Receiving straight into a caller's buffer: only transports that can
  // (the network one) override it; the others ignore it.
  virtual void BeginDataXfer(int /*slot*/, uint8_t* /*dst*/, int /*len*/, int /*timeoutMs*/) {}
  virtual instrument::XferResult FinishDataXfer(int slot) = 0;

  bool IsConnected() const { return connected_; }
  // The connected unit's serial number; -1 when none.
  int SerialNumber() const { return serialNumber_; }
  ZrStatus TransferStatus() const { return transferStatus_.load(std::memory_order_relaxed); }

  // The unit's calibration image as read at connect (8 MiB; a ZR80 image uses
  // the first 4 MiB); every byte 0xFF until then.
  std::span<const uint8_t> CalibrationImage() const { return calibrationImage_; }
  // The image read at connect is not to be trusted: a ZR90 image failed its
  // checksum, or part of it could not be read. It is still used for the
  // session (the open warns with 9) and never cached.
  bool CalibrationInvalid() const { return calibrationInvalid_; }
  // The image held corrections that no unit can have (damaged flash or
  // transfer): the session runs as for a unit without calibration, with
  // neutral corrections, and the open warns with 9.
  bool CalibrationDiscarded() const { return calibrationDiscarded_; }

  // ------------------------------------------------ protocol operations
  // Each waits for every transfer before the next; a bad transfer sets the
  // transfer status to -6. Flash pages are 1024 bytes; reads return 32768
  // bytes (32 pages).

  // Sends every packet of `list` on slot 0, stopping at the first bad one.
  // True when all went out good (also for a list without packets).
  bool SendCommands(const CommandList& list);
  // One command packet, then one data transfer, on `slot`.
  instrument::XferResult FullCommandXfer(int slot, const uint8_t* packet);
  instrument::XferResult FullDataXfer(int slot, int len, int timeoutMs);

  // Programs one page from 1024 bytes of `data`, then waits 16 ms. The
  // transfer status after it.
  ZrStatus WriteFlashPage(uint16_t page, const uint8_t* data);
  // Reads pages page .. page + 31 into 32768 bytes of `dst` (whatever the
  // transfer left in the buffer when it went bad). -6 when it went bad, else
  // the transfer status.
  ZrStatus ReadFlashPage(uint16_t page, uint8_t* dst);
  // Erases the sector holding `page`. Mode 1 (version-1 boot programs) waits a
  // fixed 2000 ms; any other mode polls every 200 ms, at most 50 times, until
  // the unit reports the erase done. -6 when a transfer went bad or the erase
  // was still running after the last poll; else the transfer status.
  ZrStatus EraseFlashPage(uint16_t page, uint32_t mode);
  // Boot program: loads the FPGA from flash and polls every 750 ms, at most
  // 40 times. 0 when the FPGA came up; -50 when it reported failure or never
  // answered; -6 when the command did not go out.
  ZrStatus BootFPGA();
  // Boot program: starts the run program, then waits 3000 ms while the unit
  // comes back on the bus.
  void UnloadFx3();
  // Boot program: its version, written only when read. -6 when the command
  // did not go out, else the transfer status (one failed read is retried, but
  // stays in the status).
  ZrStatus GetBootVersionNumber(uint32_t& version);
  // One 8192-byte aux block into `dst`; false (dst untouched) when a transfer
  // went bad.
  bool GetAuxData(AuxData* dst);
  // The first packet of `list`, then `len` bytes into `dst` with a 2000 ms
  // time-out. False (dst untouched) when either transfer went bad.
  bool GetWidebandIQ(const CommandList& list, uint8_t* dst, int len);

 protected:
  // The status of every transport's failed transfer.
  void MarkTransferFailed() {
    transferStatus_.store(zrConnectionLostErr, std::memory_order_relaxed);
  }
  // Only a stream alignment that proved commands and data flow may clear it.
  void ClearTransferStatus() { transferStatus_.store(zrNoError, std::memory_order_relaxed); }

  // One flash read of 32 pages into `dst`; true when both of its transfers
  // were good. Unlike ReadFlashPage it tells this read's outcome, whatever
  // the sticky status held before.
  bool ReadFlashBlock(uint16_t page, uint8_t* dst);

  uint8_t* CalibrationImageBytes() { return calibrationImage_.data(); }
  // Back to erased (0xFF), as before any calibration was read.
  void ResetCalibrationImage();
  // Whether an image may be used and cached: it holds corrections, each of
  // them plausible, and a ZR90 image passes its checksum. What every
  // transport asks of a cache file and of what it read from flash.
  static bool IsUsableCalibration(const uint8_t* image, bool isZR90);
  // Marks the calibration image as holding no corrections when those it
  // holds are not plausible (CalibrationDiscarded). The rest of the image
  // (header, pretest and LO tables) stays.
  void DiscardImplausibleCorrections(bool isZR90);

  const int commandPacketSize_;
  bool calibrationInvalid_ = false;
  bool calibrationDiscarded_ = false;
  int requestedSerial_ = -1;  // the unit a transport is asked to connect to
  bool connected_ = false;
  int serialNumber_ = -1;

 private:
  std::vector<uint8_t> calibrationImage_;
  std::atomic<ZrStatus> transferStatus_{zrNoError};
};

}  // namespace zr
