#pragma once

// IQNetworkEngine: I/Q streaming from a networked unit (ZR80C,
// ZR90C).
//
// The unit streams 16-bit complex samples as UDP datagrams at its network
// base rate divided by its share of the decimation (hw, 1..8), in a command
// loop that repeats the fetch; each transfer is 2 MiB / hw bytes whose last
// 8192 are the aux block. Its 56-bit NCO tunes exactly, so the host does no
// frequency correction. Up to a total decimation of 8 the raw samples are
// stored as they came and converted only when the client reads them; above 8
// the engine converts and decimates further in one or two low-pass stages.
//
// Threads: "ZR I/Q Networked Thread" (time-critical) runs the transfers,
// hands aux blocks to the device, filters and appends to the ring buffer;
// the client's thread runs GetIQ (iq_stream_engine.h). Every filter is
// designed and its delay counted before the thread starts. The destructor
// stops the loop, drains every slot, joins the thread and restores the
// unit's default I/Q filter banks.

#include <array>
#include <atomic>
#include <cstdint>
#include <thread>

#include "dsp/vector.h"
#include "zr/core/transport/command_list.h"
#include "instrument/engines/iq/iq_decimation.h"
#include "zr/engines/iq/iq_stream_engine.h"

namespace zr {

class IQNetworkEngine final : public IQStreamEngine {
 public:
  static constexpr int kMaxTriggersPerBlock = 512;

  // Starts streaming. Throws std::bad_alloc or std::system_error when memory
  // or the thread cannot be had.
  IQNetworkEngine(IQEngineHost& host, const IQSettings& settings, const IQStreamTuning& tuning,
                  const CommandList& start, const CommandList& fetch, const CommandList& restore);
  ~IQNetworkEngine() override;

  int SamplesPerTransfer() const { return samplesPerTransfer_; }
  int TransferBytes() const { return transferBytes_; }
  int Depth() const { return depth_; }
  double DelayCompensation() const { return delayTicks_; }

  // Losses the unit reported to every networked engine of the process.
  static int DataLossCount();

 private:
  void TransferThread();
  // Converts and decimates one block in place into hostBlock_; samples kept.
  int Decimate(const uint8_t* raw);
  void StoreIQ(const void* samples, int n, const uint32_t* triggers, int nTriggers);
  void PostTransfer(int slot);
  void NoteLoss(bool reported);

  const int hw_;
  const int sw_;
  const int transferBytes_;
  const int samplesPerTransfer_;
  const int depth_;
  double delayTicks_ = 0.0;

  const CommandList start_;
  const CommandList fetch_;
  const CommandList restore_;

  instrument::IQDecimationChain decimation_;  // empty without host decimation
  DSP::Vector<Cplx32f> hostBlock_;
  std::array<double, kMaxTriggersPerBlock> triggerScratch_{};

  std::thread thread_;
};

}  // namespace zr
