#pragma once

// The ARM build's I/Q streaming engine (mode 2). The analyzer decimates in
// hardware; the worker programs it once for the settings' centre frequency,
// streams without pause, removes the synthesizer's residual tuning error with
// an NCO running at the decimated rate, conjugates an inverted band, scales
// each packet by the one correction at the centre and puts it into a ring of
// 32 packet slots, from which the caller takes whole packets of 16384 >> d
// samples (GetSweep).
//
// Decimations: the digitizer decimates by at most 16 (d up to 4). From d = 3
// on a packet is shorter than one stream read of 4096 samples, so each read
// is cut into 4096 / packet-length packets (2 at d = 3, 4 at d = 4); d of 5
// and more would need a host decimator this build does not have, and is
// refused (ServesDecimation).
//
// A failed stream read sets the USB-error flag for the engine's life (every
// later getter result is -11); the samples it did not deliver are published
// as zero rather than as whatever an earlier read left in the buffer, and
// the stream goes on, so a getter is never left without packets.
//
// Threading: the worker (default scheduling) and the caller's thread.
// mutex_ guards the ready flag, the waits and the slots' contents (a reader
// the worker has lapped may be on the slot being written next); the flags,
// indices and the pending-packet count are atomics. The ready flag is
// one-shot: two packets before a getter runs wake it once. A getter's wait
// ends with the next packet or when the engine stops; the destructor releases
// a waiting getter and waits for it to leave before the slots go.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "kq/arm/engines/shared/engine_interface.h"
#include "kq/arm/engines/shared/nco_tuner.h"
#include "kq/arm/engines/shared/vt_ipps.h"
#include "kq/engines/iq/stream_packet_getters.h"
#include "kq/engines/shared/getter_gate.h"
#include "kq/engines/shared/stream_receiver.h"

namespace kqarm {

class IQEngine : public kq::StreamPacketGetters<EngineInterface> {
 public:
  static constexpr int kRingPackets = 32;
  // The largest decimation exponent the digitizer serves (factor 16).
  static constexpr int kMaxDecimationLog2 = 4;

  // The device refuses other decimations before it builds the engine.
  static bool ServesDecimation(int log2) { return log2 >= 0 && log2 <= kMaxDecimationLog2; }

  // Allocates the slots, the block and the NCO and starts the worker; nothing
  // is sent to the unit here. Throws vt_exception for a decimation the
  // digitizer cannot serve, std::bad_alloc when memory cannot be had.
  explicit IQEngine(const EngineHost& host);
  // Stops and joins the worker and returns the digitizer to undecimated
  // output.
  ~IQEngine() override;

  // The next packet (SamplesPerPacket() complex values, interleaved I, Q)
  // into iq, waiting for one when none is pending; the second array is not
  // used. 0, or -11 once a stream read has failed. A stopped engine returns
  // 0 and writes nothing.
  kqStatus GetSweep(float* iq, float* unused) override;
  // Delivers nothing: this build has no double-precision stream.
  kqStatus GetSweep(double* iq, double* unused) override;

  int SamplesPerPacket() const { return samplesPerPacket_; }
  // Packets waiting in the ring (0..31) and packets published since the
  // stream started (an owner's or a test's view of the ring).
  int PendingPackets() const { return pending_.load(); }
  std::int64_t PacketsPublished() const { return published_.load(); }
  // Callers inside a getter now.
  int GettersInside() const { return gate_.Inside(); }

 private:
  void WorkThread();
  // Configures the corrections and takes the one at the centre for the
  // levels in use.
  void GetCorrection();
  // One stream read's worth of samples (or a whole packet's, when a packet
  // spans several reads) into block_.
  void ReadBlock();
  // Tunes, conjugates when flipped, scales and publishes one packet.
  void Publish(Complex32* samples, float gain, bool flipped);

  // Takes one pending packet, if any.
  bool TakePending();
  kqStatus Result() const { return usbError_.load() ? kqUSBCommErr : kqNoError; }

  std::atomic<bool> running_{false};
  std::atomic<bool> usbError_{false};
  const int decimationLog2_;
  const int samplesPerPacket_;
  // Samples per stream read and per block: one read, or a whole packet.
  const int blockSamples_;
  const double nativeCenter_;
  const int ifType_;
  std::atomic<std::int32_t> pending_{0};
  std::atomic<std::int32_t> readIndex_{0};
  std::atomic<std::int32_t> writeIndex_{0};
  std::atomic<std::int64_t> published_{0};

  std::mutex mutex_;
  std::condition_variable changed_;
  bool ready_ = false;  // guarded by mutex_
  kq::GetterGate gate_;

  double correctionDb_ = 0.0;  // worker only: the correction at the centre
  // Worker only after construction (allocated here so that a failure leaves
  // through the constructor, never from the worker).
  Tuner nco_;
  std::unique_ptr<Complex32[]> block_;
  std::array<std::unique_ptr<Complex32[]>, kRingPackets> ring_;  // contents guarded by mutex_
  std::thread worker_;
};

}  // namespace kqarm
