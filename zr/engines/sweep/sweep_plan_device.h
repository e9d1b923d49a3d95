#pragma once

// What the sweep plans read from, and write to, the device they plan for.
// Device fills one record per configuration (its own members by
// reference) and hands it to BuildSweepEngineFromPlan or
// BuildFastSweepEngineFromPlan; the plans never see the device object
// itself, so they can be tested against a calibration image and a front end
// alone.

#include <cstdint>
#include <span>

#include "zr/core/settings/settings.h"
#include "zr/core/zr_api.h"

namespace zr {

class CommandList;
class DeviceInterface;
class Corrections;
class FrontEnd;

struct SweepPlanDevice {
  ZrDeviceType deviceType = zrDeviceTypeZR80A;
  bool preselector = false;  // the device's preselector switch
  // Calibration LO offset in units of 7.8125 MHz (zrAdminSetLOOffset); 0 in use.
  uint32_t calLOOffset = 0;
  // The GPIO sweep list, ascending frequency (may be empty).
  std::span<const ZrGPIOStep> gpioSweep;
  // The device's GPIO word. The plans replace its low byte with every GPIO
  // state they schedule, so that it holds the state the unit is left in.
  uint32_t* gpioWord = nullptr;
  RFConfig rfConfig;
  const Corrections* corrections = nullptr;
  // Appends each step's LO and RF words (Device::ConfigureLORF).
  FrontEnd* frontEnd = nullptr;

  bool IsZR90() const;
  bool IsNetworked() const;
};

// Walks the GPIO sweep list along a sweep's rising grid frequencies.
class GpioSweepCursor {
 public:
  explicit GpioSweepCursor(std::span<const ZrGPIOStep> steps) : steps_(steps) {}

  // When entries lie below gridHz: passes every one of them, puts the last
  // one's state into the low byte of gpioWord and appends that word to
  // `list`; otherwise nothing.
  void Advance(double gridHz, uint32_t& gpioWord, CommandList& list);

 private:
  std::span<const ZrGPIOStep> steps_;
  size_t next_ = 0;
};

// A ZR90 plan that tuned into the unpowered bands 3..6 leaves their power-on
// words pending in the front end: they are sent at once. Nothing on a ZR80.
void EnablePendingBandPower(FrontEnd& frontEnd, DeviceInterface& transport);

}  // namespace zr
