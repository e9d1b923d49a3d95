#pragma once

// EngineHost: what the plans and engines see of their Device. The plans
// (on the configuring thread) read the transport, corrections and front-end
// programmer and tell the aux readers the stream's decimation; the engines'
// USB threads hand every aux block they receive back to the device and read
// its framing flag and readers for their statuses.
//
// Threading: UpdateAuxData and HasFramingIssues may be called from any
// thread; the readers are thread-safe. The other members are for the
// configuring thread, while no engine runs.

#include <cstdint>
#include <vector>

#include "yq/core/aux/aux_data.h"
#include "yq/core/aux/aux_gps_reader.h"
#include "yq/core/aux/aux_status_reader.h"
#include "yq/core/aux/aux_trigger_reader.h"
#include "instrument/rings/iq_gap_marks.h"

namespace yq {

class Corrections;
class YQ70Config;
class DeviceInterface;

class EngineHost {
 public:
  EngineHost() = default;
  EngineHost(const EngineHost&) = delete;
  EngineHost& operator=(const EngineHost&) = delete;

  virtual DeviceInterface& Transport() = 0;
  virtual yq::Corrections& Corrections() = 0;
  virtual YQ70Config& FrontEnd() = 0;
  virtual AuxStatusReader& StatusReader() = 0;
  virtual AuxTriggerReader& TriggerReader() = 0;
  virtual AuxGPSReader& GPSReader() = 0;
  // The I/Q ring's storage, kept by the device across engines so that it is
  // allocated once.
  virtual instrument::IQRingStorage& IQStorage() = 0;

  // Handles one aux block: readers, firmware version, framing flag, and the
  // timebase value GPS discipline chose. Any thread.
  virtual void UpdateAuxData(const AuxData& block) = 0;
  // The last aux block did not start with the aux magic: the stream is out
  // of step (engines report yqFramingErr).
  virtual bool HasFramingIssues() const = 0;

 protected:
  ~EngineHost() = default;
};

}  // namespace yq
