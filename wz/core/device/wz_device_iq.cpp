// The device's side of an I/Q stream: handing the plan's engine the streamed
// transfers, the packet fetch, and the release of the stream's store.

#include "wz/core/device/wz_device.h"
#include "wz/engines/iq/iq_engine.h"
#include "wz/core/model/sampling.h"

namespace wz {

std::shared_ptr<IQEngineInterface> Device::CurrentIQEngine() const {
  std::lock_guard lock(engineMutex_);
  return iqEngine_;
}

int Device::StoreIQ(const int16_t* buffer1, const int16_t* buffer2) {
  decoder_.ParseExtTriggers(buffer1, buffer2, iqTriggers_.load());
  decoder_.UpdateTimestamp();
  if (const std::shared_ptr<IQEngineInterface> engine = CurrentIQEngine()) {
    engine->Store(samples_.data(), decoder_.Triggers(), decoder_.StreamSeconds(), decoder_.StreamNanoseconds(),
                  kSampleRate);
  }
  return 0;
}

wzStatus Device::GetIQ(wzIQPacket* packet, int32_t triggerSentinel) {
  if (!initiated_.load() || mode_.load() != kModeIQ) return wzDeviceNotConfiguredErr;
  const std::shared_ptr<IQEngineInterface> engine = CurrentIQEngine();
  if (!engine) return wzDeviceNotConfiguredErr;
  auto* filtered = dynamic_cast<IQEngine*>(engine.get());
  if (filtered == nullptr) return wzNotSupportedErr;
  const auto got = static_cast<wzStatus>(filtered->GetIQ(packet, triggerSentinel));
  const wzStatus status = decoder_.TakeStatus(transport_->TransferStatus(), got);
  if (mode_.load() == kModeIdle) return wzDeviceNotConfiguredErr;
  return status;
}

wzStatus Device::FreeIQBuffer() {
  if (!IsIdle()) return wzDeviceNotIdleErr;
  DestroyEngines();  // no engine may still hold the store
  instrument::IQSampleStore().swap(iqStore_);
  return wzNoError;
}

}  // namespace wz
