#pragma once

// The faults of the simulated USB bus (sim/usb/bus.h) for the soak drivers of
// USB families: a transfer that ends timed out, stalled, in error or
// overflowed, a refused submission, a short transfer, all armed on one of
// the endpoints the driver names; and the unit leaving the bus, until the
// fault is cleared (unplug) or coming back at once at a new address
// (replug), powered up afresh either way.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "sim/soak/driver.h"
#include "sim/usb/bus.h"
#include "sim/usb/device_model.h"

namespace soak {

// The fault table of a unit that answers on a bulk data endpoint: every kind
// of the bus, and the unit's own data stopping or arriving behind a bad
// header. Short replies are not a kind of their own there: short transfers
// cut them.
inline constexpr FaultSwitch kBulkUnitFaults[] = {
    {FaultKind::kTimeOut, true},       {FaultKind::kStall, true},         {FaultKind::kTransferError, true},
    {FaultKind::kOverflow, true},      {FaultKind::kRefusedSubmit, true}, {FaultKind::kShortTransfer, true},
    {FaultKind::kStopsSending, true},  {FaultKind::kBadHeader, true},     {FaultKind::kUnplug, true},
    {FaultKind::kReplug, true},
};

class UsbFaults {
 public:
  // `description` gives the unit's descriptor as it shows itself now (a
  // replugged unit comes back as it); `endpoints` are where transfer faults
  // are armed (bit 7: IN), 0 for control requests. `powerCycle`, for a unit
  // that holds state a power cycle loses, restarts it afresh on the bus (it
  // re-enumerates); without it the unit re-enumerates as it is.
  UsbFaults(std::shared_ptr<sim::usb::DeviceModel> model,
            std::function<sim::usb::DeviceDescription()> description, std::vector<std::uint8_t> endpoints,
            std::function<void()> powerCycle = {})
      : model_(std::move(model)),
        description_(std::move(description)),
        endpoints_(std::move(endpoints)),
        powerCycle_(std::move(powerCycle)) {}

  // The kinds armed here.
  static bool Handles(FaultKind kind);

  // A transfer fault goes on one of `endpoints`, or of the endpoints named at
  // construction when that is empty.
  Armed Arm(FaultKind kind, Random& random, std::span<const std::uint8_t> endpoints = {});
  bool Met(const Armed& armed) const;
  void Clear(const Armed& armed);

 private:
  // The unit leaves the bus and comes back powered up afresh.
  void Replug();

  std::shared_ptr<sim::usb::DeviceModel> model_;
  std::function<sim::usb::DeviceDescription()> description_;
  std::vector<std::uint8_t> endpoints_;
  std::function<void()> powerCycle_;
  std::uint8_t endpoint_ = 0;
  int count_ = 0;  // transfers the last transfer fault was armed for
};

}  // namespace soak
