#pragma once

// An IQEngineHost over a bare transport for the engine tests: the real aux
// readers, fed the way the device feeds them (a block without the magic only
// marks the stream out of step; one with a zero status word carries no state).

#include <atomic>
#include <cstdint>

#include "zr/core/aux/aux_data.h"
#include "zr/core/aux/aux_gps_reader.h"
#include "zr/core/aux/aux_status_reader.h"
#include "zr/core/aux/aux_trigger_reader.h"
#include "zr/core/transport/device_interface.h"
#include "zr/engines/iq/iq_engine_host.h"

namespace zr_test {

using namespace zr;

class TestIQHost final : public IQEngineHost {
 public:
  explicit TestIQHost(DeviceInterface& transport) : transport_(transport) {}

  DeviceInterface& Transport() override { return transport_; }
  void UpdateAuxData(AuxData* block, bool iqBlock, bool skipGPS) override {
    if (block->magic != aux::kMagic) {
      syncIssue_ = true;
      return;
    }
    syncIssue_ = false;
    if (block->statusWord == 0) return;
    status_.Update(*block);
    triggers_.Update(*block);
    if (!skipGPS) gps_.Update(*block, iqBlock);
  }
  const AuxStatusReader& StatusReader() const override { return status_; }
  AuxTriggerReader& TriggerReader() override { return triggers_; }
  AuxGPSReader& GPSReader() override { return gps_; }
  bool HasSyncIssues() const override { return syncIssue_; }
  instrument::IQRingStorage& IQStorage() override { return storage_; }

 private:
  DeviceInterface& transport_;
  AuxStatusReader status_;
  AuxTriggerReader triggers_;
  AuxGPSReader gps_;
  std::atomic<bool> syncIssue_{false};
  instrument::IQRingStorage storage_;
};

}  // namespace zr_test
