#pragma once

// The link to one generator over libusb: discovery by product ID and serial
// number, the ring of twelve asynchronous 1 MiB bulk OUT transfers that
// carries the command stream in whole 32 KiB blocks, the status read that
// rides along with it, and the unit's vendor requests (flash, SPI mode, the
// LMX2594 synthesizer, the CDCE6214 clock chip that makes the DAC clock,
// firmware version, reset).
//
// Any failed, short or timed-out transfer sets a sticky error: later
// requests and sends are skipped (so the transmit path keeps draining) and
// the device reports qraUSBTransferErr until the unit is closed.
//
// Threads: the transfer ring is driven by one thread at a time (the transmit
// thread, or the client thread while the transmit path is idle). Control
// requests and the status read share one mutex, so a request from the client
// thread waits (bounded) for a live status read to end instead of colliding
// with it. The status fields and the sticky error are atomics.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "qra/core/model/command_stream.h"
#include "qra/core/model/flash_map.h"
#include "qra/core/qra_api.h"
#include "qra/core/transport/status_read.h"
#include "instrument/transport/usb_bulk_transfer.h"

struct libusb_device_handle;

namespace qra {

struct USBDeviceInfo {
  int serial;
  QraDeviceType type;
};

class DeviceInterface {
 public:
  static constexpr int kRingSlots = 12;
  static constexpr int kTransferBytes = 1 << 20;
  static constexpr uint16_t kProductQra50 = 8;
  static constexpr uint16_t kProductQra80 = 15;

  DeviceInterface() = default;
  ~DeviceInterface();
  DeviceInterface(const DeviceInterface&) = delete;
  DeviceInterface& operator=(const DeviceInterface&) = delete;

  // The attached units in libusb's order; with excludeClaimed, without the
  // ones a DeviceInterface of this process has connected. Empty on libusb failure.
  static std::vector<USBDeviceInfo> GetAllUSBDevices(bool excludeClaimed);

  // False when already connected, when libusb fails, when interface 0
  // cannot be claimed or when no unclaimed unit has that serial number.
  bool Connect(int serial);
  void Disconnect();

  bool IsConnected() const { return handle_ != nullptr; }
  int SerialNumber() const { return serial_; }
  QraDeviceType GetDeviceType() const { return type_; }
  bool Failed() const { return stickyError_.load(); }
  // qraUSBTransferErr once a transfer failed, else qraNoError.
  QraStatus Status() const { return Failed() ? qraUSBTransferErr : qraNoError; }

  // Sends `count` words (a command of the stream) in whole 8192-word blocks,
  // padding the last with wait-0 words; at most kTransferBytes. Finishes the
  // transfer that last used the slot first; begins the status read at slot 0
  // and collects it at slot 2. Nothing while the sticky error is set.
  void SendCommand(const uint32_t* words, int count);
  // Waits for every transfer in flight and the status read; the ring starts
  // again at slot 0.
  void FinishCommands();
  // Non-zero while any transfer is in flight.
  int ActiveXfers() const { return live_[0].load() ? kRingSlots : 0; }

  // Status word of the last read.
  float LastTemperature() const { return temperature_.load(); }
  bool WaveformIDEcho() const { return waveformIDEcho_.load(); }
  bool StatusFlag() const { return statusFlag_.load(); }
  // Reads the status word now, unless the ride-along read is live (then
  // qraInvalidOperationErr and nothing read). A failure sets the sticky
  // error; `celsius` is the last temperature either way.
  int DirectReadTemp(float& celsius);

  // Vendor requests; each returns the USB status after it (qraNoError or
  // qraUSBTransferErr) and is skipped once the sticky error is set.
  int FirmwareVersion();  // 0 on failure
  int SetSpiMode(bool on);
  int ReadFlash(int page, uint8_t* dst);  // dst: kFlashPageBytes
  int WriteFlash(int page, const uint8_t* src);
  int ClearFlash(int sector);  // 256 pages from page sector × 256
  void ResetDevice();
  void InitializeCDCE6214();
  void SetDACClock(double hz);
  void ConfigLMXSPI(const uint32_t* frames, long n);
  void ReconfigLMXFreq(uint32_t n, uint32_t num, uint32_t den);
  uint32_t ReadLMXSPIReg(int reg);
  // Polls the synthesizer's lock readback (bounded); false when it never
  // reports lock or the transport failed, and the outputs are then unset.
  bool GetCBBVals(uint32_t& core, uint32_t& cap, uint32_t& dacISet);

 private:
  // One control request under the request mutex, after a live status read
  // has been collected. False (and the sticky error set) on failure or a
  // short transfer; skipped (false) once the sticky error is set.
  bool Request(uint8_t requestType, uint8_t request, uint16_t index, uint8_t* data,
               uint16_t length);
  bool WriteCDCE(uint16_t reg, uint16_t value);
  // Collects the live status read; the mutex must be held.
  void CollectStatus();
  void Fail() { stickyError_.store(true); }

  libusb_device_handle* handle_ = nullptr;
  int serial_ = 0;
  QraDeviceType type_ = QRA50;
  std::vector<std::unique_ptr<instrument::BulkTransfer>> slots_;
  // Written by the thread driving the ring, read by ActiveXfers anywhere.
  std::atomic<bool> live_[kRingSlots] = {};
  int ringIndex_ = 0;
  std::unique_ptr<StatusRead> status_;
  std::mutex requestMutex_;  // control requests and the status read
  std::atomic<bool> stickyError_{false};
  std::atomic<float> temperature_{0.0f};
  std::atomic<bool> waveformIDEcho_{false};
  std::atomic<bool> statusFlag_{false};
};

}  // namespace qra
