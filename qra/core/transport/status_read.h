#pragma once

// The generator's status word, read by the asynchronous vendor request 0xB1
// (two bytes, little-endian): temperature in 1/16 °C with a sign bit, the
// waveform ID the unit is playing, and a flag bit that is recorded only.
// The read rides along with the command stream (DeviceInterface), so that the
// temperature and the waveform echo stay current without polling.
//
// One thread at a time drives it (DeviceInterface serialises it with its control
// requests); its completion is marked by BulkTransferCallback and reaped
// through libusb_handle_events_timeout_completed on the calling thread.

#include <cstdint>
#include <memory>

struct libusb_device_handle;
struct libusb_transfer;

namespace qra {

struct StatusWord {
  float celsius = 0.0f;
  bool waveformID = false;  // bit 14
  bool flag = false;        // bit 15

  static StatusWord Decode(uint16_t word);
};

class StatusRead {
 public:
  explicit StatusRead(libusb_device_handle* handle);
  // Cancels a read still in flight and reaps it (bounded).
  ~StatusRead();
  StatusRead(const StatusRead&) = delete;
  StatusRead& operator=(const StatusRead&) = delete;

  // Submits the read (2000 ms time-out); false when libusb refused it.
  bool Begin();
  bool Live() const { return live_; }
  // Waits for the live read; true with `word` decoded when it completed with
  // both bytes, false for a refused, failed, short or timed-out read (a
  // timed-out one is cancelled first).
  bool Finish(StatusWord& word);

 private:
  bool AwaitCallback(int timeoutMs);

  libusb_device_handle* const handle_;
  libusb_transfer* const transfer_;
  std::unique_ptr<int> completion_;
  // The 8-byte setup packet and the 2-byte reply.
  uint8_t buffer_[10] = {};
  bool live_ = false;
};

}  // namespace qra
