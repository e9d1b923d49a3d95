#pragma once

// SweepEngine: the normal sweep engine. It replays one sweep's
// command list for every sweep started on one of 16 queue positions, streams
// the captured samples into a ring, turns each step into spectra, applies
// the step's level corrections and stitches the steps into the position's
// minimum and maximum traces. Sweeps are captured and processed in start
// order and may be finished in any order.
//
// A step is taken in piece by piece as its samples arrive, never held whole:
// a long sweep time gives a step seconds of samples (400 MB a second), so
// the ring stays the size the plan gave it (whole steps of the length the
// RBW and VBW ask for) whatever the sweep time. The sweep time's extra
// averages transform every sample four times over; where the host does that
// slower than the unit streams (50 MS/s: on a current desktop core, FFTs of
// 16K points and up, RBWs below about 6 kHz) and the ring fills, the transfer
// thread waits and the sweep reports 7.
//
// Threads (all started by Create, stopped and joined by the destructor):
// - the transfer thread ("ZR Sweep USB Thread", time-critical): sends the
//   command packets, keeps data transfers in flight (SweepTransferLoop),
//   copies the 16-bit samples into the ring as they came (the work threads
//   convert them as they window them) and hands each sweep's first aux
//   block to the device;
// - two work threads ("ZR Sweep Work Thread"): each claims steps in order
//   and processes each as it arrives with its own SweepProcessor and
//   scratch, so processing takes no lock.
// - the caller's thread: StartSweep, FinishSweep, HasActiveSweeps,
//   destruction; never two of them at once. Interrupt may come from another
//   thread while FinishSweep waits.
// Hand-over: the claim lock of SweepEngineThreads guards the claims (pending
// positions, arrived units) and the running flag; idle work threads wait
// without holding it, so StartSweep can always queue. The ring's fill level
// is atomic.
// A position's outcome is published under its own lock (SweepState).
// The steps claimed once FinishSweep waits for their position go straight
// into the caller's outputs; only those claimed before are stitched into the
// position's traces and copied out. A sweep finished as soon as it is started
// thus never passes its traces from the work threads' cores to the caller's
// and back: the traces (megabytes each) are the largest data a short sweep
// moves.
//
// A sweep completes when its last step is stitched and its aux block (time
// stamp, warning flags) has been handled, whichever comes last.

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "dsp/vector.h"
#include "zr/core/aux/aux_data.h"
#include "zr/core/transport/command_list.h"
#include "zr/core/zr_api.h"
#include "instrument/engines/sweep/command_queue.h"
#include "instrument/engines/sweep/sweep_engine_threads.h"
#include "instrument/rings/sweep_sample_ring.h"
#include "instrument/engines/sweep/sweep_transfer_loop.h"
#include "instrument/engines/sweep/sweep_xfer_info.h"
#include "instrument/rings/threaded_deque.h"
#include "zr/engines/sweep/sweep_engine_host.h"
#include "instrument/engines/sweep/sweep_state.h"
#include "zr/engines/sweep/sweep_engine_interface.h"
#include "zr/engines/sweep/sweep_plan.h"
#include "zr/engines/sweep/sweep_plan_normal.h"
#include "zr/engines/sweep/sweep_processor.h"

namespace zr {

class DeviceInterface;

class SweepEngine final : public SweepEngineInterface {
 public:
  // Builds the engine for one plan and starts its threads. Returns 0, or -13
  // when its buffers or threads cannot be had (`engine` is then empty).
  // `device` and `transport` must outlive the engine.
  static ZrStatus Create(SweepEngineHost& device, DeviceInterface& transport, const ZrSweepSettings& settings,
                         const NormalSweepPlan& plan, std::unique_ptr<SweepEngine>& engine);

  // Stops and joins the threads. Sweeps still queued are abandoned: finish
  // every position first (Device::DestroyEngines does).
  ~SweepEngine() override;

  static bool IsValidQueuePos(int pos) { return static_cast<unsigned>(pos) < instrument::kSweepQueuePositions; }
  bool HasActiveSweeps() const override;

  // Queues one sweep on position pos. Does not block.
  //   0    queued
  //   -10  pos outside 0..15, or a sweep is active on it
  //   -13  the position's traces cannot be allocated
  ZrStatus StartSweep(int pos) override;

  // Waits for the sweep at pos, then writes settings.sweepSize points from
  // the plan's start bin to min and max and its time stamp (ns since 1970) to
  // time; each pointer may be null. Returns, first that applies:
  //   -10  pos outside 0..15 or no sweep active on it (without waiting)
  //   the transport's transfer status (-6) when a transfer went bad; the
  //        position stays active until the device is reopened
  //   -11  the stream was out of step (an aux block without its magic)
  //   7    the transfer thread had to wait for the work threads (the host
  //        processed slower than the unit streamed)
  //   3    uncalibrated data: the unit reported lost data
  //   2    ADC overflow
  //   4    temperature drift since the configuration
  //   0
  ZrStatus FinishSweep(int pos, float* min, float* max, int64_t* time) override;
  // Stops the threads and abandons every position.
  bool Interrupt() override;

  // Transfer thread only: sinks of the transfer loop and of the per-sweep
  // accounting.
  void OnTransfer(const uint8_t* data, int requested, int transferred);
  void OnData(int32_t pos, const uint8_t* blocks, uint32_t count);
  void OnAux(int32_t pos, const uint8_t* blocks, uint32_t count, bool firstOfSweep, bool lastOfSweep);

 private:
  // One work thread's own processor and scratch (fftSize floats each).
  struct Worker {
    Worker(const ZrSweepSettings& settings, const SweepSetup& setup);
    SweepProcessor<Cplx16s> processor;
    DSP::Vector<float> firstMin, firstMax, secondMin, secondMax;
  };
  // Where a step's kept bins go: out[i] holds stitched point firstPoint + i,
  // for points [firstPoint, firstPoint + points); a null one takes nothing.
  struct Destination {
    float* min;
    float* max;
    int64_t firstPoint;
    int64_t points;
  };
  struct Claim {
    int pos;
    uint32_t step;
    int64_t serial;  // steps claimed before this one since the engine was built
    Destination to;
  };
  // The outputs FinishSweep waits to fill: the steps from fromStep on, claimed
  // once it waits, go straight there; the steps before it, to the position's
  // traces, from which FinishSweep copies them.
  struct CallerOutputs {
    float* min = nullptr;
    float* max = nullptr;
    uint32_t fromStep = UINT32_MAX;  // none: FinishSweep is not waiting
  };

  SweepEngine(SweepEngineHost& device, DeviceInterface& transport, const ZrSweepSettings& settings,
              const NormalSweepPlan& plan);
  bool AllocateBuffers();
  void StartThreads();

  void WorkThread(int index);
  // Work thread `index`: blocks until the next step's first unit is in the
  // ring or the engine stops (false).
  bool ClaimStep(int index, Claim& claim);
  // False when the engine stopped before the whole step arrived.
  bool ProcessStep(int index, const Claim& claim);
  // Puts the kept bins of step `step`'s `spectrum` (fftSize values) that fall
  // in [firstPoint, firstPoint + points) at their place in `out`, with the
  // step's level corrections. A null `out` takes nothing.
  void StoreStep(uint32_t step, const float* spectrum, float* out, int64_t firstPoint, int64_t points) const;

  SweepEngineHost& device_;
  DeviceInterface& transport_;
  const ZrSweepSettings settings_;
  const SweepSetup setup_;
  const CommandList sweepList_;
  const int64_t ringSamples_;
  const int64_t unitsPerStep_;  // both passes
  // Per step: where its kept bins start in the stitched trace, which holds
  // the steps' kept bins back to back in patch order from the first step's
  // first kept bin.
  std::vector<int64_t> stitchedAt_;
  int64_t traceFloats_ = 0;  // per trace: the kept bins of every step

  instrument::CommandQueue commandQueue_;
  instrument::ThreadedDeque<instrument::SweepXferInfo> xferInfo_;
  instrument::SweepStates states_;
  // Guarded by the threads' claim lock: started, steps left to claim.
  std::deque<int> pendingPositions_;
  // Guarded by the threads' claim lock: per position.
  std::array<CallerOutputs, instrument::kSweepQueuePositions> callerOutputs_;

  AuxData auxBlock_{};  // transfer thread: the aux block, copied to its own alignment
  instrument::SweepTransferLoop<DeviceInterface, SweepEngine> transferLoop_;
  // The ring, the workers and the threads; the destructor stops the threads
  // before any member they use goes.
  instrument::SweepEngineThreads<Worker> threads_;
};

}  // namespace zr
