#pragma once

// The USB transport of one open WZ50 (a Cypress FX3 bridge on USB 3).
//
// Threading model
// - One interface thread per unit, started by the constructor and joined by
//   the destructor, is the only thread that moves commands and data for the
//   unit: it opens and claims the unit, then waits for commands in a
//   one-deep slot, writes each to bulk endpoint 0x01 and answers it (a
//   command whose write failed gets no answer read):
//     sweep packets (opcode 0 mode 1 or 6, opcode 5): reads the sweep's data pairs
//       and hands each whole pair to the device (DataSink::StoreData);
//     streaming packets (opcode 0 mode 2 or 3): reads pairs until a command
//       arrives while the device streams; a stop request is written at once
//       and the transfers still out are flushed up to the unit's end marker
//       (a stop whose write failed leaves the unit streaming: so does the
//       thread, for the stop to be sent again);
//     flash reads (opcode 17): reads the 64 KiB page into FlashBuf();
//     anything else: nothing more.
//   Before a command that reads data, when the last such command's transfers
//   failed, what the unit still holds on 0x81 and 0x82 is read and discarded
//   until both stay empty, so that the new data start in step.
//   Eight pairs of 2 x 256 KiB bulk IN transfers (endpoints 0x81 and 0x82)
//   are kept in flight, allocated once at open.
// - Callers queue commands with AddCommand from their own thread and learn
//   the outcome from TransferStatus once the thread is idle again
//   (WaitUntilIdle). Nothing serialises two callers on one unit beyond the
//   slot itself.
// - The transfer status is sticky for one command: it is cleared when the
//   thread takes a command and then keeps the first failure of it (not reset
//   within a streaming run).
// - The thread runs in the real-time class at the highest priority where the
//   system grants it.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "wz/core/transport/data_sink.h"
#include "wz/core/transport/device_command.h"
#include "wz/core/transport/tracking_generator.h"
#include "wz/core/transport/transfer_pair.h"
#include "wz/core/wz_api.h"
#include "instrument/transport/usb_bus_address.h"
#include "instrument/units/open_refusal.h"

struct libusb_device_handle;

namespace wz {

class DeviceInterface {
 public:
  // Transport states.
  static constexpr int kStateOpen = 0;
  static constexpr int kStateClosed = 1;  // not found, not claimed, or ended
  static constexpr int kStateStarting = 2;

  static constexpr int kPairs = 8;
  static constexpr int kFlashPageBytes = 0x10000;

  // Starts the interface thread for the unit with this serial number and
  // returns once it has opened and claimed the unit (State() 0) or given up
  // (State() 1: not attached, already open in this process, or not
  // claimable). What stood in the way is noted on the calling thread
  // (instrument/units/open_refusal.h). Blocks for the USB listing and open.
  explicit DeviceInterface(int32_t serial);
  // Closes: a sweep read submits no more pairs and a stream is ended and
  // flushed; a command still in the slot is written to the unit all the same
  // (the preset after a failed open, the WZ50D's standby); then the thread
  // ends, what is in flight is cancelled, and the unit is released, closed
  // and forgotten as open. Blocks for at most the transfers still out.
  ~DeviceInterface();
  DeviceInterface(const DeviceInterface&) = delete;
  DeviceInterface& operator=(const DeviceInterface&) = delete;

  int State() const;
  // The tracking-generator accessory used with this unit; not connected
  // until a client attaches it.
  TGInterface& TrackingGenerator() { return trackingGenerator_; }
  // The serial number the transport was created for.
  int32_t Serial() const { return serial_; }
  // 1 WZ50A, 2 WZ50C, 3 WZ50D; 0 when the unit was not opened.
  int32_t GetDeviceType() const { return deviceType_; }
  // 1 or 2 for a WZ50C, else 0.
  int32_t WZ50CRev() const { return revision_; }
  // 0, or the first failure of the current command: -14 the unit left the
  // bus or data came back short, -15 a transfer or the command write failed,
  // -18 a streaming transfer was refused with an I/O error. A stop request
  // written while streaming is not the stream's command: its failure is
  // told by WaitUntilWritten alone.
  int TransferStatus() const { return transferStatus_.load(); }
  // True while the transport is open and no command is being sent or
  // answered: from the open until the thread takes a command, and again once
  // it waits for the next.
  bool IsIdle() const;
  int CommandsQueued() const;
  // The last flash page read (64 KiB). Read it once WaitUntilIdle returned.
  const uint8_t* FlashBuf() const { return flashBuffer_.data(); }

  // The device that receives the data (null: data are dropped). Set it
  // before queueing a command that reads data.
  void SetDevice(DataSink* device) { device_.store(device); }

  // Waits while a command occupies the slot, then copies `command` into it.
  // False, with nothing queued, when the transport is not open (the thread
  // never started, has ended or is closing).
  bool AddCommand(const DeviceCommand& command);
  // Block until the thread has taken the queued command (true), or has ended
  // (false).
  bool WaitUntilSlotEmpty();
  // Block until the thread has written the queued command to the unit or
  // failed to: 0 once written, the write's status (-14, -15) when it failed,
  // -14 when the thread ended without writing it.
  int WaitUntilWritten();
  // Block until the thread has answered every queued command and waits for
  // the next (true), or has ended (false).
  bool WaitUntilIdle();
  // WaitUntilIdle, which also ends once `givenUp` is set and WakeWaiters
  // called: a caller can stop waiting for data the unit still sends (it
  // cannot cancel a sweep), the thread reading them on.
  static constexpr int kIdle = 0;
  static constexpr int kEnded = 1;
  static constexpr int kGivenUp = 2;
  int WaitUntilIdleOrGivenUp(const std::atomic<bool>& givenUp);
  // Wakes the waits above, from any thread, after a flag they test was set.
  void WakeWaiters();

  // WZ50D only (else -17): writes the 201 core-band-bias values, in index
  // order, with vendor request 0xC5 (value 0, index i, 2 bytes, host order),
  // 1000 ms each. -14 at the first request that fails or moves fewer than 2
  // bytes, or when the unit is not open; 0. Runs on the caller's thread
  // beside the interface thread's transfers.
  int WriteCoreBandBias(const uint16_t* table);
  // Reading the table back is not supported: -17.
  int GetCoreBandBias(uint16_t* table);
  // A unit whose flash holds no table needs none generated: 0.
  int GenerateCoreBandBias() { return wzNoError; }
  bool HasGeneratedCBB() const { return true; }

 private:
  // interface_thread.cpp: the thread's life and its command loop.
  void InterfaceThread();
  bool OpenUnit();
  void Init();
  void Idle();
  void CleanUp();
  void Publish(int state);
  // Waits for a command (true) or, with none left, for the transport to
  // close (false); takes the command into current_ without emptying the slot.
  bool TakeCommand();
  // Empties the slot, keeping the status of its command's write.
  void ReleaseSlot(int writeStatus);
  // 0 once the unit has the command, else the write's status.
  int SendCommand(const DeviceCommand& command);
  void Dispatch(const DeviceCommand& command);
  void SetStatus(int status);

  // data_loops.cpp: the data paths.
  void SweepRead(const DeviceCommand& command);
  void Streaming();
  void FlushBuffers();
  void ReadFlashPage();
  // Discards what the unit still holds on the data endpoints; true once both
  // came empty, false when the unit kept sending or a read failed.
  bool DrainLeftOverData();
  static bool ReadsData(const DeviceCommand& command);
  void SubmitNextPair(bool streaming);
  PairOutcome ReapOldestPair();
  int Outstanding() const { return static_cast<int>(pairsSubmitted_ - pairsReaped_); }
  bool CommandWaiting() const;

  const int32_t serial_;
  TGInterface trackingGenerator_;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  DeviceCommand command_;           // the slot: written by callers while queued_ is 0
  int queued_ = 0;                  // guarded by mutex_
  int lastWriteStatus_ = 0;         // guarded by mutex_: of the last command taken out of the slot
  bool idle_ = false;               // guarded by mutex_; true only while open
  int state_ = kStateStarting;      // guarded by mutex_
  std::atomic<bool> closing_{false};  // set under mutex_ by the destructor
  std::atomic<int> transferStatus_{0};
  std::atomic<DataSink*> device_{nullptr};

  // Written by the thread before it publishes the open state.
  int32_t deviceType_ = 0;
  int32_t revision_ = 0;
  libusb_device_handle* handle_ = nullptr;
  instrument::UsbBusAddress where_;
  instrument::openrefusal::Noted openRefusal_;  // what the thread's open met

  // The interface thread's own.
  DeviceCommand current_;   // the command being answered
  // The last command that read data failed: the endpoints are drained
  // before the next one is sent.
  bool dataMayBeOutOfStep_ = false;
  int pairsRemaining_ = 0;  // to submit for the current sweep; -1 while streaming
  // Running counts (wrapping): ring position = count mod kPairs.
  uint32_t pairsSubmitted_ = 0;
  uint32_t pairsReaped_ = 0;
  std::array<std::unique_ptr<TransferPair>, kPairs> ring_;
  std::vector<uint8_t> flashBuffer_;

  std::thread thread_;
};

}  // namespace wz
