#pragma once

// IQEngine: I/Q streaming from a YQ70. The unit streams 16-bit complex samples
// at 61.44 MS/s / hw; every transfer holds 64 / hw - 1 data packets followed
// by one aux packet. The engine keeps queueSize transfers in flight so that
// the unit's stream never stalls, converts and fine-tunes each block (the
// front end reaches the centre only on its 960 kHz channel grid), decimates
// the rest on the host in up to two low-pass stages (IQDecimationChain),
// stamps each block with its time and trigger and appends it to the
// IQCircularBuffer that GetIQ reads.
//
// Threads (started by Create, stopped and joined by the destructor):
// - "YQ IQ Acquisition Thread" (time-critical): talks to the transport,
//   hands the aux packets to the device, converts and tunes into the
//   20-block store. It never waits for the filter thread: a block that finds
//   the store full is dropped, and the data-loss status and the ring's
//   sample-loss flag say so.
// - "YQ IQ Filter Thread" / "YQ IQ DS and Filter Thread" (above normal):
//   decimates stored blocks and appends them to the ring.
// - the client's thread: GetIQ.
// Hand-over acquisition -> filter thread: IQWorkPipeline (instrument), whose
// blocks the acquisition thread fills and the filter thread takes in order.
// Hand-over filter thread -> client: IQStreamOutput (instrument), with yq's
// statuses. The filters are designed and their delay counted before any
// thread starts.

#include <cstdint>
#include <memory>
#include <thread>

#include "dsp/tuner.h"
#include "dsp/vector.h"
#include "yq/core/aux/aux_data.h"
#include "yq/core/settings/settings.h"
#include "yq/core/transport/device_interface.h"
#include "yq/core/transport/command_list.h"
#include "yq/engines/engine_host.h"
#include "yq/engines/iq/iq_engine_interface.h"
#include "yq/engines/iq/iq_plan.h"
#include "instrument/engines/iq/iq_stream_output.h"
#include "instrument/engines/iq/iq_work_pipeline.h"

namespace yq {

// yq's side of the kit's stream output: its statuses, host and aux block.
struct IQStreamFamily {
  using Status = YqStatus;
  using Host = EngineHost;
  using AuxBlock = AuxData;
  static constexpr Status kNoError = yqNoError;
  static constexpr Status kDataLoss = yqUncalData;
  static constexpr Status kAdcOverflow = yqADCOverflow;
  static constexpr Status kTempDrift = yqTempDrift;
  static int TransferStatus(Host& host) { return host.Transport().TransferStatus(); }
  static bool OutOfStep(const Host& host) { return host.HasFramingIssues(); }
  static Status OutOfStepStatus(int) { return yqFramingErr; }
  static bool TemperatureDrift(Host& host) { return host.StatusReader().TempWarning(); }
  // The flags come from the block's own status word.
  static instrument::IQAuxFlags HandAuxBlock(Host& host, AuxData& block) {
    host.UpdateAuxData(block);
    return {(block.statusWord & aux::kAdcOverflow) != 0, (block.statusWord & aux::kDataLost) != 0};
  }
};

class IQEngine final : public IQEngineInterface, private instrument::IQStreamOutput<IQStreamFamily> {
 public:
  static constexpr int kBlocks = 20;
  static constexpr int kTransferTimeoutMs = 2000;
  // Pause after a bad transfer, so that a unit gone away is not polled flat out.
  static constexpr int kBadTransferPauseMs = 32;

  // Starts streaming. yqNoError, or yqAllocationErr when memory or threads
  // cannot be had (`engine` is then empty, nothing left running). `host`
  // must outlive the engine.
  static YqStatus Create(EngineHost& host, const IQSettings& settings, const IQPlan& plan,
                         std::unique_ptr<IQEngine>& engine);
  // Stops the unit's stream, drains every transfer and joins both threads.
  ~IQEngine() override;

  // Fills data with count samples of the settings' type. The transport's
  // status at once; otherwise, first that applies: yqFramingErr, yqUncalData
  // (the unit or the host lost data since the last fetch), yqADCOverflow,
  // yqTempDrift, yqNoError.
  YqStatus GetIQ(void* data, int count, double* triggers, int triggerCount, int64_t* timestamp, YqBool purge,
                 int* sampleLoss, int* samplesRemaining) override;
  float GetIQScalar() const override { return LevelScalar(); }
  // The threads' loops and a waiting fetch end as at Stop, which the
  // destructor still runs to join the threads.
  void Interrupt() override { StopRunning(); }

 private:
  IQEngine(EngineHost& host, const IQSettings& settings, const IQPlan& plan);
  void StartThreads();
  void Stop();

  void AcquisitionThread();
  void StoreIQ(const uint8_t* transfer, bool triggered, int64_t triggerTicks);
  void FilterThread();

  DeviceInterface& transport_;
  const IQSettings settings_;
  const IQPlan plan_;
  const int hw_;
  const IQSoftwareStages stages_;
  const int depth_;
  const int dataBytesPerTransfer_;
  const int samplesPerTransfer_;
  const int transferBytes_;
  double filterDelay_ = 0.0;  // of the host filters, in 61.44 MS/s samples

  DSP::IQFreqTuner_32fc tuner_;
  // The 20-block store between the threads; one trigger a block.
  instrument::IQWorkPipeline<kBlocks, 1> work_;

  std::thread acquisitionThread_;
  std::thread filterThread_;
};

}  // namespace yq
