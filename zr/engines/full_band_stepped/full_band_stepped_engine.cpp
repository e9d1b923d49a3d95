/*
 * Runs a prepared capture on a background thread, with as many steps in flight as the transport
 * has slots. The caller's start and finish calls meet the thread at two semaphores: one releases a
 * capture, the other reports its end. Samples collect in an internal buffer and reach the caller
 * only if every step arrived.
 */
#include "zr/engines/full_band_stepped/full_band_stepped_engine.h"

#include <algorithm>
#include <new>

#include "dsp/convert.h"
#include "platform/assert/always_assert.h"
#include "zr/core/transport/device_interface.h"

namespace zr {

namespace {
constexpr const char* kFullBandSteppedSource = "fullband_stepped";
}  // namespace

FullBandSteppedEngine::FullBandSteppedEngine(DeviceInterface& transport, const CommandList& list,
                                             FullBandConfig config)
    : transport_(transport), list_(list), config_(config) {
  // One packet per step, and every step's points inside its transfer.
  ALWAYS_ASSERT(kFullBandSteppedSource, list_.GetCommandCount() == config_.steps);
  ALWAYS_ASSERT(kFullBandSteppedSource, config_.pointsPerStep >= 0 &&
                             int64_t{config_.pointsPerStep} * int64_t{sizeof(Cplx16s)} <= config_.transferBytes);
  const int64_t points = int64_t{config_.steps} * config_.pointsPerStep;
  result_.resize(points);
  if (points > 0 && result_.capacity == 0) throw std::bad_alloc();
  // Started last, because the thread uses the list, configuration and result buffer set up above.
  thread_ = std::thread(&FullBandSteppedEngine::AcquisitionLoop, this);
}

FullBandSteppedEngine::~FullBandSteppedEngine() {
  // Cleared before the release, so the woken thread sees it and returns instead of capturing.
  running_ = false;
  start_.release();
  thread_.join();
}

ZrStatus FullBandSteppedEngine::StartAcquisition() {
  // busy_ lasts until FinishAcquisition, not just until the capture ends, so an uncollected result
  // cannot be overwritten by a new start.
  if (busy_) return zrMeasErr;
  busy_ = true;
  start_.release();
  return zrNoError;
}

ZrStatus FullBandSteppedEngine::FinishAcquisition(float* dst) {
  if (!busy_) return zrMeasErr;
  done_.acquire();
  busy_ = false;

  ZrStatus status = transport_.TransferStatus();
  // A failed step counts even when the transport reports no error: its place in result_ may still
  // hold an earlier capture.
  if (captureFailed_ && status == zrNoError) status = zrConnectionLostErr;
  if (status != zrNoError) return status;

  auto* out = reinterpret_cast<Cplx32f*>(dst);
  const int points = config_.pointsPerStep;
  for (int step = 0; step < config_.steps; ++step) {
    const Cplx32f* from = result_.mem + int64_t{step} * points;
    Cplx32f* to = out + int64_t{step} * points;
    std::copy(from, from + points, to);
    if (points > kLastValidPoint + 1) std::fill(to + kLastValidPoint + 1, to + points, to[kLastValidPoint]);
  }
  return zrNoError;
}

void FullBandSteppedEngine::AcquisitionLoop() {
  for (;;) {
    start_.acquire();
    if (!running_) return;
    RunCapture();
    done_.release();
  }
}

void FullBandSteppedEngine::RunCapture() {
  captureFailed_ = false;
  const int n = list_.GetCommandCount();
  const int inFlight = std::min(n, DeviceInterface::kSlotCount);
  const auto next = [](int slot) { return (slot + 1) % DeviceInterface::kSlotCount; };
  const auto post = [this](int slot, int packet) {
    // The data transfer waits before the command that makes the unit send.
    transport_.BeginDataXfer(slot, config_.transferBytes, kTransferTimeoutMs);
    transport_.BeginCommandXfer(slot, list_.GetCommandPtr(packet));
  };

  int slot = 0;
  for (int packet = 0; packet < inFlight; ++packet, slot = next(slot)) post(slot, packet);

  // Oldest first: the unit answers the packets in the order they arrived.
  slot = 0;
  for (int step = 0; step < n; ++step, slot = next(slot)) {
    TakeStep(step, slot);
    // The slot just emptied takes the next unsent step. With 40 steps and 32 slots, step 32 goes
    // out on slot 0 once step 0 is in; with 32 steps or fewer nothing is posted here.
    if (step + inFlight < n) post(slot, step + inFlight);
  }
}

void FullBandSteppedEngine::TakeStep(int step, int slot) {
  const instrument::XferResult data = transport_.FinishDataXfer(slot);
  // Both transfers are finished before either is judged, so the slot can be posted again even
  // after a failure, and the remaining steps are still collected.
  const instrument::XferResult command = transport_.FinishCommandXfer(slot);
  if (!data.Good() || !command.Good()) {
    captureFailed_ = true;
    return;
  }
  DSP::Convert_16sc32fc(reinterpret_cast<const Cplx16s*>(data.data),
                        result_.mem + int64_t{step} * config_.pointsPerStep, config_.pointsPerStep);
}

}  // namespace zr
