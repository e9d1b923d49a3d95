#pragma once

// What the I/Q streaming engines need of the device that owns them. Device
// implements it and passes itself to the plan entry points (iq_plan.h); the
// engines keep the reference and never see the rest of the device, so they
// can also run against a test host over a bare transport.
//
// Threading: the members are called from the engines' transfer threads while
// they stream (UpdateAuxData and the readers) and from the caller's thread in
// the fetch (HasSyncIssues, the status reader's flags): the host keeps those
// fields atomic or guarded, as the aux readers do.

#include <cstdint>

#include "instrument/rings/iq_gap_marks.h"

namespace zr {

class AuxGPSReader;
class AuxStatusReader;
class AuxTriggerReader;
class DeviceInterface;
struct AuxData;

class IQEngineHost {
 public:
  virtual DeviceInterface& Transport() = 0;
  // Hands one aux block to the status, trigger and GPS readers (iqBlock: it
  // closes I/Q data; skipGPS: leave the GPS reader alone). A block without
  // the aux magic only marks the stream as out of step.
  virtual void UpdateAuxData(AuxData* block, bool iqBlock, bool skipGPS) = 0;
  virtual const AuxStatusReader& StatusReader() const = 0;
  virtual AuxTriggerReader& TriggerReader() = 0;
  virtual AuxGPSReader& GPSReader() = 0;
  // The last aux block lacked the aux magic.
  virtual bool HasSyncIssues() const = 0;
  // The bytes the current engine's IQCircularBuffer lives in; the device
  // keeps them across engines so that they are allocated once.
  virtual instrument::IQRingStorage& IQStorage() = 0;

 protected:
  ~IQEngineHost() = default;
};

}  // namespace zr
