#include "zr/engines/sweep/sweep_engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "dsp/arithmetic.h"
#include "dsp/copy.h"
#include "platform/assert/always_assert.h"
#include "zr/core/model/blocks.h"
#include "zr/core/transport/device_interface.h"
#include "instrument/base/thread_priority.h"
#include "instrument/engines/engine_build.h"
#include "zr/engines/sweep/sweep_status.h"

namespace zr {

namespace {

constexpr const char* kSweepControllerSource = "sweep_controller";

}  // namespace

SweepEngine::Worker::Worker(const ZrSweepSettings& settings, const SweepSetup& setup)
    : processor(settings, setup, SweepProcessor<Cplx16s>::kPiecewise) {
  for (DSP::Vector<float>* v : {&firstMin, &firstMax, &secondMin, &secondMax}) {
    v->resize(setup.fftSize);
    if (v->capacity != setup.fftSize) throw std::bad_alloc();
  }
}

SweepEngine::SweepEngine(SweepEngineHost& device, DeviceInterface& transport,
                         const ZrSweepSettings& settings, const NormalSweepPlan& plan)
    : device_(device),
      transport_(transport),
      settings_(settings),
      setup_(plan.setup),
      sweepList_(plan.sweepList),
      ringSamples_(plan.ringSamples),
      unitsPerStep_(static_cast<int64_t>(setup_.passes) * setup_.unitsPerPass),
      transferLoop_(transport, commandQueue_, instrument::SweepTransferLimits{128, false}, *this) {
  ALWAYS_ASSERT(kSweepControllerSource, setup_.stepCount >= 1 && unitsPerStep_ >= 1 &&
                             static_cast<size_t>(setup_.stepCount) == setup_.patches.size());
  // Room for the largest transfer (128 units), in whole units.
  ALWAYS_ASSERT(kSweepControllerSource, ringSamples_ >= 128 * kUnitBlockSamples &&
                             ringSamples_ % kUnitBlockSamples == 0);
  // A correction vector whose copy could not be allocated comes out empty.
  for (const PatchSetup& patch : setup_.patches) {
    if (patch.useCorrection && patch.correction.capacity < setup_.fftSize) throw std::bad_alloc();
  }
  int64_t stitched = 0;
  for (const PatchSetup& patch : setup_.patches) {
    ALWAYS_ASSERT(kSweepControllerSource, patch.firstBin >= 0 && patch.binCount >= 0 &&
                                              patch.firstBin + int64_t{patch.binCount} <= setup_.fftSize);
    stitchedAt_.push_back(stitched);
    stitched += patch.binCount;
  }
  traceFloats_ = stitched;
}

ZrStatus SweepEngine::Create(SweepEngineHost& device, DeviceInterface& transport,
                             const ZrSweepSettings& settings, const NormalSweepPlan& plan,
                             std::unique_ptr<SweepEngine>& engine) {
  return CreateEngine(
      engine, instrument::EngineBuildStatuses{zrNoError, zrAllocationErr, zrInvalidConfigurationErr},
      [&] {
        return std::unique_ptr<SweepEngine>(new SweepEngine(device, transport, settings, plan));
      },
      [](SweepEngine& created) {
        if (!created.AllocateBuffers()) return false;
        created.StartThreads();
        return true;
      });
}

bool SweepEngine::AllocateBuffers() {
  return threads_.AllocateRing(ringSamples_, kUnitBlockSamples,
                               [this] { return std::make_unique<Worker>(settings_, setup_); });
}

void SweepEngine::StartThreads() {
  threads_.Start(transferLoop_, [this](int index) { WorkThread(index); },
                 {.transfer = "ZR Sweep USB Thread", .work = "ZR Sweep Work Thread"});
}

SweepEngine::~SweepEngine() { threads_.Stop(transferLoop_); }

bool SweepEngine::Interrupt() {
  const bool cut = HasActiveSweeps();
  threads_.Stop(transferLoop_);
  for (instrument::SweepState& state : states_) state.Abandon();
  return cut;
}

bool SweepEngine::HasActiveSweeps() const {
  for (const instrument::SweepState& state : states_) {
    if (state.active.load()) return true;
  }
  return false;
}

ZrStatus SweepEngine::StartSweep(int pos) {
  if (!IsValidQueuePos(pos) || states_[static_cast<size_t>(pos)].active.load()) {
    return zrInvalidSweepPositionErr;
  }
  instrument::SweepState& state = states_[static_cast<size_t>(pos)];
  if (!state.EnsureTraces(traceFloats_)) return zrAllocationErr;
  state.Begin(static_cast<uint32_t>(setup_.stepCount));
  threads_.Locked([&] {
    pendingPositions_.push_back(pos);
    callerOutputs_[static_cast<size_t>(pos)] = {};
  });
  xferInfo_.push_back({pos, sweepList_.GetTotalXferCount(), sweepList_.GetTotalAuxCount(), 0});
  commandQueue_.AddToQueue(sweepList_);
  transferLoop_.Wake();
  return zrNoError;
}

ZrStatus SweepEngine::FinishSweep(int pos, float* min, float* max, int64_t* time) {
  if (!IsValidQueuePos(pos) || !states_[static_cast<size_t>(pos)].active.load()) {
    return zrInvalidSweepPositionErr;
  }
  instrument::SweepState& state = states_[static_cast<size_t>(pos)];
  CallerOutputs& outputs = callerOutputs_[static_cast<size_t>(pos)];
  uint32_t direct = 0;  // the first step that goes straight to min and max
  threads_.Locked([&] {
    direct = state.claimed.load();
    outputs = {min, max, direct};
  });
  if (!state.WaitDone()) return zrAbortedErr;

  const int64_t start = setup_.startBin;
  const int64_t points = settings_.sweepSize;
  ALWAYS_ASSERT(kSweepControllerSource, start >= 0 && start + points <= traceFloats_);
  // The points the traces hold: those of the steps before `direct`.
  const int64_t stitchedEnd =
      direct < static_cast<uint32_t>(setup_.stepCount) ? stitchedAt_[direct] : traceFloats_;
  const int64_t copied = std::clamp<int64_t>(stitchedEnd - start, 0, points);
  const auto bytes = static_cast<size_t>(copied) * sizeof(float);
  if (min != nullptr) std::memcpy(min, state.minTrace.mem + start, bytes);
  if (max != nullptr) std::memcpy(max, state.maxTrace.mem + start, bytes);
  if (time != nullptr) *time = state.Time();

  const ZrStatus transfer = transport_.TransferStatus();
  if (transfer != zrNoError) {
    // The position stays active: a later call copies the whole sweep from
    // the traces, so they take back what went to the outputs.
    const auto rest = static_cast<size_t>(points - copied) * sizeof(float);
    if (min != nullptr) std::memcpy(state.minTrace.mem + start + copied, min + copied, rest);
    if (max != nullptr) std::memcpy(state.maxTrace.mem + start + copied, max + copied, rest);
    threads_.Locked([&] { outputs = {}; });
    return transfer;
  }
  const ZrStatus status = SweepCompletionStatus(device_, state.Flags());
  state.Finish();
  return status;
}

// ------------------------------------------------------- transfer thread

void SweepEngine::OnTransfer(const uint8_t* data, int requested, int /*transferred*/) {
  // Accounted by the requested length whatever arrived (see sweep_xfer_info.h).
  ALWAYS_ASSERT(kSweepControllerSource, data != nullptr || requested == 0);
  instrument::DistributeSweepTransfer(xferInfo_, data, requested, *this);
}

void SweepEngine::OnData(int32_t pos, const uint8_t* blocks, uint32_t count) {
  const bool waited =
      threads_.Ring().Write(reinterpret_cast<const Cplx16s*>(blocks), count * kUnitBlockSamples);
  if (waited) states_[static_cast<size_t>(pos)].MarkCpuExceeded();
  threads_.AddArrived(count);
}

void SweepEngine::OnAux(int32_t pos, const uint8_t* blocks, uint32_t /*count*/, bool firstOfSweep,
                        bool /*lastOfSweep*/) {
  // The sweep's first aux block speaks for it; the padding blocks after it
  // only round the sweep up to whole transfers.
  if (!firstOfSweep) return;
  std::memcpy(&auxBlock_, blocks, sizeof auxBlock_);
  device_.UpdateAuxData(auxBlock_, false, false);
  const AuxStatusReader& status = device_.StatusReader();
  states_[static_cast<size_t>(pos)].MarkAuxHandled(device_.GPSReader().GetSweepTime(), status.DataLoss(),
                                                   status.ADCOverflow());
}

// ---------------------------------------------------------- work threads

void SweepEngine::WorkThread(int index) {
  Claim claim{};
  while (ClaimStep(index, claim) && ProcessStep(index, claim)) {
  }
}

bool SweepEngine::ClaimStep(int index, Claim& claim) {
  return threads_.ClaimStep(index, unitsPerStep_, [&](int64_t serial) {
    // Data arrive only for started sweeps, in start order, a whole sweep
    // each: the step whose first unit is here belongs to the oldest position
    // with steps left to claim.
    ALWAYS_ASSERT(kSweepControllerSource, !pendingPositions_.empty());
    claim.pos = pendingPositions_.front();
    claim.serial = serial;
    instrument::SweepState& state = states_[static_cast<size_t>(claim.pos)];
    claim.step = state.claimed.fetch_add(1);
    if (claim.step + 1 == static_cast<uint32_t>(setup_.stepCount)) pendingPositions_.pop_front();
    const CallerOutputs& outputs = callerOutputs_[static_cast<size_t>(claim.pos)];
    claim.to = claim.step >= outputs.fromStep
                   ? Destination{outputs.min, outputs.max, setup_.startBin, settings_.sweepSize}
                   : Destination{state.minTrace.mem, state.maxTrace.mem, 0, traceFloats_};
  });
}

// Steps are claimed in order and each one's units follow the previous one's,
// so the oldest units in the ring always belong to a step whose thread is
// taking them in: the transfer thread never waits for good.
bool SweepEngine::ProcessStep(int index, const Claim& claim) {
  Worker& worker = threads_.WorkerAt(index);
  const int n = setup_.fftSize;
  const int64_t first = claim.serial * unitsPerStep_;
  float* const mins[] = {worker.firstMin.mem, worker.secondMin.mem};
  float* const maxs[] = {worker.firstMax.mem, worker.secondMax.mem};
  for (int pass = 0; pass < setup_.passes; ++pass) {
    const int64_t from = first + static_cast<int64_t>(pass) * setup_.unitsPerPass;
    worker.processor.BeginPass(mins[pass], maxs[pass]);
    if (!threads_.Feed(index, worker.processor, from, from + setup_.unitsPerPass)) return false;
    worker.processor.EndPass();
  }
  if (setup_.passes == 2) {
    auto reject = settings_.scale == zrScaleLin ? spurRejectLinear : spurRejectLog;
    reject(worker.firstMax, worker.firstMin, worker.secondMax, worker.secondMin, 0, n);
  }
  const Destination& to = claim.to;
  StoreStep(claim.step, worker.firstMin.mem, to.min, to.firstPoint, to.points);
  StoreStep(claim.step, worker.firstMax.mem, to.max, to.firstPoint, to.points);
  instrument::SweepState& state = states_[static_cast<size_t>(claim.pos)];
  if (state.remaining.fetch_sub(1) == 1) state.MarkStepsDone();
  return true;
}

// Each step's kept bins go straight to their stitched place, its level
// corrections applied on the way: one pass over the bins kept and none over
// the rest, and no pass that moves the steps together afterwards. The steps'
// places do not overlap, so the work threads write them at once without a
// lock. The corrections work bin by bin, so a step cut at the outputs' ends
// reads the same as when whole.
void SweepEngine::StoreStep(uint32_t step, const float* spectrum, float* out, int64_t firstPoint,
                            int64_t points) const {
  if (out == nullptr) return;
  const PatchSetup& patch = setup_.patches[step];
  const int64_t first = std::max(stitchedAt_[step], firstPoint);
  const int64_t last = std::min(stitchedAt_[step] + patch.binCount, firstPoint + points);
  if (first >= last) return;
  const int64_t bin = patch.firstBin + (first - stitchedAt_[step]);
  const float* kept = spectrum + bin;
  float* dst = out + (first - firstPoint);
  const auto n = static_cast<int>(last - first);
  if (settings_.scale == zrScaleLin) {
    DSP::MulC_32f(kept, static_cast<float>(std::pow(10.0, patch.levelOffset * 0.05)), dst, n);
    if (patch.useCorrection) DSP::Mul_32f_I(patch.correction.mem + bin, dst, n);
  } else {
    DSP::AddC_32f(kept, patch.levelOffset, dst, n);
    if (patch.useCorrection) DSP::Add_32f_I(patch.correction.mem + bin, dst, n);
  }
}

}  // namespace zr
