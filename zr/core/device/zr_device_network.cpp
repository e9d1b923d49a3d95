// Device: the networked models' fragmentation switch and link speed test.

#include <algorithm>

#include "zr/core/transport/device_interface.h"
#include "instrument/base/system_time.h"
#include "zr/core/device/zr_device.h"

namespace zr {

namespace {

constexpr double kMinSpeedTestSeconds = 0.016;
constexpr double kMaxSpeedTestSeconds = 100.0;
// Sixteen slots kept busy with 2 MiB transfers of dummy data, each asked for
// by 256 fetch words behind a few clocks of wait.
constexpr int kSpeedTestSlots = 16;
constexpr int kSpeedTestBytes = 2097152;
constexpr int kSpeedTestTimeoutMs = 2000;
constexpr int kSpeedTestWaits = 16;
constexpr int kSpeedTestFetches = 256;

}  // namespace

ZrStatus Device::SetNetworkedFragmentation(bool enable) {
  if (!IsNetworked() || !IsIdleState()) return zrInvalidConfigurationErr;
  CommandList list;
  list.AddSetUDPFragmentation(enable);
  if (!transport_->SendCommands(list)) return zrConnectionLostErr;
  transport_->SetUDPFragmentation(enable);
  fragmentation_ = enable;
  return zrNoError;
}

ZrStatus Device::GetNetworkedFragmentation(bool& enabled) const {
  if (!IsNetworked()) return zrInvalidConfigurationErr;
  enabled = fragmentation_;
  return zrNoError;
}

ZrStatus Device::NetworkedSpeedTest(double seconds, double& bytesPerSecond) {
  if (!IsNetworked() || !IsIdleState()) return zrInvalidConfigurationErr;
  seconds = std::clamp(seconds, kMinSpeedTestSeconds, kMaxSpeedTestSeconds);
  CommandList list;
  for (int i = 0; i < kSpeedTestWaits; ++i) list.AddWait(1);
  list.AddFetchUDPDummyData(kSpeedTestFetches);
  const uint8_t* packet = list.GetCommandPtr(0);
  DeviceInterface& link = *transport_;

  const auto post = [&](int slot) {
    link.BeginDataXfer(slot, kSpeedTestBytes, kSpeedTestTimeoutMs);
    link.BeginCommandXfer(slot, packet);
  };
  // Finishes both transfers of a slot; the bytes received, or -1 when either
  // went bad.
  const auto finish = [&](int slot) -> int64_t {
    const instrument::XferResult data = link.FinishDataXfer(slot);
    const instrument::XferResult command = link.FinishCommandXfer(slot);
    return data.Good() && command.Good() ? data.transferred : -1;
  };

  // Timed on the monotonic clock: a change of the system clock while the test
  // runs would end it at once or late, and count the step in the rate.
  const uint64_t t0 = instrument::GetSystemTicks();
  const auto durationMs = static_cast<uint64_t>(seconds * 1000.0);
  for (int slot = 0; slot < kSpeedTestSlots; ++slot) post(slot);

  // At least one round is counted: a host slowed while it posted the first
  // one (the duration may be a few milliseconds) would otherwise report a
  // healthy link at 0 bytes/s.
  int64_t total = 0;
  do {
    for (int slot = 0; slot < kSpeedTestSlots; ++slot) {
      const int64_t bytes = finish(slot);
      if (bytes < 0) {
        // Every other slot is in flight (posted again or not yet reached):
        // none may be left running into buffers the transport reuses.
        for (int other = 0; other < kSpeedTestSlots; ++other) {
          if (other != slot) finish(other);
        }
        return zrConnectionLostErr;
      }
      total += bytes;
      post(slot);
    }
  } while (instrument::GetSystemTicks() - t0 < durationMs);

  const uint64_t t1 = instrument::GetSystemTicks();
  // The last round is drained, not counted.
  bool failed = false;
  for (int slot = 0; slot < kSpeedTestSlots; ++slot) failed = finish(slot) < 0 || failed;
  if (failed) return zrConnectionLostErr;
  // Milliseconds as a double: an integer division by 1000 is 0 below a second.
  bytesPerSecond = static_cast<double>(total) / (static_cast<double>(t1 - t0) / 1000.0);
  return zrNoError;
}

}  // namespace zr
