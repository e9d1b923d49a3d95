#pragma once

// The simulated USB bus: a process-wide registry of simulated devices behind a
// fake of the libusb-1.0 API. sim_usb defines the libusb_* functions the
// device libraries call, compiled against the real <libusb-1.0/libusb.h>, so a
// test executable links sim_usb in place of -lusb-1.0 and the library's own
// USB code talks to simulated instruments. Test-only: never linked into a
// deliverable.
//
// Threading model
// - One mutex guards the whole bus (devices, handles, transfers, contexts);
//   every libusb_* and Bus call may come from any thread.
// - Device models are called without that mutex, on the thread of the libusb
//   call that reaches them (see DeviceModel): a control request on the caller
//   of libusb_control_transfer or of the submission, an OUT transfer's bytes
//   on its submitter, BulkInPending on the submitter of a starved IN transfer.
//   A real-time submitter runs the model at normal priority
//   (detail/normal_priority.h): the unit's work is not the host's.
// - Asynchronous transfers complete only inside libusb_handle_events*(), on
//   whichever thread calls it. As in libusb, one thread at a time handles the
//   events of a context; others wait for it to finish a round. Callbacks run
//   without the bus mutex and may resubmit or call any libusb function except
//   the synchronous transfers, which return LIBUSB_ERROR_BUSY there.
// - Synchronous transfers (libusb_control_transfer, libusb_bulk_transfer)
//   complete on the calling thread and need no event-handling thread.
//
// Time
// - A transfer's own time-out runs on the steady clock from its submission,
//   0 meaning none: an asynchronous transfer whose time-out has run out ends
//   with LIBUSB_TRANSFER_TIMED_OUT and the bytes received so far at the next
//   event handling of its context. An injected time-out (Fault) ends the
//   transfer at once, so fault tests do not wait.
//
// IN data
// - A model queues bytes per IN endpoint (QueueIn); they travel in packets of
//   the device's bulk packet size. An IN transfer stays pending until it is
//   full, a short packet (or a zero-length one) ends it, its time-out runs
//   out, it is cancelled or the device leaves the bus. A packet larger than the
//   room left in a transfer ends it with LIBUSB_TRANSFER_OVERFLOW.
//
// Misuse that the real libusb answers with undefined behaviour (freeing a
// transfer in flight, using the default context before libusb_init) stops the
// test with an assertion that names it.

#include <libusb-1.0/libusb.h>

#include <cstdint>
#include <memory>
#include <span>

#include "sim/usb/device_model.h"

namespace sim::usb {

// A fault armed on one endpoint of one plugged device (endpoint 0: control
// requests, standard ones included). Each applies to the next `count`
// transfers there, asynchronous or synchronous; faults armed on one endpoint
// apply in the order they were armed. Re-enumeration drops them.
struct Fault {
  enum class Kind {
    kRefuseSubmit,   // submission (or the synchronous call) returns `value`, a libusb_error
    kEndWithStatus,  // the transfer ends at once with status `value`, moving no data
    kShorten,        // the transfer moves at most `value` bytes, then completes
  };
  Kind kind = Kind::kRefuseSubmit;
  int value = 0;
  int count = 1;

  // LIBUSB_ERROR_BUSY: the host controller has no room for the transfer.
  static Fault RefuseSubmit(int libusbError, int count = 1) {
    return {Kind::kRefuseSubmit, libusbError, count};
  }
  // LIBUSB_TRANSFER_TIMED_OUT, _STALL, _ERROR, ...; a synchronous call returns
  // the matching libusb_error, as libusb maps them.
  static Fault EndWithStatus(libusb_transfer_status status, int count = 1) {
    return {Kind::kEndWithStatus, status, count};
  }
  // IN: the rest of the queued data waits for the next transfer. OUT: the
  // model receives only the first `maxBytes` bytes.
  static Fault Shorten(int maxBytes, int count = 1) { return {Kind::kShorten, maxBytes, count}; }
};

// Bus-wide libusb calls that FailCalls can make fail.
enum class BusCall {
  kInit,           // libusb_init
  kGetDeviceList,  // libusb_get_device_list
};

// The process-wide registry of simulated devices. A device is named by its
// model; the bus keeps the model alive while it is plugged.
class Bus {
 public:
  Bus() = delete;

  // Attaches `model` at a new address, last in enumeration order. A model is
  // plugged at most once at a time.
  static void Plug(std::shared_ptr<DeviceModel> model, DeviceDescription description);

  // The device leaves the bus: its pending transfers end with
  // LIBUSB_TRANSFER_NO_DEVICE (synchronous calls with LIBUSB_ERROR_NO_DEVICE),
  // its open handles answer LIBUSB_ERROR_NO_DEVICE, its queued IN data and
  // armed faults are dropped. Unplugging an absent model does nothing.
  static void Unplug(const DeviceModel& model);

  // The device leaves the bus (as Unplug) and comes back at once at a new
  // address as `description`, as a unit that restarts with another program
  // does. Old handles stay dead; the host finds the new identity by listing
  // devices again. The model must be plugged.
  static void Reenumerate(const DeviceModel& model, DeviceDescription description);

  // Unplugs every device and clears the bus-call faults, so that tests in one
  // process start from an empty bus.
  static void UnplugAll();

  // Queues bytes the device sends on IN `endpoint` and hands them to waiting
  // transfers, oldest first. `zeroLengthPacket` ends the receiving transfer
  // after bytes that fill whole packets, as a device that sends a zero-length
  // packet does. Data for an absent model are dropped, so a model's thread may
  // push while the device is unplugged.
  static void QueueIn(const DeviceModel& model, std::uint8_t endpoint,
                      std::span<const std::uint8_t> bytes, bool zeroLengthPacket = false);

  // The host transfers waiting for data on IN `endpoint` of `model` whose
  // time-out has not run out: what a device that held its data back can still
  // fill. 0 for an absent model.
  static int WaitingInTransfers(const DeviceModel& model, std::uint8_t endpoint);

  // Arms `fault` on `endpoint` (0 or one of the device's bulk endpoints) of a
  // plugged model.
  static void InjectFault(const DeviceModel& model, std::uint8_t endpoint, Fault fault);

  // Transfers still to be met by the faults armed on `endpoint` of `model`
  // (the sum of their counts): 0 once every armed fault has acted, and for an
  // absent model. A test that arms a fault at a random moment tells by it
  // whether the host has run into it yet.
  static int ArmedFaults(const DeviceModel& model, std::uint8_t endpoint);

  // Drops the faults armed on every endpoint of `model` that no transfer has
  // met yet.
  static void ClearFaults(const DeviceModel& model);

  // The next `count` calls of `call` return `libusbError` (no USB access, no
  // device list).
  static void FailCalls(BusCall call, int libusbError, int count = 1);

  // Another program holds every interface of the plugged device, as after it
  // claimed them (on), or lets go (off). Meanwhile this process's claims and
  // bulk transfers fail with LIBUSB_ERROR_BUSY, as Linux answers them, while
  // control requests still reach the device: Linux checks no claim for
  // requests to the device itself. The hold ends when the device leaves the
  // bus or re-enumerates, as a unit that restarts drops the other program's
  // handle.
  static void SetClaimedByAnotherProgram(const DeviceModel& model, bool claimed);

  // Host-to-device control requests that reached the device while another
  // program held it, over every appearance since it was plugged: what this
  // process wrote into the other program's session. 0 for an absent model.
  static int WritesWhileClaimedByAnotherProgram(const DeviceModel& model);
};

}  // namespace sim::usb
