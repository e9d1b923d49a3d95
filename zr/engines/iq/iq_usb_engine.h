#pragma once

// IQUSBEngine: I/Q streaming from a USB unit.
//
// The unit streams 16-bit complex samples at the base rate divided by its
// share of the decimation (hw, 1..8); every transfer holds 64 / hw - 1 units
// of 8192 bytes of samples followed by one aux block. The engine keeps 2..16
// transfers in flight so that the unit's stream never stalls, converts and
// tunes each block (the NCO reaches the centre only to 244 kHz), decimates
// the rest on the host in up to two low-pass stages (or applies the band
// filter of the software-filter flag), stamps each block from the aux block
// that follows it, turns trigger ticks into output-sample positions and
// appends the result to its IQCircularBuffer.
//
// Threads:
// - "ZR IQ USB Thread" (time-critical): talks to the transport, hands aux
//   blocks to the device, converts and tunes into the 20-entry work ring. It
//   never blocks on the work thread: a block that finds the work ring full is
//   dropped, and the next entry filled carries the gap (as does the entry of
//   a block whose aux block reports lost data) so that the work thread
//   raises the sample-loss flag where the gap lies in the stream.
// - "ZR IQ Work Thread" / "ZR IQ SW Filter Work Thread" (above normal):
//   filters and decimates work-ring entries and appends them to the ring
//   buffer.
// - the client's thread: GetIQ (iq_stream_engine.h).
// Hand-over USB -> work thread: IQWorkPipeline (instrument), whose entries
// the USB thread fills and the work thread takes in order.
// Every filter is designed and its delay counted before any thread starts.

#include <cstdint>
#include <thread>

#include "dsp/tuner.h"
#include "dsp/vector.h"
#include "zr/core/transport/command_list.h"
#include "instrument/engines/iq/iq_decimation.h"
#include "instrument/engines/iq/iq_work_pipeline.h"
#include "zr/engines/iq/iq_stream_engine.h"

namespace zr {

class IQUSBEngine final : public IQStreamEngine {
 public:
  static constexpr int kWorkRingEntries = 20;
  static constexpr int kMaxTriggersPerBlock = 512;
  static constexpr int kStageTaps = 2049;
  static constexpr int kBandFilterTaps = 65;

  // Starts streaming. Throws std::bad_alloc or std::system_error when memory
  // or threads cannot be had (nothing is left running then).
  IQUSBEngine(IQEngineHost& host, const IQSettings& settings, const IQStreamTuning& tuning,
              const CommandList& start, const CommandList& fetch);
  // Stops the unit's stream, drains every slot and joins both threads.
  ~IQUSBEngine() override;

  // Designs the host filters of a stream into `chain`: the band filter of the
  // software-filter flag up to a decimation of 8, else the decimation stages
  // for what the unit's `hw` leaves. Returns their delay in 250 MHz ticks.
  static double BuildHostFilters(const IQSettings& settings, int hw, instrument::IQDecimationChain& chain);

  // Derived sizes, for tests and benchmarks.
  int SamplesPerTransfer() const { return samplesPerTransfer_; }
  int TransferBytes() const { return transferBytes_; }
  int Depth() const { return depth_; }
  // Ticks of the 250 MHz clock by which the output lags the unit's sample
  // counter reference: instrument and host filter delays.
  double DelayCompensation() const { return delayTicks_; }

 private:
  void USBThread();
  void WorkThread();
  void StoreIQ(const uint8_t* block, const uint32_t* triggers, int nTriggers);
  void Join();

  const int hw_;
  const int sw_;
  const int unitsPerTransfer_;
  const int iqBytesPerTransfer_;
  const int samplesPerTransfer_;
  const int transferBytes_;
  const int depth_;
  const double ratio_;  // ticks per base-rate sample
  double delayTicks_ = 0.0;

  const CommandList start_;
  const CommandList fetch_;

  DSP::IQFreqTuner_32fc tuner_;
  instrument::IQWorkPipeline<kWorkRingEntries, kMaxTriggersPerBlock> work_;

  std::thread usbThread_;
  std::thread workThread_;
};

}  // namespace zr
