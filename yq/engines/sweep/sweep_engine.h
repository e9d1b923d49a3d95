#pragma once

// SweepEngine: the YQ70 sweep engine. For every sweep it queues the plan's
// command list, streams the returned samples into a ring, turns each LO step
// into spectra, applies the step's gain offset and stitches the steps into
// one minimum and one maximum trace: the caller's own, which each step's
// kept bins go to as soon as it is processed.
//
// A step is processed piece by piece as its packets arrive, never held
// whole: a long sweep time gives a step seconds of samples (half a gigabyte
// a second), so the ring and the engine's memory stay the same whatever the
// sweep time.
//
// It is built from the pieces the zr sweep engines share: the transfer loop
// (SweepTransferLoop over the yq transport), the per-sweep accounting of
// transfers (SweepXferInfo), the sample ring, the step processor and the
// sweep state. One sweep runs at a time.
//
// Threads (started by Create, stopped and joined by the destructor):
// - "Sweep USB Thread" (time-critical): sends the packets, keeps data
//   transfers in flight, copies the 16-bit samples into the ring as they
//   came (the work threads take the converter's offset off and convert them
//   as they window them) and hands the sweep's first aux block to the
//   device;
// - two "Sweep Work Thread"s: each claims whole steps in order and processes
//   each with its own processor and scratch as its packets arrive, so
//   processing takes no lock;
// - a helper thread of each work thread's processor, which takes half of
//   every pass of a transform computed in four steps (2^19 points and
//   longer: RBWs of a few hundred hertz and below) and waits on nothing but
//   that processor's transform (fftw_four_step_helper.h);
// - the caller's thread: StartSweep, FinishSweep, destruction (Interrupt may
//   come from another thread while FinishSweep waits). FinishSweep
//   takes the sweep's steps too, with the Worker of an idle work thread
//   (SweepEngineThreads::HelpUntil): a one-step sweep then goes from the
//   USB thread to the caller with no work thread woken in between.
// The claims run under the claim lock of SweepEngineThreads; the ring's fill
// level is atomic; the sweep's outcome is published under the sweep state's
// lock.

#include <cstdint>
#include <memory>
#include <vector>

#include "dsp/vector.h"
#include "yq/core/aux/aux_data.h"
#include "yq/core/settings/settings.h"
#include "yq/core/transport/device_interface.h"
#include "yq/core/transport/command_list.h"
#include "yq/engines/engine_host.h"
#include "yq/engines/sweep/sweep_engine_interface.h"
#include "yq/engines/sweep/sweep_plan.h"
#include "instrument/engines/sweep/command_queue.h"
#include "instrument/engines/sweep/sweep_engine_threads.h"
#include "instrument/rings/sweep_sample_ring.h"
#include "instrument/engines/sweep/sweep_state.h"
#include "instrument/engines/sweep/sweep_step_processor.h"
#include "instrument/engines/sweep/sweep_transfer_loop.h"
#include "instrument/engines/sweep/sweep_xfer_info.h"
#include "instrument/rings/threaded_deque.h"

namespace yq {

// The step processing a yq sweep asks for.
instrument::SweepStepConfig SweepStepConfigFor(const SweepSettings& settings, const SweepSetup& setup);

class SweepEngine final : public SweepEngineInterface {
 public:
  // Builds the engine for one plan, with its ring, and starts its threads.
  // yqNoError, or yqAllocationErr when its buffers or threads cannot be had
  // (`engine` is then empty). `host` must outlive the engine.
  static YqStatus Create(EngineHost& host, const SweepSettings& settings, const SweepSetup& setup,
                         const CommandList& commands, std::unique_ptr<SweepEngine>& engine);
  // Stops and joins the threads.
  ~SweepEngine() override;

  // Queues one sweep that writes settings.sweepSize points from the plan's
  // start bin into each non-null trace: yqNoError, or
  // yqSweepAlreadyActiveErr (nothing changed) while the last one has not
  // been finished.
  YqStatus StartSweep(float* sweepMin, float* sweepMax) override;
  // Not started: yqNoError, nothing written. Otherwise waits for the sweep
  // (every step is in the traces then) and writes its time (ns since 1970).
  // Status, first that applies: the transport's (-5), yqFramingErr,
  // yqUncalData, yqADCOverflow, yqCPULimited (the USB thread had to wait for
  // the work threads), yqTempDrift, yqNoError.
  YqStatus FinishSweep(int64_t* timestamp) override;
  // Stops the threads and abandons the sweep.
  bool Interrupt() override;

  // Transfer thread only: sinks of the transfer loop and the accounting.
  void OnTransfer(const uint8_t* data, int requested, int transferred);
  void OnData(int32_t position, const uint8_t* blocks, uint32_t count);
  void OnAux(int32_t position, const uint8_t* blocks, uint32_t count, bool firstOfSweep, bool lastOfSweep);

 private:
  // One work thread's processor and its two fftSize spectra.
  struct Worker {
    Worker(const SweepSettings& settings, const SweepSetup& setup);
    instrument::SweepStepProcessor<Cplx16s> processor;
    DSP::Vector<float> min, max;
  };

  SweepEngine(EngineHost& host, const SweepSettings& settings, const SweepSetup& setup,
              const CommandList& commands);
  bool AllocateBuffers();
  void StartThreads();

  // The index under which the caller's thread feeds the steps it takes.
  static constexpr int kCallerFeeds = instrument::SweepEngineThreads<Worker>::kCaller;

  void WorkThread(int index);
  // Work thread `feeder` (or the caller's, kCallerFeeds) with `worker`: the
  // engine's `serial`th step since it was built (steps of its sweeps in
  // order); false when the engine stopped before all of it arrived.
  bool ProcessStep(int feeder, Worker& worker, int64_t serial);
  // Puts the step's kept bins of `values` (which it may reorder) that fall
  // within the sweep at their place in `trace` (if not null), with the step's
  // gain offset.
  void StoreStep(uint32_t step, float* values, float* trace) const;
  YqStatus CompletionStatus(const instrument::SweepFlags& flags) const;

  EngineHost& host_;
  DeviceInterface& transport_;
  const SweepSettings settings_;
  const SweepSetup setup_;
  const CommandList commands_;
  // Per step: where its kept bins start in the stitched sweep, which holds
  // the steps' kept bins back to back in patch order from the first step's
  // low edge (the traces start setup.startBin bins into it).
  std::vector<int64_t> stitchedAt_;
  // The caller's traces of the active sweep: set by StartSweep before its
  // packets are queued, read by the work threads once its data arrived.
  float* sweepMin_ = nullptr;
  float* sweepMax_ = nullptr;
  int64_t sweepsStarted_ = 0;  // caller's thread only

  instrument::CommandQueue commandQueue_;
  instrument::ThreadedDeque<instrument::SweepXferInfo> xferInfo_;
  instrument::SweepState state_;

  AuxData auxBlock_{};  // transfer thread: the aux block at its own alignment
  instrument::SweepTransferLoop<DeviceInterface, SweepEngine> transferLoop_;
  // The ring, the workers and the threads; the destructor stops the threads
  // before any member they use goes.
  instrument::SweepEngineThreads<Worker> threads_;
};

}  // namespace yq
