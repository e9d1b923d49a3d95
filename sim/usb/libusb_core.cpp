// Contexts, devices and handles of the fake libusb: initialisation, device
// lists and references, descriptors, open and close, interfaces, kernel
// drivers, configuration and reset. None of these blocks.

#include <libusb-1.0/libusb.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "platform/assert/always_assert.h"
#include "sim/usb/detail/bus_core.h"
#include "sim/usb/detail/descriptors.h"

using sim::usb::BusCall;
using sim::usb::detail::Attachment;
using sim::usb::detail::BusCore;
using sim::usb::detail::Core;
using sim::usb::detail::kMaxInterfaces;
using sim::usb::detail::kSource;

namespace {

// Drops one reference; returns the device when that was the last one, for the
// caller to delete after releasing the mutex (its attachment may hold the last
// reference to a model).
std::unique_ptr<libusb_device> Unreference(libusb_device* dev) {
  // A count already at zero means one unreference too many; stopping here prevents a second
  // delete.
  ALWAYS_ASSERT(kSource, dev->references > 0);
  if (--dev->references > 0) return nullptr;
  // Leaves the context's list before it is deleted, so that DeviceFor cannot find a dead object.
  std::erase(dev->context->devices, dev);
  return std::unique_ptr<libusb_device>(dev);
}

// Returns the context's object for this attachment, making one if none is live. A new object
// starts with no references, so the caller must add one before releasing the mutex. A
// re-enumerated device has a new attachment and therefore gets a new object.
libusb_device* DeviceFor(libusb_context& ctx, const std::shared_ptr<Attachment>& attachment) {
  for (libusb_device* dev : ctx.devices) {
    if (dev->attachment == attachment) return dev;
  }
  auto* dev = new libusb_device{&ctx, attachment, 0};
  ctx.devices.push_back(dev);
  return dev;
}

// The handle's reference on its device keeps this valid, even after the device has left the bus.
Attachment& AttachmentOf(const libusb_device_handle* handle) {
  return *handle->device->attachment;
}

// Tells whether the number can index claimedBy and the bitsets; HasInterface asks the narrower
// question of whether this device has such an interface.
bool IsInterfaceNumber(int interfaceNumber) {
  return interfaceNumber >= 0 && interfaceNumber < kMaxInterfaces;
}

bool HasInterface(const Attachment& device, int interfaceNumber) {
  return interfaceNumber >= 0 && interfaceNumber < device.description.interfaceCount;
}

}  // namespace

// With a null `ctx` the callers share one default context, counted by references: two such calls
// need two libusb_exit(nullptr) before it goes. With a non-null `ctx` each call makes a separate
// context.
int LIBUSB_CALL libusb_init(libusb_context** ctx) {
  BusCore& core = Core();
  std::lock_guard lock(core.mutex);
  // An armed fault returns before any context is made or counted, so a failed call needs no
  // libusb_exit.
  if (const int error = core.TakeCallFault(BusCall::kInit)) return error;
  if (ctx != nullptr) {
    *ctx = new libusb_context;
  } else if (core.defaultContext != nullptr) {
    ++core.defaultContext->references;
  } else {
    core.defaultContext = new libusb_context;
  }
  return LIBUSB_SUCCESS;
}

void LIBUSB_CALL libusb_exit(libusb_context* ctx) {
  // Declared before the lock, so that the context is deleted after the mutex is released.
  std::unique_ptr<libusb_context> finished;
  BusCore& core = Core();
  std::lock_guard lock(core.mutex);
  libusb_context* resolved = core.Resolve(ctx);
  if (--resolved->references > 0) return;
  // Cleared so that the next libusb_init(nullptr) makes a fresh default context instead of
  // counting up a deleted one.
  if (resolved == core.defaultContext) core.defaultContext = nullptr;
  finished.reset(resolved);
}

ssize_t LIBUSB_CALL libusb_get_device_list(libusb_context* ctx, libusb_device*** list) {
  BusCore& core = Core();
  std::lock_guard lock(core.mutex);
  libusb_context& resolved = *core.Resolve(ctx);
  if (const int error = core.TakeCallFault(BusCall::kGetDeviceList)) return error;
  const std::size_t count = core.attachments.size();
  // One entry more than there are devices, for the terminating null: two devices give three
  // entries and a return value of 2.
  auto** devices = new libusb_device*[count + 1];
  for (std::size_t i = 0; i < count; ++i) {
    devices[i] = DeviceFor(resolved, core.attachments[i]);
    // Each entry holds its own reference, which libusb_free_device_list drops when asked to
    // unreference.
    ++devices[i]->references;
  }
  devices[count] = nullptr;
  *list = devices;
  return static_cast<ssize_t>(count);
}

void LIBUSB_CALL libusb_free_device_list(libusb_device** list, int unref_devices) {
  if (list == nullptr) return;
  if (unref_devices) {
    // libusb_unref_device takes the bus mutex for each entry, so this function must not hold it.
    // The walk relies on the terminating null.
    for (libusb_device** dev = list; *dev != nullptr; ++dev) libusb_unref_device(*dev);
  }
  delete[] list;
}

libusb_device* LIBUSB_CALL libusb_ref_device(libusb_device* dev) {
  BusCore& core = Core();
  std::lock_guard lock(core.mutex);
  ++dev->references;
  return dev;
}

void LIBUSB_CALL libusb_unref_device(libusb_device* dev) {
  if (dev == nullptr) return;
  // Declared before the lock, so that the device, and perhaps the model behind it, is destroyed
  // with the mutex released.
  std::unique_ptr<libusb_device> destroyed;
  BusCore& core = Core();
  std::lock_guard lock(core.mutex);
  destroyed = Unreference(dev);
}

// Needs no lock: the device's attachment pointer and the attachment's description do not change
// once made.
int LIBUSB_CALL libusb_get_device_descriptor(libusb_device* dev,
                                             libusb_device_descriptor* desc) {
  *desc = sim::usb::detail::DeviceDescriptor(dev->attachment->description);
  return LIBUSB_SUCCESS;
}

uint8_t LIBUSB_CALL libusb_get_bus_number(libusb_device*) { return 1; }

uint8_t LIBUSB_CALL libusb_get_device_address(libusb_device* dev) {
  return dev->attachment->address;
}

// Checks presence before the description's open error, so an unplugged device answers "no device"
// whichever error it was set up with. On failure `dev_handle` is left untouched.
int LIBUSB_CALL libusb_open(libusb_device* dev, libusb_device_handle** dev_handle) {
  BusCore& core = Core();
  std::lock_guard lock(core.mutex);
  if (!dev->attachment->present) return LIBUSB_ERROR_NO_DEVICE;
  if (const int error = dev->attachment->description.openError) return error;
  // The handle's own reference: the caller may free the device list while the handle stays open.
  ++dev->references;
  *dev_handle = new libusb_device_handle;
  (*dev_handle)->device = dev;
  return LIBUSB_SUCCESS;
}

libusb_device* LIBUSB_CALL libusb_get_device(libusb_device_handle* dev_handle) {
  return dev_handle->device;
}

void LIBUSB_CALL libusb_close(libusb_device_handle* dev_handle) {
  if (dev_handle == nullptr) return;
  // Locals go in reverse order: the mutex is released first, then the handle is deleted, then the
  // device if this was its last reference.
  std::unique_ptr<libusb_device> destroyed;
  std::unique_ptr<libusb_device_handle> closed(dev_handle);
  BusCore& core = Core();
  std::lock_guard lock(core.mutex);
  // Must come before the handle is deleted, since transfers still in flight point to it.
  core.DropTransfers(dev_handle);
  // Closing the file releases the interfaces; drivers detached stay detached.
  for (auto& owner : AttachmentOf(dev_handle).claimedBy) {
    if (owner == dev_handle) owner = nullptr;
  }
  destroyed = Unreference(dev_handle->device);
}

// Claiming an interface the handle already owns succeeds again without counting, so one release
// undoes any number of claims. Another handle, another program or a bound kernel driver makes it
// busy.
int LIBUSB_CALL libusb_claim_interface(libusb_device_handle* dev_handle, int interface_number) {
  BusCore& core = Core();
  std::lock_guard lock(core.mutex);
  Attachment& device = AttachmentOf(dev_handle);
  // The range check comes first because the number indexes fixed-size arrays further down.
  if (!IsInterfaceNumber(interface_number)) return LIBUSB_ERROR_INVALID_PARAM;
  if (!device.present) return LIBUSB_ERROR_NO_DEVICE;
  if (!HasInterface(device, interface_number)) return LIBUSB_ERROR_NOT_FOUND;
  if (device.claimedByAnotherProgram) return LIBUSB_ERROR_BUSY;
  const libusb_device_handle*& owner = device.claimedBy[interface_number];
  if (owner == dev_handle) return LIBUSB_SUCCESS;
  if (owner != nullptr) return LIBUSB_ERROR_BUSY;
  if (device.kernelDriverBound.test(interface_number)) {
    if (!dev_handle->autoDetachKernelDriver) return LIBUSB_ERROR_BUSY;
    device.kernelDriverBound.reset(interface_number);
    // Remembered on the handle, so that releasing the interface binds the driver again.
    dev_handle->autoDetached.set(interface_number);
  }
  owner = dev_handle;
  return LIBUSB_SUCCESS;
}

int LIBUSB_CALL libusb_release_interface(libusb_device_handle* dev_handle, int interface_number) {
  BusCore& core = Core();
  std::lock_guard lock(core.mutex);
  Attachment& device = AttachmentOf(dev_handle);
  if (!IsInterfaceNumber(interface_number)) return LIBUSB_ERROR_INVALID_PARAM;
  // Covers an interface nobody claimed as well as one that another handle owns.
  if (device.claimedBy[interface_number] != dev_handle) return LIBUSB_ERROR_NOT_FOUND;
  device.claimedBy[interface_number] = nullptr;
  // Only a driver detached by the claim is bound again; one removed with
  // libusb_detach_kernel_driver stays off.
  if (dev_handle->autoDetached.test(interface_number)) {
    dev_handle->autoDetached.reset(interface_number);
    device.kernelDriverBound.set(interface_number);
  }
  // The claim is cleared even when the device has gone, and the caller still learns that it has.
  return device.present ? LIBUSB_SUCCESS : LIBUSB_ERROR_NO_DEVICE;
}

int LIBUSB_CALL libusb_set_auto_detach_kernel_driver(libusb_device_handle* dev_handle,
                                                     int enable) {
  BusCore& core = Core();
  std::lock_guard lock(core.mutex);
  // Read when an interface is claimed, so a change does not affect interfaces already held.
  dev_handle->autoDetachKernelDriver = enable != 0;
  return LIBUSB_SUCCESS;
}

int LIBUSB_CALL libusb_kernel_driver_active(libusb_device_handle* dev_handle,
                                            int interface_number) {
  BusCore& core = Core();
  std::lock_guard lock(core.mutex);
  const Attachment& device = AttachmentOf(dev_handle);
  if (!device.present) return LIBUSB_ERROR_NO_DEVICE;
  if (!HasInterface(device, interface_number)) return LIBUSB_ERROR_NOT_FOUND;
  return device.kernelDriverBound.test(interface_number) ? 1 : 0;
}

int LIBUSB_CALL libusb_detach_kernel_driver(libusb_device_handle* dev_handle,
                                            int interface_number) {
  BusCore& core = Core();
  std::lock_guard lock(core.mutex);
  Attachment& device = AttachmentOf(dev_handle);
  if (!device.present) return LIBUSB_ERROR_NO_DEVICE;
  if (!HasInterface(device, interface_number)) return LIBUSB_ERROR_INVALID_PARAM;
  if (!device.kernelDriverBound.test(interface_number)) return LIBUSB_ERROR_NOT_FOUND;
  // Leaves autoDetached alone, which is why a later release does not bind this driver again.
  device.kernelDriverBound.reset(interface_number);
  return LIBUSB_SUCCESS;
}

// Nothing is stored, as the device has a single configuration: the call only reports whether the
// change would be accepted. Both 1 and -1 (unconfigured) are accepted, and other values are not
// found.
int LIBUSB_CALL libusb_set_configuration(libusb_device_handle* dev_handle, int configuration) {
  constexpr int kOnlyConfiguration = 1;
  constexpr int kUnconfigured = -1;
  BusCore& core = Core();
  std::lock_guard lock(core.mutex);
  const Attachment& device = AttachmentOf(dev_handle);
  if (!device.present) return LIBUSB_ERROR_NO_DEVICE;
  if (configuration != kOnlyConfiguration && configuration != kUnconfigured) {
    return LIBUSB_ERROR_NOT_FOUND;
  }
  const bool claimed = std::any_of(device.claimedBy.begin(), device.claimedBy.end(),
                                   [](const auto* owner) { return owner != nullptr; });
  // Any user of any interface blocks the change, including a claim made through this same handle,
  // so a host must configure before it claims.
  if (claimed || device.claimedByAnotherProgram || device.kernelDriverBound.any()) {
    return LIBUSB_ERROR_BUSY;
  }
  return LIBUSB_SUCCESS;
}

// The simulated devices come back from a port reset unchanged, so the reset
// never asks for re-enumeration; a model that restarts re-enumerates itself.
int LIBUSB_CALL libusb_reset_device(libusb_device_handle* dev_handle) {
  BusCore& core = Core();
  std::lock_guard lock(core.mutex);
  // An absent device answers "not found" here, not "no device" as the other calls do; libusb uses
  // that code when the handle is no longer valid after a reset and the device must be found again.
  return AttachmentOf(dev_handle).present ? LIBUSB_SUCCESS : LIBUSB_ERROR_NOT_FOUND;
}
