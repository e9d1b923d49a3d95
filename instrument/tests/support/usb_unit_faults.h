#pragma once

// The faults of open_refusal_checks.h for a unit on the simulated USB bus
// (sim/usb/bus.h).

#include <libusb-1.0/libusb.h>

#include <functional>
#include <memory>

#include "instrument/tests/support/open_refusal_checks.h"
#include "sim/usb/bus.h"

namespace instrument_test {

// `describe` gives the unit's descriptor as it shows itself now (it changes
// when the unit restarts with another program).
inline UnitFaults UsbUnitFaults(std::shared_ptr<sim::usb::DeviceModel> unit, int serial,
                                std::function<sim::usb::DeviceDescription()> describe) {
  UnitFaults faults;
  faults.serial = serial;
  faults.claimedByAnotherProgram = [unit](bool held) { sim::usb::Bus::SetClaimedByAnotherProgram(*unit, held); };
  faults.writesWhileClaimed = [unit] { return sim::usb::Bus::WritesWhileClaimedByAnotherProgram(*unit); };
  faults.accessDenied = [unit, describe](bool denied) {
    sim::usb::DeviceDescription description = describe();
    description.openError = denied ? LIBUSB_ERROR_ACCESS : 0;
    sim::usb::Bus::Reenumerate(*unit, description);
  };
  return faults;
}

}  // namespace instrument_test
