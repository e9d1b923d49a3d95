#pragma once

// What the zrAdmin exports reach inside a Device and no other caller does:
// the front-end objects the calibration hooks program directly, the timebase
// DAC values, and the calibration LO offset of the sweep plans. Caller's
// thread; the exports check that the device is idle where the unit is sent
// anything.

#include <cstdint>

#include "zr/core/device/zr_device.h"

namespace zr {

struct DeviceAdmin {
  static ZR80ConfigRF& ZR80RF(Device& d) { return d.frontEnd_.ZR80RF(); }
  static ZR80ConfigLO& ZR80LO(Device& d) { return d.frontEnd_.ZR80LO(); }
  static ZR90Config& ZR90(Device& d) { return d.frontEnd_.ZR90(); }

  // Sends one list; the transfer status after it.
  static ZrStatus Send(Device& d, const CommandList& list) { return d.SendAndReport(list); }
  // Streaming or sweeps queued: an engine's thread drives the transport, and
  // the caller's thread must not send or fetch on it.
  static bool Busy(const Device& d) { return d.Busy(); }

  static uint16_t TimebaseDac(const Device& d) { return d.timebaseDac_.load(); }
  // Makes `dac` the coarse timebase value: what is sent to the unit is it plus
  // the corrections' temperature offset. The transfer status after sending.
  static ZrStatus ApplyTimebase(Device& d, uint16_t dac) {
    d.timebaseDac_.store(dac);
    d.RecalibrateDac();
    return d.SendReferences();
  }

  static void SetCalLOOffset(Device& d, uint32_t offset) { d.calLOOffset_ = offset; }
};

}  // namespace zr
