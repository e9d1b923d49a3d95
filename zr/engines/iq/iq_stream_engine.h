#pragma once

// IQStreamEngine: what the USB and network I/Q streaming engines share — the
// IQCircularBuffer between their producer thread and the client, the data
// semaphore the producer posts after every appended block, the ADC-overflow
// and data-loss flags, and the fetch (GetIQ) over them.
//
// Fetch statuses, in order of precedence (lowest first): 0; 4 while the
// device reports temperature drift; 2 when the producer saw an ADC overflow
// since the last fetch; 3 when the unit reported lost data since the last
// fetch; -11 when the last aux block was out of step. The transport's status
// (-6) ends a fetch at once, outputs unwritten.
//
// Threading: the derived engine's producer thread calls Publish and the flag
// setters; the client's thread calls GetIQ. The derived destructor stops and
// joins its threads before this part is destroyed. Waits are bounded: a fetch
// wakes at least every kFetchWaitSlice to look at the transport's status,
// which the transport sets within its transfer time-out when the unit stops.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <semaphore>

#include "zr/core/aux/aux_data.h"
#include "instrument/rings/iq_circular_buffer.h"
#include "zr/engines/iq/iq_engine_host.h"
#include "zr/engines/iq/iq_engine_interface.h"

namespace zr {

// What a plan hands its streaming engine besides the settings and lists (the
// parts of its PatchSetup that the engines read).
struct IQStreamTuning {
  int hwDecimation = 1;          // the instrument's share of the decimation, 1..8
  double tunedFrequency = 0.0;   // Hz that the instrument's NCO reaches
  float levelOffsetDb = 0.0f;    // level correction of float output
};

// Transfers kept in flight for a queue of queueSizeMs: each is 2.62144 ms of
// data at the full rate (64 units of 2048 samples at 50 MS/s); 2..16.
int IQTransferDepth(float queueSizeMs);

class IQStreamEngine : public IQInterface {
 public:
  static constexpr std::chrono::milliseconds kFetchWaitSlice{50};

  ZrStatus GetIQ(ZrIQPacket* packet) override;
  float GetIQScalar() const override { return levelScalar_; }

 protected:
  // Transfer time-out of every data transfer (ms).
  static constexpr int kTransferTimeoutMs = 2000;
  // Pause after a bad transfer, so that a unit gone away is not polled flat out.
  static constexpr int kBadTransferPauseMs = 32;

  IQStreamEngine(IQEngineHost& host, const ZrIQSettings& settings, const IQStreamTuning& tuning);
  ~IQStreamEngine() override = default;

  // Producer side: stores one block and wakes the fetch.
  void Publish(const void* samples, int n, const double* triggers, int nTriggers, int64_t time);
  // Copies the aux block that ends a transfer (any alignment) and hands it to
  // the device; then NoteAuxStatus, whose result it returns.
  bool HandAuxBlock(const uint8_t* bytes);
  // Reads the flags of the aux block just handed to the device. A change of
  // the unit's loss count counts like its data-loss bit. True when the block
  // reported lost data: a gap in the stream before this block's samples,
  // which the caller marks in the ring from the thread that appends them
  // (IQCircularBuffer::MarkSampleLoss places it before the next Append).
  bool NoteAuxStatus();
  bool Running() const { return running_.load(std::memory_order_acquire); }
  void StopRunning() { running_.store(false, std::memory_order_release); }

  IQEngineHost& host_;
  const IQStreamTuning tuning_;
  instrument::IQCircularBuffer ring_;

 private:
  const float levelScalar_;
  // The device reads aux blocks in place as 64-bit fields: never overlay one
  // on a transfer buffer at an arbitrary offset.
  AuxData aux_;
  std::counting_semaphore<> dataReady_{0};
  std::atomic<bool> running_{true};
  std::atomic<bool> adcOverflow_{false};
  std::atomic<bool> dataLoss_{false};
};

}  // namespace zr
