#pragma once

// What the I/Q streaming plans and engines need of the device that owns them.
// ZrDevice implements IQPlanHost and passes itself to the plan entry points
// (iq_plan.h); the engines keep a reference to it as an IQEngineHost and
// never see the rest of the device, so they can also run against a test host
// over a bare transport.
//
// Threading: the IQPlanHost members run on the caller's thread inside a
// configure call. The IQEngineHost members are called from the engines'
// transfer threads while they stream (UpdateAuxData and the readers) and from
// the caller's thread in the fetch (HasSyncIssues, TemperatureDrift): the
// host keeps those fields atomic or guarded, as the aux readers do.

#include <cstdint>
#include <vector>

class AuxGPSReader;
class AuxStatusReader;
class AuxTriggerReader;
class CommandList;
class DeviceInterface;
class ZrCorrections;
struct AuxData;
struct GPIOSwitchState;
struct ZRLORFSetup;
struct ZrRFConfig;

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
  // The byte vector the current engine's IQCircularBuffer lives in; the
  // device keeps it across engines so that it is allocated once.
  virtual std::vector<uint8_t>& IQStorage() = 0;

 protected:
  ~IQEngineHost() = default;
};

class IQPlanHost : public IQEngineHost {
 public:
  virtual ZrCorrections& Corrections() = 0;
  virtual const ZrRFConfig& RFConfig() const = 0;
  virtual bool PreselectorEnabled() const = 0;
  virtual bool IsZR90() const = 0;
  // The GPIO pattern to cycle while streaming; used when enabled.
  virtual const GPIOSwitchState& GPIOSwitching() const = 0;
  // Appends the LO and RF words of one tuning step; fills the FIR mode values.
  virtual void ConfigureLORF(CommandList& list, ZRLORFSetup& setup) = 0;
  // Powers the ZR90 bands that the last ConfigureLORF asked for (sends).
  virtual void ZR90EnableBand3PowerSupply() = 0;

 protected:
  ~IQPlanHost() = default;
};
