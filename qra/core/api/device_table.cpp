#include "qra/core/api/device_table.h"

#include <algorithm>

namespace qra {

DeviceTable& Devices() {
  static DeviceTable* const table = new DeviceTable;
  return *table;
}

Device* DeviceTable::Get(int handle) {
  if (static_cast<unsigned>(handle) >= kMaxDevices) return nullptr;
  std::lock_guard lock(mutex_);
  Device* device = slots_[handle].device.get();
  return device != nullptr && device->IsOpen() ? device : nullptr;
}

int DeviceTable::Reserve() {
  std::lock_guard lock(mutex_);
  for (int h = 0; h < kMaxDevices; ++h) {
    if (slots_[h].device == nullptr && !slots_[h].reserved) {
      slots_[h].reserved = true;
      return h;
    }
  }
  return -1;
}

void DeviceTable::Place(int handle, std::unique_ptr<Device> device) {
  std::unique_ptr<Device> replaced;
  {
    std::lock_guard lock(mutex_);
    replaced = std::move(slots_[handle].device);
    slots_[handle].device = std::move(device);
    slots_[handle].reserved = false;
  }
  // Closed outside the table: closing joins the device's threads.
}

bool DeviceTable::StopRepeat(int handle) {
  Slot& slot = slots_[handle];
  if (!slot.repeatActive.exchange(false)) return false;
  // The thread sees the cleared flag after the submission in progress.
  if (slot.repeatThread.joinable()) slot.repeatThread.join();
  if (Device* device = Get(handle)) device->Abort();
  return true;
}

void DeviceTable::StartRepeat(int handle) {
  Device* device = Get(handle);
  Slot& slot = slots_[handle];
  if (device == nullptr || slot.repeatActive.load()) return;
  device->ToggleWaveformID();
  slot.repeatActive = true;
  slot.repeatThread = std::thread(&DeviceTable::RepeatLoop, this, handle);
  // Every sample block carries the ID: the unit plays the new waveform once
  // it echoes it.
  device->WaitForWaveformID(1000);
}

void DeviceTable::StoreWaveform(int handle, const Cplx32f* samples, int count) {
  slots_[handle].waveform.assign(samples, samples + count);
}

void DeviceTable::RepeatLoop(int handle) {
  Slot& slot = slots_[handle];
  Device& device = *slot.device;
  // At least 10 ms of samples a submission: the waveform doubled as often as
  // needed, so consecutive passes still join without a gap.
  const auto target = static_cast<size_t>(device.GetSampleRate() / 100.0);
  std::vector<Cplx32f>& buffer = slot.waveform;
  while (buffer.size() < target) {
    const size_t n = buffer.size();
    buffer.resize(2 * n);
    std::copy_n(buffer.begin(), n, buffer.begin() + static_cast<std::ptrdiff_t>(n));
  }
  const int length = static_cast<int>(buffer.size());
  while (slot.repeatActive.load()) {
    // A failed submission ends the thread; the flag stays set until the
    // next stop joins it.
    if (device.SubmitIQ(buffer.data(), length) != qraNoError) return;
  }
}

}  // namespace qra
