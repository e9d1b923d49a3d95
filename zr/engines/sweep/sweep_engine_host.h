#pragma once

// SweepEngineHost: what the sweep engines need of their device besides the
// transport. Device provides each of these under the same name
// (zr_device.h), so it serves by deriving from SweepEngineHost; tests supply
// their own readers.
//
// Threading: UpdateAuxData runs on an engine's transfer thread for the first
// aux block of every sweep; the readers are read there and on the caller's
// thread. Each reader keeps its own values atomic or locked.

#include "zr/core/aux/aux_data.h"
#include "zr/core/aux/aux_gps_reader.h"
#include "zr/core/aux/aux_status_reader.h"

namespace zr {

class SweepEngineHost {
 public:
  virtual ~SweepEngineHost() = default;

  // Hands one aux block to the device: sync flag (an aux block without its
  // magic), firmware numbers, status, trigger and GPS readers. Must not block.
  virtual void UpdateAuxData(const AuxData& block, bool iqBlock, bool skipGPS) = 0;
  // The last aux block lacked its magic: the stream is out of step.
  virtual bool HasSyncIssues() const = 0;
  virtual AuxStatusReader& StatusReader() = 0;
  virtual AuxGPSReader& GPSReader() = 0;
};

}  // namespace zr
