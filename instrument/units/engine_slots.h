#pragma once

// The engine slots of a zr or yq family device, the I/Q ring storage they
// share, and the fetches that reach the I/Q sweep-list engine the same way in
// both families. Each family's device derives from EngineSlots and names what
// differs:
//   Derived      the device: `Mode GetCurrentMode() const`
//   Statuses     SlotStatuses: its status type, the code a fetch gives when
//                the mode or its engine is not there, and whether a null
//                destination of the sweep-list fetches is refused (the
//                family's null-pointer code) or handed to the engine
//   kIQSweepListMode   its mode number of the I/Q sweep list
//   kQueuedSweeps      what its teardown does with sweeps still queued
//   Sweep .. IQSweepList   its engine interface types of the sweep, real
//                time, I/Q streaming, audio and I/Q sweep-list modes; the
//                sweep and I/Q engines offer Interrupt() (each family's
//                sweep_engine_interface.h and I/Q engine interface)
//
// The family keeps its own engines in slots of its own. It empties the slots
// here with EmptySlots, and its own beside them, in its destructor while the
// transport the engines' threads use still exists: the slots here are
// destroyed after the family's members.

#include <cstdint>
#include <memory>

#include "instrument/engines/sweep/sweep_state.h"
#include "instrument/rings/iq_gap_marks.h"

namespace instrument {

enum class NullDestinations { kForwarded, kRefused };

// What a family's teardown does with the sweeps its sweep and I/Q sweep-list
// engines still have queued.
enum class QueuedSweeps {
  // Each engine's destructor ends them.
  kLeftToEngines,
  // Completed and their results discarded before any engine goes, so that no
  // transfer is in flight then. The sweep engine offers HasActiveSweeps()
  // and FinishSweep(position, min, max, time), which takes null outputs.
  kFinishedFirst,
};

template <typename Status, Status kNotConfigured, Status kNullPointer, NullDestinations kNulls>
struct SlotStatuses {
  using Type = Status;
  static constexpr Status kInvalidConfiguration = kNotConfigured;
  static constexpr Status kNullPtr = kNullPointer;
  static constexpr bool kRefusesNullDestinations = kNulls == NullDestinations::kRefused;
};

template <typename Derived, typename Statuses, auto kIQSweepListMode, QueuedSweeps kQueuedSweeps, typename Sweep,
          typename RealTime, typename IQ, typename Audio, typename IQSweepList>
class EngineSlots {
 public:
  using Status = typename Statuses::Type;

  EngineSlots(const EngineSlots&) = delete;
  EngineSlots& operator=(const EngineSlots&) = delete;

  // -------------------------------------------------- I/Q sweep list

  Status IQSweepListGetCorrections(float* corrections) {
    if (!ServesSweepList()) return Statuses::kInvalidConfiguration;
    if (RefusedDestination(corrections)) return Statuses::kNullPtr;
    return sweepListEngine_->GetCorrections(corrections);
  }
  // The engine's transfer thread writes the samples through `dst`.
  Status IQSweepListGetSweep(void* dst, int64_t* timestamps) {
    if (!ServesSweepList()) return Statuses::kInvalidConfiguration;
    if (RefusedDestination(dst)) return Statuses::kNullPtr;
    return sweepListEngine_->GetSweep(dst, timestamps);
  }
  Status IQSweepListBeginSweep(int position, void* dst, int64_t* timestamps) {
    if (!ServesSweepList()) return Statuses::kInvalidConfiguration;
    if (RefusedDestination(dst)) return Statuses::kNullPtr;
    return sweepListEngine_->StartSweep(position, dst, timestamps);
  }
  Status IQSweepListFinishSweep(int position) {
    if (!ServesSweepList()) return Statuses::kInvalidConfiguration;
    return sweepListEngine_->FinishSweep(position);
  }

 protected:
  EngineSlots() = default;
  ~EngineSlots() = default;

  // Any thread, while a fetch may wait in an engine here (an abort or close
  // from another thread): ends the waits of the fetches, which then return.
  // Nothing is freed; the slots keep their engines until EmptySlots, which
  // the caller runs once the fetches have left. No slot changes meanwhile:
  // only a configuration, abort or close does that, never while a fetch runs.
  // True when an acquisition was cut short: the caller brings the unit's
  // stream back in step once the engines are gone.
  // The I/Q stream is stopped in the unit by its engine's destructor, as
  // at any abort while streaming.
  bool InterruptEngines() {
    if (iqEngine_) iqEngine_->Interrupt();
    return sweepEngine_ && sweepEngine_->Interrupt();
  }

  // Empties every slot here. Each destructor stops and joins its engine's
  // threads; the audio engine goes before the I/Q engine it reads from.
  void EmptySlots() {
    if constexpr (kQueuedSweeps == QueuedSweeps::kFinishedFirst) FinishQueuedSweeps();
    sweepEngine_.reset();
    realTimeEngine_.reset();
    audioEngine_.reset();
    iqEngine_.reset();
    sweepListEngine_.reset();
  }

  // The I/Q ring's storage, kept across engines so that it is allocated
  // once; declared before the slots so that it outlives every engine.
  IQRingStorage iqStorage_;
  std::unique_ptr<Sweep> sweepEngine_;
  std::unique_ptr<RealTime> realTimeEngine_;
  std::unique_ptr<IQ> iqEngine_;
  std::unique_ptr<Audio> audioEngine_;
  std::unique_ptr<IQSweepList> sweepListEngine_;

 private:
  bool ServesSweepList() const {
    return static_cast<const Derived&>(*this).GetCurrentMode() == kIQSweepListMode && sweepListEngine_ != nullptr;
  }
  void FinishQueuedSweeps() {
    if (sweepEngine_ && sweepEngine_->HasActiveSweeps()) {
      for (int position = 0; position < kSweepQueuePositions; ++position) {
        sweepEngine_->FinishSweep(position, nullptr, nullptr, nullptr);
      }
    }
    if (ServesSweepList()) {
      for (int position = 0; position < kSweepQueuePositions; ++position) sweepListEngine_->FinishSweep(position);
    }
  }
  static bool RefusedDestination(const void* destination) {
    return Statuses::kRefusesNullDestinations && destination == nullptr;
  }
};

}  // namespace instrument
