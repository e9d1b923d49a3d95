#pragma once

// IQEngine: the I/Q streaming engine (mode 2). Its worker programs the
// analyzer once for the settings' centre frequency, streams without pause,
// removes the synthesizer's residual tuning error with an NCO, filters and
// decimates by 2^d with the calibration folded into the first filter stage
// (Decimator), and appends each block of 16384 >> d complex samples to an
// IQCircularBuffer, from which GetIQ reads, and to a 32-slot packet ring,
// from which the sweep getters take whole packets.
//
// Threading: the worker (SCHED_FIFO when the system grants it) and the
// caller's thread. mutex_ guards the ready flag, the condition-variable
// waits and the copies into and out of the packet ring's slots (a reader
// the worker has lapped may be on the slot being written); the ring buffer has its own lock; the flags, the
// indices and the pending-packet count are atomics. The worker sets the
// ready flag after every block (one-shot: two blocks before a getter runs
// wake it once). A getter's wait is bounded by the worker's next block or
// its first failed read (one read time-out), after which no getter waits:
// what the ring holds is delivered, then the failure returned at once,
// rather than after a read time-out for every block the request still
// needed. The destructor releases a getter that is waiting on another
// thread and waits for it to leave before it joins the worker.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "kq/core/transport/device_interface.h"
#include "kq/engines/iq/decimator.h"
#include "kq/engines/shared/aligned_array.h"
#include "kq/engines/iq/stream_packet_getters.h"
#include "kq/engines/shared/getter_gate.h"
#include "kq/engines/shared/stream_receiver.h"
#include "kq/engines/shared/engine_interface.h"
#include "kq/engines/shared/nco_tuner.h"
#include "instrument/rings/iq_start_time.h"

namespace kq {

class IQEngine : public StreamPacketGetters<EngineInterface> {
 public:
  static constexpr int kRingPackets = 32;

  // Allocates every buffer and starts the worker; nothing is sent to the
  // unit here. Throws vt_exception when memory cannot be had.
  explicit IQEngine(const EngineHost& host);
  ~IQEngine() override;

  // One packet (SamplesPerPacket() complex values, interleaved I, Q) from the
  // packet ring into the first array; the second is not used.
  kqStatus GetSweep(float* iq, float* unused) override;
  kqStatus GetSweep(double* iq, double* unused) override;

  // Waits until p->iqCount samples have been read into p->iqData (purging
  // first when p->purge is set); then the ring's fill, its loss flag (read
  // and cleared) and the time of the first sample delivered. 0, or -11 once
  // a data read has failed: then it waits no more, and returns with what the
  // ring held. A stopped engine returns 0 and writes nothing.
  kqStatus GetIQ(kqIQPacket* p);

  int SamplesPerPacket() const { return samplesPerPacket_; }
  // Callers inside a getter now (an owner's or a test's check).
  int GettersInside() const { return gate_.Inside(); }

 private:

  void WorkThread();
  // The next block's packets from the stream into block_; false at the
  // first read that fails (the block is dropped: its samples are not all
  // the unit's).
  bool ReadBlock();
  // Marks the stream failed and wakes every getter, then pauses before the
  // worker reads again.
  void ReportFailedRead();
  // Configures the corrections and fills correction_ for the levels in use.
  void BuildCorrectionArray();
  // Publishes one decimated block of SamplesPerPacket() samples; `index`
  // counts the blocks since the stream started.
  void Publish(const Ipp64fc* block, std::int64_t index);

  // Caller: one wait for the ready flag, which it then clears; no wait once
  // a read has failed.
  void WaitForBlock();
  template <typename T>
  kqStatus TakePacket(T* out, bool untilPending);
  kqStatus Result() const { return usbError_.load() ? kqUSBCommErr : kqNoError; }

  std::atomic<bool> running_{false};
  std::atomic<bool> usbError_{false};
  const int decimationLog2_;
  const int samplesPerPacket_;
  const double nativeCenter_;
  const int ifType_;
  std::atomic<int32_t> pending_{0};
  std::atomic<int32_t> readIndex_{0};
  std::atomic<int32_t> writeIndex_{0};

  std::mutex mutex_;
  std::condition_variable changed_;
  bool ready_ = false;  // guarded by mutex_
  GetterGate gate_;

  instrument::IQCircularBuffer<instrument::IQStartTime>::Store bufferStore_;
  instrument::IQCircularBuffer<instrument::IQStartTime> buffer_;
  // Worker only, after construction (allocated here so that a failure
  // leaves through the constructor, never from the worker).
  Decimator decimator_;
  Tuner nco_;
  AlignedArray<Ipp64fc> block_;
  AlignedArray<IQSample> packet_;
  AlignedArray<Ipp32fc> conversion_;
  std::array<AlignedArray<Ipp64fc>, kRingPackets> ring_;  // contents guarded by mutex_
  AlignedArray<double> correction_;                      // worker only, dB per FFT bin
  std::thread worker_;
};

}  // namespace kq
