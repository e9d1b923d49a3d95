#pragma once

// The fast sweep: the instrument computes the spectra itself. Its FFT runs
// at 250 MS/s and returns per step blocks of 16-bit levels in hundredths of
// a dB; the host only reorders, corrects and stitches them. Steps below 17
// each cover one LO step (39.0625 MHz), later ones four (156.25 MHz); the two
// kinds meet at 609.375 MHz. Detector, video units, VBW and sweep time do not
// act on it. It alone offers a GPIO output state per queue position.
//
// FastSweepEngine threads:
// - the acquisition thread ("EngineSweepFast::AcquisitionThread", normal
//   priority): sends the packets, keeps data transfers of at most 256 KiB in
//   flight (SweepTransferLoop), converts the result blocks into the
//   position's trace and hands aux blocks to the device;
// - the caller's thread: Create (which loads the FFT window into the unit
//   before the acquisition thread exists, so that it never overlaps the
//   device's own use of slot 0), StartSweep, FinishSweep with the reassembly
//   of the trace, QueueGPIO, destruction; never two at once. Interrupt may
//   come from another thread while FinishSweep waits.
// A position's outcome is published under its own lock (SweepState); its
// GPIO packet is the caller's alone and is copied for each sweep it starts.

#include <array>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "zr/core/aux/aux_data.h"
#include "zr/core/transport/command_list.h"
#include "zr/core/zr_api.h"
#include "instrument/engines/sweep/command_queue.h"
#include "instrument/engines/sweep/sweep_transfer_loop.h"
#include "instrument/engines/sweep/sweep_xfer_info.h"
#include "instrument/rings/threaded_deque.h"
#include "zr/engines/sweep/sweep_engine_host.h"
#include "instrument/engines/sweep/sweep_state.h"
#include "zr/engines/sweep/sweep_engine_interface.h"
#include "zr/engines/fast_sweep/fast_sweep_plan.h"

namespace zr {

class DeviceInterface;

class FastSweepEngine;

// The whole configuration of a fast sweep: plan, pending ZR90 band power,
// and the engine (created with the device's GPIO word), which replaces
// `engine`. Loads the FFT window into the unit (blocks for up to a few
// seconds when the unit does not answer). 0, or -13 with `engine` empty.
ZrStatus BuildFastSweepEngineFromPlan(SweepPlanDevice& device, ZrSweepSettings& settings, SweepEngineHost& sweepDevice,
                                      DeviceInterface& transport, std::unique_ptr<FastSweepEngine>& engine);

class FastSweepEngine final : public SweepEngineInterface {
 public:
  // Loads the window (the plan's start list, twice), then starts the
  // acquisition thread. 0, or -13 when buffers or the thread cannot be had.
  // `device` and `transport` must outlive the engine.
  static ZrStatus Create(SweepEngineHost& device, DeviceInterface& transport, const ZrSweepSettings& settings,
                         const FastSweepPlan& plan, uint32_t gpioWord, std::unique_ptr<FastSweepEngine>& engine);
  ~FastSweepEngine() override;

  static bool IsValidSweepPos(int pos) { return static_cast<unsigned>(pos) < instrument::kSweepQueuePositions; }
  bool HasActiveSweeps() const override;

  // Queues one sweep on pos, with the position's GPIO state. Does not block.
  //   the transport's transfer status (-6), at once, after a bad transfer
  //   -10  pos outside 0..15, or a sweep is active on it
  //   -13  the position's trace cannot be allocated
  //   0
  ZrStatus StartSweep(int pos) override;

  // Waits for the sweep at pos, reassembles its trace and writes
  // settings.sweepSize points to min and max (the same values) and its time
  // stamp (ns since 1970) to time; each pointer may be null. Returns:
  //   the transport's transfer status (-6), at once, without waiting; the
  //        position stays active
  //   -10  pos outside 0..15 or no sweep active on it
  //   -11  the stream was out of step; 3 lost data; 2 ADC overflow;
  //   4    temperature drift; else 0
  ZrStatus FinishSweep(int pos, float* min, float* max, int64_t* time) override;
  // Stops the acquisition thread and abandons every position.
  bool Interrupt() override;

  // The GPIO output byte the unit sets before every later sweep started on
  // pos (a register write in the first packet of its command list). -10 for
  // a position outside 0..15; else 0. A sweep already queued keeps its state.
  ZrStatus QueueGPIO(int pos, uint8_t state) override;

  // Acquisition thread only: sinks of the transfer loop and the accounting.
  void OnTransfer(const uint8_t* data, int requested, int transferred);
  void OnData(int32_t pos, const uint8_t* blocks, uint32_t count);
  void OnAux(int32_t pos, const uint8_t* blocks, uint32_t count, bool firstOfSweep, bool lastOfSweep);

 private:
  using Packet = std::array<uint8_t, instrument::CommandQueue::kPacketBytes>;

  FastSweepEngine(SweepEngineHost& device, DeviceInterface& transport, const ZrSweepSettings& settings,
                  const FastSweepPlan& plan, uint32_t gpioWord);
  void LoadWindow();
  // Owner's thread, or an interrupting one: the acquisition thread stopped
  // and joined.
  void StopThread();
  void Reassemble(instrument::SweepState& state);

  SweepEngineHost& device_;
  DeviceInterface& transport_;
  const ZrSweepSettings settings_;
  const SweepSetup setup_;
  const CommandList startList_;
  const CommandList sweepList_;
  const int64_t traceFloats_;  // per trace: unitsPerPass x stepCount x 4096
  uint32_t gpioWord_;          // caller's thread

  instrument::CommandQueue commandQueue_;
  instrument::ThreadedDeque<instrument::SweepXferInfo> xferInfo_;
  instrument::SweepStates states_;
  // Per position: the first packet with its GPIO words as QueueGPIO leaves
  // it (caller's thread), and the copy its queued sweep sends.
  std::array<Packet, instrument::kSweepQueuePositions> gpioPackets_{};
  std::array<Packet, instrument::kSweepQueuePositions> queuedPackets_{};
  std::vector<float> half_;  // caller's thread: scratch of fftSize / 2

  bool shortTransfer_ = false;  // acquisition thread: the transfer being distributed
  AuxData auxBlock_{};          // acquisition thread
  instrument::SweepTransferLoop<DeviceInterface, FastSweepEngine> transferLoop_;
  std::thread thread_;
};

}  // namespace zr
