#pragma once

// MidrangeSweepEngine: spans of 201 kHz and more that the fast engine does
// not take. The firmware runs the frequency-switching loops of the plan
// (midrange_sweep_plan.h) again and again and streams every step's samples; two
// threads share the work:
//  - the sweep thread reads one whole sweep of slots into one of two sample
//    buffers;
//  - the process thread shifts each step of the buffer just filled to 0 Hz,
//    video-processes it, places the step's central bins into the trace and
//    adds the corrections. With image rejection the output is the lower of
//    the primary result and the image result raised by 2 dB.
// Free-running: a getter waits for the next finished trace.
//
// The sweep thread never writes into the buffer the process thread is
// working on: when processing falls behind, the newest sweep is dropped
// rather than overwritten half-way through its processing.
// A slot that comes back wrong (framing lost, bytes lost inside it, wrong
// size, not the loop expected, a packet that did not come) sets the
// sync-error flag: every later getter result is -11, with data. The failure
// also ends a getter's wait at once, and the sweep thread finds the framing
// again and goes on, so that once the data are whole again the traces are
// too. A temperature the unit did not give sets the flag as well.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "kq/engines/midrange_sweep/midrange_sweep_plan.h"
#include "kq/engines/shared/aligned_array.h"
#include "kq/engines/shared/engine_handoff.h"
#include "kq/engines/shared/getter_gate.h"
#include "kq/engines/shared/engine_interface.h"
#include "kq/engines/shared/nco_tuner.h"
#include "platform_on_dsp/ipp/ipp_types.h"

namespace kq {

class MidrangeSweepEngine : public EngineInterface {
 public:
  explicit MidrangeSweepEngine(const EngineHost& host);
  ~MidrangeSweepEngine() override;

  kqStatus GetSweepTime(int* ms) const override;
  kqStatus GetSweep(float* min, float* max) override;
  kqStatus GetSweep(double* min, double* max) override;
  kqStatus GetPartialSweep(float* min, float* max, int* start, int* stop) override;
  kqStatus GetPartialSweep(double* min, double* max, int* start, int* stop) override;

  // Getters running on other threads now (a test waits for one to block).
  int GettersInside() const { return getters_.Inside(); }

  const MidrangeSweepPlan& Plan() const { return plan_; }

 private:
  void SweepThread();
  void ProcessThread();
  void GenerateCorrections();
  void GenerateAutoCorrections();
  void SetupHardware();
  void SendPrimingSweep();

  // Sample hand-off: the buffer index that holds a whole unprocessed sweep,
  // and the one being processed (-1: none).
  int FinishSweep(int filled);
  int TakeSweep();
  void DoneWithSweep();
  // Samples before the slot of this loop in a sweep's buffer.
  long LoopOffset(int loop) const;
  void ReportTransferFailure();

  void ProcessSweep(Ipp64fc* samples);
  void PlaceStep(int step, bool withImage);
  void CombineTraces(bool withImage);

  template <typename T>
  kqStatus CopyOut(T* min, T* max);

  MidrangeSweepPlan plan_;
  int fftSize_ = 1;
  int sweepLength_ = 0;
  int packetsPerStep_ = 1;
  int stepSamples_ = 0;

  std::atomic<bool> running_{false};
  std::atomic<bool> syncError_{false};
  EngineHandoff resultReady_{running_};
  GetterGate getters_;
  std::mutex resultMutex_;
  std::mutex sampleMutex_;
  std::condition_variable sampleCv_;
  int readyBuffer_ = -1;
  int busyBuffer_ = -1;

  AlignedArray<Ipp64fc> samples_[2];
  AlignedArray<Ipp64fc> primaryStep_;
  AlignedArray<Ipp64fc> imageStep_;
  AlignedArray<double> stepPrimaryMin_;
  AlignedArray<double> stepPrimaryMax_;
  AlignedArray<double> stepImageMin_;
  AlignedArray<double> stepImageMax_;
  AlignedArray<double> primaryMin_;
  AlignedArray<double> primaryMax_;
  AlignedArray<double> imageMin_;
  AlignedArray<double> imageMax_;
  AlignedArray<double> outMin_;
  AlignedArray<double> outMax_;
  AlignedArray<double> primaryCorrection_;
  AlignedArray<double> imageCorrection_;

  // Built with the buffers; only the process thread uses it.
  std::optional<Tuner> tuner_;

  std::thread sweepThread_;
  std::thread processThread_;
};

}  // namespace kq
