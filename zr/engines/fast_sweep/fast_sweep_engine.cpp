#include "zr/engines/fast_sweep/fast_sweep_engine.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "dsp/arithmetic.h"
#include "dsp/copy.h"
#include "dsp/level.h"
#include "platform/assert/always_assert.h"
#include "zr/core/model/blocks.h"
#include "zr/core/transport/device_interface.h"
#include "instrument/base/thread_priority.h"
#include "instrument/engines/engine_build.h"
#include "zr/engines/sweep/sweep_status.h"

namespace zr {

namespace {

constexpr const char* kSweepFastSource = "sweep_fast";
constexpr float kDbPerCount = 0.01f;      // result levels count hundredths of a dB
constexpr int kStartListBytes = 32768;    // the start list's fetches: three results and an aux block
constexpr int kStartListTimeoutMs = 2000;
// Words 7 and 8 of a sweep's first packet: a register write of the GPIO
// output (register 0x1A0) and its value.
constexpr size_t kGpioWriteWord = 7;
constexpr uint32_t kGpioRegisterWrite = 0x040101A0;

void StoreWord(uint8_t* packet, size_t word, uint32_t value) {
  for (size_t i = 0; i < 4; ++i) packet[4 * word + i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

ZrStatus BuildFastSweepEngineFromPlan(SweepPlanDevice& device, ZrSweepSettings& settings, SweepEngineHost& sweepDevice,
                                      DeviceInterface& transport, std::unique_ptr<FastSweepEngine>& engine) {
  engine.reset();
  FastSweepPlan plan;
  const ZrStatus status = PlanFastSweep(device, settings, plan);
  if (status != zrNoError) return status;
  try {
    EnablePendingBandPower(*device.frontEnd, transport);
  } catch (const std::bad_alloc&) {
    return zrAllocationErr;
  }
  return FastSweepEngine::Create(sweepDevice, transport, settings, plan, *device.gpioWord, engine);
}

FastSweepEngine::FastSweepEngine(SweepEngineHost& device, DeviceInterface& transport, const ZrSweepSettings& settings,
                                 const FastSweepPlan& plan, uint32_t gpioWord)
    : device_(device),
      transport_(transport),
      settings_(settings),
      setup_(plan.setup),
      startList_(plan.startList),
      sweepList_(plan.sweepList),
      traceFloats_(static_cast<int64_t>(plan.setup.unitsPerPass) * plan.setup.stepCount * kUnitBlockLevels),
      gpioWord_(gpioWord),
      half_(static_cast<size_t>(plan.setup.fftSize / 2)),
      transferLoop_(transport, commandQueue_, instrument::SweepTransferLimits{32, true}, *this) {
  ALWAYS_ASSERT(kSweepFastSource,
                setup_.stepCount >= 1 && static_cast<size_t>(setup_.stepCount) == setup_.patches.size());
  const uint8_t* first = sweepList_.GetCommandPtr(0);
  for (Packet& packet : gpioPackets_) std::copy(first, first + packet.size(), packet.begin());
}

ZrStatus FastSweepEngine::Create(SweepEngineHost& device, DeviceInterface& transport, const ZrSweepSettings& settings,
                                 const FastSweepPlan& plan, uint32_t gpioWord,
                                 std::unique_ptr<FastSweepEngine>& engine) {
  return CreateEngine(
      engine, instrument::EngineBuildStatuses{zrNoError, zrAllocationErr, zrInvalidConfigurationErr},
      [&] {
        return std::unique_ptr<FastSweepEngine>(new FastSweepEngine(device, transport, settings, plan, gpioWord));
      },
      [](FastSweepEngine& created) {
        created.LoadWindow();
        created.thread_ = std::thread([raw = &created] { raw->transferLoop_.Run(); });
        instrument::SetThreadName(created.thread_, "EngineSweepFast::AcquisitionThread");
        return true;
      });
}

// Twice, so that the unit's FFT holds no result of an earlier configuration:
// the window, a throw-away transform and its fetch. A failure shows in the
// transport's status, which the first sweep reports.
void FastSweepEngine::LoadWindow() {
  for (int i = 0; i < 2; ++i) {
    transport_.BeginDataXfer(0, kStartListBytes, kStartListTimeoutMs);
    transport_.SendCommands(startList_);
    transport_.FinishDataXfer(0);
  }
}

FastSweepEngine::~FastSweepEngine() { StopThread(); }

void FastSweepEngine::StopThread() {
  transferLoop_.RequestStop();
  if (thread_.joinable()) thread_.join();
}

bool FastSweepEngine::Interrupt() {
  const bool cut = HasActiveSweeps();
  StopThread();
  for (instrument::SweepState& state : states_) state.Abandon();
  return cut;
}

bool FastSweepEngine::HasActiveSweeps() const {
  for (const instrument::SweepState& state : states_) {
    if (state.active.load()) return true;
  }
  return false;
}

ZrStatus FastSweepEngine::StartSweep(int pos) {
  if (const ZrStatus transfer = transport_.TransferStatus(); transfer != zrNoError) return transfer;
  if (!IsValidSweepPos(pos) || states_[static_cast<size_t>(pos)].active.load()) {
    return zrInvalidSweepPositionErr;
  }
  instrument::SweepState& state = states_[static_cast<size_t>(pos)];
  if (!state.EnsureTraces(traceFloats_)) return zrAllocationErr;
  state.Begin(static_cast<uint32_t>(setup_.stepCount));
  // The previous sweep of this position has sent all its packets (it is
  // complete), so its copy is free to overwrite.
  queuedPackets_[static_cast<size_t>(pos)] = gpioPackets_[static_cast<size_t>(pos)];
  xferInfo_.push_back({pos, sweepList_.GetTotalXferCount(), sweepList_.GetTotalAuxCount(), 0});
  commandQueue_.AddToQueue(sweepList_, queuedPackets_[static_cast<size_t>(pos)].data());
  transferLoop_.Wake();
  return zrNoError;
}

ZrStatus FastSweepEngine::QueueGPIO(int pos, uint8_t state) {
  if (!IsValidSweepPos(pos)) return zrInvalidSweepPositionErr;
  gpioWord_ = (gpioWord_ & ~0xFFu) | state;
  Packet& packet = gpioPackets_[static_cast<size_t>(pos)];
  StoreWord(packet.data(), kGpioWriteWord, kGpioRegisterWrite);
  StoreWord(packet.data(), kGpioWriteWord + 1, gpioWord_);
  return zrNoError;
}

ZrStatus FastSweepEngine::FinishSweep(int pos, float* min, float* max, int64_t* time) {
  if (const ZrStatus transfer = transport_.TransferStatus(); transfer != zrNoError) return transfer;
  if (!IsValidSweepPos(pos) || !states_[static_cast<size_t>(pos)].active.load()) {
    return zrInvalidSweepPositionErr;
  }
  instrument::SweepState& state = states_[static_cast<size_t>(pos)];
  if (!state.WaitDone()) return zrAbortedErr;
  Reassemble(state);

  const int64_t offset = setup_.startBin - setup_.patches.front().firstBin;
  const int64_t points = settings_.sweepSize;
  ALWAYS_ASSERT(kSweepFastSource, offset >= 0 && offset + points <= traceFloats_);
  for (float* out : {max, min}) {
    if (out == nullptr) continue;
    std::memcpy(out, state.maxTrace.mem + offset, static_cast<size_t>(points) * sizeof(float));
    if (settings_.scale == zrScaleLin) DSP::DBMtoMV(out, static_cast<int>(points));
  }
  if (time != nullptr) *time = state.Time();

  // A transfer may have gone bad while this sweep was waited for.
  if (const ZrStatus transfer = transport_.TransferStatus(); transfer != zrNoError) return transfer;
  const ZrStatus status = SweepCompletionStatus(device_, state.Flags());
  state.Finish();
  return status;
}

// The trace from the received result blocks, in place in maxTrace (minTrace
// is scratch): per step, the unit's spectrum with DC first becomes one with
// the lowest frequency first, corrected to dBm; the low steps' band is moved
// to where the one-LO-step band sits; then the used bins are stitched.
void FastSweepEngine::Reassemble(instrument::SweepState& state) {
  const int n = setup_.fftSize;
  const int n32 = n / 32;
  const int64_t stride = static_cast<int64_t>(setup_.unitsPerPass) * kUnitBlockLevels;
  float* trace = state.maxTrace.mem;

  if (setup_.unitsPerPass == 4) {
    // Three of the four blocks arrived per step, back to back; the skipped
    // third (bins 8192..12287) is filled with silence.
    float* spread = state.minTrace.mem;
    const int64_t received = 3 * kUnitBlockLevels;
    for (int64_t j = 0; j < setup_.stepCount; ++j) {
      const float* src = trace + j * received;
      float* dst = spread + j * stride;
      DSP::Copy_32f(src, dst, static_cast<int>(2 * kUnitBlockLevels));
      DSP::Set_32f(0.0f, dst + 2 * kUnitBlockLevels, static_cast<int>(kUnitBlockLevels));
      DSP::Copy_32f(src + 2 * kUnitBlockLevels, dst + 3 * kUnitBlockLevels, static_cast<int>(kUnitBlockLevels));
    }
    std::memcpy(trace, spread, static_cast<size_t>(traceFloats_) * sizeof(float));
  }

  const int half = n / 2;
  const float gain = setup_.windowGainDb - setup_.fftGainDb;
  for (int64_t j = 0; j < setup_.stepCount; ++j) {
    const PatchSetup& patch = setup_.patches[static_cast<size_t>(j)];
    float* block = trace + j * stride;
    DSP::Copy_32f(block, half_.data(), half);
    DSP::Copy_32f(block + half, block, half);
    DSP::Copy_32f(half_.data(), block + half, half);
    DSP::AddC_32f_I(patch.levelOffset + gain, block, n);
    // Steps 1..4 sit on the baseband and 125 MHz paths: their band lies
    // elsewhere in the spectrum than a converted step's.
    static constexpr int kLowStepBandStart[] = {14, 19, 8, 13};
    if (patch.loStep >= 1 && patch.loStep <= 4) {
      DSP::Move_32f(block + kLowStepBandStart[patch.loStep - 1] * n32, block + 25 * n32, 7 * n32);
    }
  }

  int64_t dst = 0;
  for (int64_t j = 0; j < setup_.stepCount; ++j) {
    const PatchSetup& patch = setup_.patches[static_cast<size_t>(j)];
    DSP::Move_32f(trace + j * stride + patch.firstBin, trace + dst, patch.binCount);
    dst += patch.binCount;
  }
}

// ---------------------------------------------------- acquisition thread

void FastSweepEngine::OnTransfer(const uint8_t* data, int requested, int transferred) {
  ALWAYS_ASSERT(kSweepFastSource, data != nullptr || requested == 0);
  shortTransfer_ = transferred != requested;
  instrument::DistributeSweepTransfer(xferInfo_, data, requested, *this);
}

void FastSweepEngine::OnData(int32_t pos, const uint8_t* blocks, uint32_t count) {
  instrument::SweepState& state = states_[static_cast<size_t>(pos)];
  if (shortTransfer_) state.MarkUncal();
  const int64_t first = static_cast<int64_t>(state.claimed.load()) * kUnitBlockLevels;
  const int64_t values = static_cast<int64_t>(count) * kUnitBlockLevels;
  ALWAYS_ASSERT(kSweepFastSource, first + values <= traceFloats_);
  const auto* levels = reinterpret_cast<const int16_t*>(blocks);
  float* dst = state.maxTrace.mem + first;
  for (int64_t i = 0; i < values; ++i) dst[i] = levels[i] * kDbPerCount;
  state.claimed.fetch_add(count);
}

void FastSweepEngine::OnAux(int32_t pos, const uint8_t* blocks, uint32_t /*count*/, bool /*firstOfSweep*/,
                            bool lastOfSweep) {
  std::memcpy(&auxBlock_, blocks, sizeof auxBlock_);
  device_.UpdateAuxData(auxBlock_, false, false);
  const AuxStatusReader& status = device_.StatusReader();
  instrument::SweepState& state = states_[static_cast<size_t>(pos)];
  state.MarkAuxHandled(device_.GPSReader().GetSweepTime(), status.FastPathDataLoss(), status.ADCOverflow());
  // The result blocks come before the aux blocks: the sweep is complete.
  if (lastOfSweep) state.MarkStepsDone();
}

}  // namespace zr
