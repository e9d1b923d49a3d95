#pragma once

// TGSweepEngine: the scalar response of a device under test between the tracking
// generator's output and the analyzer's input, in dB against stored thru
// references (a thru reads 0 dB once its reference is stored).
//
// Spans above 101 kHz take the free-running path: the accessory runs its own
// stepped sweep from its levelling tables, the analyzer follows with its LO
// sweep and sends one 512-sample packet per point; each loop measures a
// primary pass at -30 dBm and, when asked, a secondary one at -10 dBm that
// fills in where the primary signal sinks into the noise. Narrower spans take
// the on-demand path: the engine sets the accessory's CW output for every
// point, takes one capture per point and publishes each point, one sweep per
// caller's request.
//
// Thru references: R0 (primary) and R1 (secondary) start at the generator's
// nominal levels. Notify(1) asks for a 0 dB thru store from the next
// complete primary pass; Notify(2) a 20 dB store (free-running path with the
// preamplifier). A pass with a missing packet or a failed capture never
// stores a reference: the request waits for a complete one.
//
// Threads: one worker and the callers. Publications (worker to getter) and
// sweep requests (getter to on-demand worker) pass through hand-offs; the
// trace mutex guards the published trace, the partial window and the
// sweep-running flag; the thru requests and the data-failure flag are
// atomic. The destructor wakes every waiter, joins the worker and stops the
// analyzer's side of the sweep. Buffers are allocated at construction.

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "kq/core/transport/device_interface.h"
#include "kq/engines/shared/aligned_array.h"
#include "kq/engines/shared/engine_handoff.h"
#include "kq/engines/shared/getter_gate.h"
#include "kq/engines/shared/engine_interface.h"
#include "kq/engines/tg_sweep/tg_sweep_plan.h"
#include "platform_on_dsp/ipp/ipp_types.h"

namespace kq {

class Tuner;

class TGSweepEngine : public EngineInterface {
 public:
  // The generator's levels of the two passes, dBm.
  static constexpr double kPrimaryLevel = -30.0;
  static constexpr double kSecondaryLevel = -10.0;

  // Throws vt_exception when memory runs out.
  explicit TGSweepEngine(const EngineHost& host);
  ~TGSweepEngine() override;

  kqStatus GetSweepTime(int* ms) const override;
  kqStatus GetSweep(float* min, float* max) override;
  kqStatus GetSweep(double* min, double* max) override;
  kqStatus GetPartialSweep(float* min, float* max, int* start, int* stop) override;
  kqStatus GetPartialSweep(double* min, double* max, int* start, int* stop) override;
  // Bit 0: store the 0 dB thru; else bit 1: store the 20 dB thru. -4 for
  // any other flag.
  kqStatus Notify(int flag) override;

  bool SlowPath() const { return slowPath_; }
  const TgFastPlan& FastPlan() const { return plan_; }

 private:
  // Worker bodies.
  void Start();
  void StartSlow();

  void GenerateAutoCorrections();
  void GenerateCorrections();
  void SetupPrimarySweep();
  void SetupSecondarySweep();
  void SetupPass(int atten, int gain);
  void GenerateTGConstants();
  void InitiateSweep(int bank);
  // One pass into out (corr added, ref subtracted unless null). False when a
  // packet did not come.
  bool CollectSweep(double* out, const double* corr, const double* ref);
  double FindValidPeak(const double* spectrum, int point);
  void MergeTraces();
  void Sweep0dBThru();
  void Sweep20dBThru();
  bool MeasHTG_HSA();
  bool MeasLTG_LSA();
  void ProcessSpecial(Ipp64fc* block, double f);
  void Publish();
  IQSample* Samples();

  void RequestSweep();
  template <typename T>
  kqStatus Partial(T* min, T* max, int* start, int* stop);
  template <typename T>
  kqStatus Whole(T* min, T* max);
  template <typename T>
  void CopyTrace(T* min, T* max);
  kqStatus Status() const;

  const double binSize_;
  const int points_;
  const double startFreq_;
  const bool slowPath_;
  TgFastPlan plan_;

  std::atomic<bool> running_{true};
  std::atomic<bool> dataFailed_{false};
  std::atomic<bool> thruStored_{false};
  std::atomic<bool> store0Requested_{false};
  std::atomic<bool> store20Requested_{false};

  // Worker to getter: something new is published. Getter to the on-demand
  // worker: a sweep is asked for. Both end their waits when the engine stops.
  EngineHandoff ready_{running_};
  EngineHandoff request_{running_};
  // The getters inside the engine, for the destructor to wait on.
  GetterGate gate_;

  std::mutex traceMutex_;
  int partialStart_ = 0;
  int partialStop_ = 0;
  bool sweepRunning_ = false;

  // On demand: shifts the lowest points (its frequency is set once the LO
  // is tuned).
  std::unique_ptr<Tuner> tuner_;
  AlignedArray<Ipp64fc> block_;
  AlignedArray<double> minTrace_;
  AlignedArray<double> maxTrace_;
  AlignedArray<int> peakBins_;
  // P: the published trace (under the trace mutex). pass_: the free-running
  // loop's primary pass, merged, then published into P. S: secondary pass;
  // CP, CS: corrections of the two passes; X1, X2: cross measurements; T0,
  // T1: work; R0, R1: the primary and secondary thru references (dBm).
  AlignedArray<double> P_, pass_, S_, CP_, CS_, X1_, X2_, T0_, T1_, R0_, R1_;

  std::thread worker_;
};

}  // namespace kq
