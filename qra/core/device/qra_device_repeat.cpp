// The repeat output: a thread of the device's own that submits a stored
// waveform until the next output-changing call stops it.

#include <algorithm>
#include <cstddef>

#include "qra/core/device/qra_device.h"

namespace qra {

bool Device::StopRepeat() {
  if (!repeatActive_.exchange(false)) return false;
  // The thread sees the cleared flag after the submission in progress.
  if (repeatThread_.joinable()) repeatThread_.join();
  if (IsOpen()) Abort();
  return true;
}

void Device::StartRepeat() {
  if (!IsOpen() || repeatActive_.load()) return;
  ToggleWaveformID();
  repeatActive_ = true;
  repeatThread_ = std::thread(&Device::RepeatLoop, this);
  // Every sample block carries the ID: the unit plays the new waveform once
  // it echoes it.
  WaitForWaveformID(1000);
}

void Device::StoreWaveform(const Cplx32f* samples, int count) { waveform_.assign(samples, samples + count); }

int Device::StopOutput() {
  StopRepeat();
  return Abort();
}

void Device::RepeatLoop() {
  // At least 10 ms of samples a submission: the waveform doubled as often as
  // needed, so consecutive passes still join without a gap.
  const auto target = static_cast<size_t>(GetSampleRate() / 100.0);
  std::vector<Cplx32f>& buffer = waveform_;
  while (buffer.size() < target) {
    const size_t n = buffer.size();
    buffer.resize(2 * n);
    std::copy_n(buffer.begin(), n, buffer.begin() + static_cast<std::ptrdiff_t>(n));
  }
  const int length = static_cast<int>(buffer.size());
  while (repeatActive_.load()) {
    // A failed submission ends the thread; the flag stays set until the
    // next stop joins it.
    if (SubmitIQ(buffer.data(), length) != qraNoError) return;
  }
}

}  // namespace qra
