/*
 * Turns a fault kind into an action on the simulated bus and later tells whether the host ran into
 * it. Transfer faults wait on one endpoint for a number of transfers, and Met compares what is
 * left with that number. Leaving the bus takes effect at once and is marked persistent. The
 * endpoint and count of the last transfer fault are kept here, not in Armed, so arming another one
 * before asking Met loses the first.
 */
#include "sim/soak/usb_faults.h"

#include <libusb-1.0/libusb.h>

#include <cstdio>
#include <string>

namespace soak {
namespace {

using sim::usb::Bus;
using sim::usb::Fault;

bool IsIn(std::uint8_t endpoint) { return (endpoint & LIBUSB_ENDPOINT_IN) != 0; }

// The leading space lets the text follow the fault's name: " on endpoint 0x81 (2 transfers)".
std::string Where(std::uint8_t endpoint, int count) {
  char text[64];
  std::snprintf(text, sizeof text, " on endpoint 0x%02X (%d transfer%s)", endpoint, count, count == 1 ? "" : "s");
  return text;
}

}  // namespace

// Arm treats a kind without a case of its own as a short transfer, so a kind rejected here must
// not be passed to it.
bool UsbFaults::Handles(FaultKind kind) {
  switch (kind) {
    case FaultKind::kTimeOut:
    case FaultKind::kStall:
    case FaultKind::kTransferError:
    case FaultKind::kOverflow:
    case FaultKind::kRefusedSubmit:
    case FaultKind::kShortTransfer:
    case FaultKind::kUnplug:
    case FaultKind::kReplug:
      return true;
    default:
      return false;
  }
}

Armed UsbFaults::Arm(FaultKind kind, Random& random, std::span<const std::uint8_t> endpoints) {
  Armed armed{kind, Name(kind), false};
  if (kind == FaultKind::kUnplug) {
    Bus::Unplug(*model_);
    armed.persistent = true;
    return armed;
  }
  if (kind == FaultKind::kReplug) {
    Replug();
    armed.persistent = true;
    return armed;
  }
  // The list must offer an IN endpoint for an overflow, and one other than 0 for a short transfer,
  // or no candidate is left.
  std::vector<std::uint8_t> candidates;
  for (std::uint8_t endpoint : endpoints.empty() ? std::span<const std::uint8_t>(endpoints_) : endpoints) {
    // Only an IN transfer receives more than it has room for; a control
    // request's few bytes are not cut here.
    const bool fits = (kind != FaultKind::kOverflow || IsIn(endpoint)) &&
                      (kind != FaultKind::kShortTransfer || endpoint != 0);
    if (fits) candidates.push_back(endpoint);
  }
  endpoint_ = random.Pick(std::span<const std::uint8_t>(candidates));
  const int count = random.Chance(0.8) ? 1 : random.Int(2, 3);
  count_ = count;
  Fault fault;
  switch (kind) {
    case FaultKind::kTimeOut: fault = Fault::EndWithStatus(LIBUSB_TRANSFER_TIMED_OUT, count); break;
    case FaultKind::kStall: fault = Fault::EndWithStatus(LIBUSB_TRANSFER_STALL, count); break;
    case FaultKind::kTransferError: fault = Fault::EndWithStatus(LIBUSB_TRANSFER_ERROR, count); break;
    case FaultKind::kOverflow: fault = Fault::EndWithStatus(LIBUSB_TRANSFER_OVERFLOW, count); break;
    case FaultKind::kRefusedSubmit:
      fault = Fault::RefuseSubmit(random.Chance(0.5) ? LIBUSB_ERROR_BUSY : LIBUSB_ERROR_IO, count);
      break;
    default: {
      // Below the length of any transfer of the families' protocols (command
      // packets of 512 bytes and more, data transfers of several kilobytes),
      // so that the transfer is cut indeed.
      const int bytes = random.Int(0, IsIn(endpoint_) ? 4095 : 255);
      fault = Fault::Shorten(bytes, count);
      armed.what += " to " + std::to_string(bytes) + " bytes";
      break;
    }
  }
  // The bus gets the same count that count_ holds, which Met relies on.
  Bus::InjectFault(*model_, endpoint_, fault);
  armed.what += Where(endpoint_, count);
  return armed;
}

void UsbFaults::Replug() {
  if (powerCycle_) {
    powerCycle_();
  } else {
    Bus::Reenumerate(*model_, description_());
  }
}

bool UsbFaults::Met(const Armed& armed) const {
  // With three transfers armed, two left means that one has already failed, which is enough to
  // count as met.
  return armed.persistent || Bus::ArmedFaults(*model_, endpoint_) < count_;
}

void UsbFaults::Clear(const Armed& armed) {
  // The unit must be back on the bus before the power cycle restarts it there. A replug needs
  // nothing here, since the unit has already come back.
  if (armed.kind == FaultKind::kUnplug) {
    Bus::Plug(model_, description_());
    if (powerCycle_) powerCycle_();
  } else if (!armed.persistent) {
    // This also drops what is left of a fault armed for several transfers.
    Bus::ClearFaults(*model_);
  }
}

}  // namespace soak
