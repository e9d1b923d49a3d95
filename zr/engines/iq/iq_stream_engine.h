#pragma once

// IQStreamEngine: what the USB and network I/Q streaming engines share — the
// kit's IQStreamOutput (the ring between their producer thread and the
// client, its semaphore, the ADC-overflow and data-loss flags, and the fetch
// over them) with zr's statuses, and GetIQ on it.
//
// Fetch statuses, first that applies: the transport's status (-6) ends a
// fetch at once, outputs unwritten; -11 when the last aux block was out of
// step (the transport's status in its place when a transfer has failed
// since); 3 when the unit reported lost data since the last fetch; 2 when
// the producer saw an ADC overflow since the last fetch; 4 while the device
// reports temperature drift; 0.
//
// Threading: the derived engine's producer thread calls Publish and
// HandAuxBlock; the client's thread calls GetIQ. The derived destructor stops
// and joins its threads before this part is destroyed. Waits are bounded: a
// fetch wakes at least every instrument::kIQFetchWaitSlice to look at the
// transport's status, which the transport sets within its transfer time-out
// when the unit stops.

#include "instrument/engines/iq/iq_ring_fetch.h"
#include "instrument/engines/iq/iq_stream_output.h"
#include "zr/core/aux/aux_data.h"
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

// zr's side of the kit's stream output: its statuses, host and aux block.
struct IQStreamFamily {
  using Status = ZrStatus;
  using Host = IQEngineHost;
  using AuxBlock = AuxData;
  static constexpr Status kNoError = zrNoError;
  static constexpr Status kDataLoss = zrUncalData;
  static constexpr Status kAdcOverflow = zrAdcOverflow;
  static constexpr Status kTempDrift = zrTempDrift;
  static int TransferStatus(Host& host);
  static bool OutOfStep(const Host& host) { return host.HasSyncIssues(); }
  // A transfer that failed while the samples were read leaves a sync issue
  // behind it (what arrived held no whole aux block); the transport's status,
  // set before it, is the cause and is reported in its place.
  static Status OutOfStepStatus(int transferStatus) {
    return transferStatus != zrNoError ? static_cast<ZrStatus>(transferStatus) : zrSyncErr;
  }
  static bool TemperatureDrift(Host& host);
  // The unit's loss count changing counts like its data-loss bit.
  static instrument::IQAuxFlags HandAuxBlock(Host& host, AuxData& block);
};

class IQStreamEngine : public IQEngineInterface, protected instrument::IQStreamOutput<IQStreamFamily> {
 public:
  ZrStatus GetIQ(IQPacket* packet) override;
  float GetIQScalar() const override { return LevelScalar(); }
  // The producer's loops and a waiting fetch end as at the engine's stop;
  // the derived destructor still stops the unit and joins the threads.
  void Interrupt() override { StopRunning(); }

 protected:
  // Transfer time-out of every data transfer (ms).
  static constexpr int kTransferTimeoutMs = 2000;
  // Pause after a bad transfer, so that a unit gone away is not polled flat out.
  static constexpr int kBadTransferPauseMs = 32;

  IQStreamEngine(IQEngineHost& host, const IQSettings& settings, const IQStreamTuning& tuning);
  ~IQStreamEngine() override = default;

  const IQStreamTuning tuning_;
};

}  // namespace zr
