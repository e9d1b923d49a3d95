// Device: the aux refresh, the aux dispatcher and the diagnostics it feeds.

#include <cstring>

#include "yq/core/device/yq_device.h"
#include "yq/core/transport/command_list.h"
#include "instrument/base/system_time.h"

namespace yq {

namespace {

// One refresh asks for four aux blocks: the unit sends data in 32 KiB units,
// so four blocks complete one and the read returns at once.
constexpr int kRefreshBlocks = 4;
constexpr int kRefreshBytes = kRefreshBlocks * static_cast<int>(aux::kBlockSize);
constexpr int kRefreshTimeoutMs = 2000;

}  // namespace

YqStatus Device::UpdateAuxData() {
  CommandList command = OnePacket();
  command.AddFetchAux(kRefreshBlocks);
  // Either failure returns before the dispatcher runs, so the last readings and their time stay.
  if (!transport_->SendCommands(command)) return static_cast<YqStatus>(transport_->TransferStatus());
  const instrument::XferResult reply = transport_->FullDataXfer(0, kRefreshBytes, kRefreshTimeoutMs);
  if (!reply.Good()) return static_cast<YqStatus>(transport_->TransferStatus());
  // Only the first block is kept. One without the magic still ends in 0 here: the dispatcher sets
  // the framing flag and leaves the time of the last block as it was, so the next stale check
  // reads again.
  std::memcpy(auxBuffer_.get(), reply.data, sizeof(AuxData));
  UpdateAuxData(*auxBuffer_);
  return yqNoError;
}

void Device::UpdateAuxData(const AuxData& block) {
  // Checked before anything is taken from the block: one out of step changes only the flag, and
  // the next good one clears it.
  const bool outOfStep = block.magic != aux::kMagic;
  framing_.store(outOfStep, std::memory_order_relaxed);
  if (outOfStep) return;
  lastAuxTicks_.store(instrument::GetSystemTicks(), std::memory_order_relaxed);
  firmwareMajor_.store(block.firmwareMajor, std::memory_order_relaxed);
  firmwareMinor_.store(block.firmwareMinor, std::memory_order_relaxed);
  firmwareRevision_.store(static_cast<int>(block.firmwareRevision), std::memory_order_relaxed);

  statusReader_.Update(block);
  triggerReader_.Update(block);
  gpsReader_.Update(block);

  // Must follow gpsReader_.Update, so that the test uses the GPS state that came with this DAC
  // value.
  if (gpsReader_.IsGPSDataValidAndDisciplined()) FollowDisciplinedDac(block.timebaseDac);
}

YqStatus Device::RefreshAuxIfStale() {
  // Data exactly 1000 ms old still count as fresh; at 1001 ms they are read again, unless
  // streaming forbids the command.
  if (Streaming() || instrument::GetSystemTicks() - lastAuxTicks_.load(std::memory_order_relaxed) <= kAuxStaleMs) {
    return yqNoError;
  }
  return UpdateAuxData();
}

YqStatus Device::GetDeviceDiagnostics(float* voltage, float* current, float* temperature) {
  // A failed refresh leaves all three outputs unwritten.
  const YqStatus refresh = RefreshAuxIfStale();
  if (refresh != yqNoError) return refresh;
  const StatusReadings readings = statusReader_.Readings();
  if (voltage != nullptr) *voltage = readings.voltage;
  if (current != nullptr) *current = readings.current;
  if (temperature != nullptr) *temperature = readings.temperature;
  return yqNoError;
}

}  // namespace yq
