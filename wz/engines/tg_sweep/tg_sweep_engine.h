#pragma once

// TGSweepEngine: the scalar network sweep with the tracking-generator
// accessory. The accessory steps its output through the sweep's points in
// step with the analyzer, which captures one row of samples per point. A
// worker turns each row into its step's spectrum slice and keeps the peak of
// the tracking signal; the caller's passes normalise the peaks (in dB,
// whatever the trace's scale: a linear trace gets the ratio) by the
// corrections and the accessory's output level. A primary pass runs at
// -30 dBm; an optional secondary pass at -10 dBm fills in where the device
// under test attenuates the primary signal into the noise.
//
// The thru calibration is shared with the exports through the device's
// calibration state: a requested first thru is stored by the next primary
// pass (its peaks become the reference level), a requested second thru by
// the next primary and the following result.
//
// Threads: Store runs on the data path, the worker on its own thread, the
// passes and GetSweep on the caller's thread. Each point's row is handed over
// by two binary semaphores (row ready, row processed); the pass selector is
// an atomic flag. Stop wakes every waiter; the destructor stops and joins.
// Everything is sized at construction; a pass allocates nothing.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "wz/core/settings/settings.h"
#include "wz/core/settings/sweep_plan_records.h"
#include "wz/core/support/semaphore.h"
#include "wz/core/support/zeroed_array.h"
#include "wz/core/transport/tracking_generator.h"
#include "wz/core/wz_api.h"
#include "wz/engines/sweep/video_iir.h"
#include "wz/engines/tg_sweep/tg_point_plan.h"

namespace wz {

// Progress of the tracking-generator thru calibration: a client requests a
// thru reference, the tracking-generator sweep stores it on its next pass.
inline constexpr int32_t kTgCalNone = 0;
inline constexpr int32_t kTgCalFirstThruRequested = 1;
inline constexpr int32_t kTgCalFirstThruStoring = 2;
inline constexpr int32_t kTgCalFirstThruStored = 3;
inline constexpr int32_t kTgCalSecondThruRequested = 4;
inline constexpr int32_t kTgCalSecondThruStored = 5;
inline constexpr int32_t kTgCalCalibrated = 6;

class TGSweepEngine {
 public:
  // The accessory's output levels of the two passes, dBm.
  static constexpr double kPrimaryLevel = -30.0;
  static constexpr double kSecondaryLevel = -10.0;

  // Resets the calibration state and loads the accessory's two levelling
  // tables. `flagA`: built by the WZ50A plan. Throws std::bad_alloc when
  // memory runs out. `tg` and `calState` must outlive the engine.
  TGSweepEngine(const SweepInfo* info, const Settings* settings, TGInterface* tg, std::atomic<int32_t>* calState,
                bool flagA);
  ~TGSweepEngine();
  TGSweepEngine(const TGSweepEngine&) = delete;
  TGSweepEngine& operator=(const TGSweepEngine&) = delete;

  // Reloads the two levelling tables (after the accessory changed).
  void GenerateTGConstants();
  // Starts the worker. Throws std::bad_alloc when it cannot be made.
  void Start();
  // Per-point corrections of the two passes (dB with a log scale, else
  // factors); values beyond the sweep's points are ignored, missing ones
  // leave the points uncorrected.
  void LoadPriCorrData(const std::vector<double>& corrections);
  void LoadSecCorrData(const std::vector<double>& corrections);

  // Arms the accessory for pass 0 (primary) or 1 (secondary): its levelling
  // table and its stepped sweep; advances a requested thru calibration.
  void InitiateSweep(int pass);
  // One transfer pair of 16 blocks of 18688 samples; `blockIndex` is the
  // block position within the current point. Returns it for the next pair.
  int Store(const int16_t* samples, int blocksPerStep, int blockIndex);
  // Wait for every point of the pass and normalise it. 0; -3 when the
  // engine was stopped meanwhile; -15 when the pass's rows did not all come
  // within `bound` (a capture that delivers no data must not hang the
  // caller), after which the acquisition is to be aborted.
  wzStatus GetPrimaryData(std::chrono::milliseconds bound);
  wzStatus GetSecondaryData(std::chrono::milliseconds bound);
  // The sweep's result into each non-null trace (sweep length values),
  // both traces alike. 0.
  wzStatus GetSweep(float* min, float* max);
  wzStatus GetSweep(double* min, double* max);

  void Stop();
  bool Running() const { return running_.load(); }
  int Points() const { return points_; }
  double PrimaryLevel(int point) const { return primaryLevel_[static_cast<size_t>(point)]; }
  double SecondaryLevel(int point) const { return secondaryLevel_[static_cast<size_t>(point)]; }

 private:
  void ProcessThread();
  double PeakOf(int point, const double* values, bool remember);
  wzStatus WaitAllProcessed(std::chrono::milliseconds bound);
  // Corrections as dB, whatever the scale.
  void LoadCorrections(const std::vector<double>& corrections, std::vector<double>& into) const;
  void Normalise(std::vector<double>& result, const std::vector<double>& corrections,
                 const std::vector<double>& level) const;
  template <typename T>
  void WriteSweep(T* min, T* max);

  const SweepInfo* info_;
  const SweepProcessing processing_;
  const bool secondPass_;
  const bool wideBlend_;
  TGInterface* tg_;
  std::atomic<int32_t>* calState_;
  const int q_;
  const int samplesPerStep_;
  const int points_;
  const int sweepLength_;
  const double start_;
  const double binSize_;
  const bool wideAccessory_;
  std::vector<TgPointPlan> plan_;

  // Rows of each point's samples, as the ADC gave them.
  ZeroedArray<int16_t> rows_;
  std::vector<double> primaryResult_, secondaryResult_;
  std::vector<double> primaryCorrection_, secondaryCorrection_;
  std::vector<double> primaryLevel_, secondaryLevel_;
  std::vector<int32_t> peakBins_;  // worker only
  std::vector<double> thruCopy_;
  std::vector<double> minBuffer_, maxBuffer_;  // worker only
  std::unique_ptr<VideoIIR> processor_;
  std::unique_ptr<semaphore[]> rowReady_;
  std::unique_ptr<semaphore[]> rowProcessed_;
  std::atomic<bool> running_{true};
  std::atomic<bool> secondaryPass_{false};
  int storePoint_ = 0;  // data path only
  std::mutex processMutex_;
  int processPoint_ = 0;  // guarded by processMutex_
  std::thread worker_;
};

}  // namespace wz
