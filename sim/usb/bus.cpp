/*
 * Lets tests plug, unplug and disturb simulated devices, and lets models push IN data to the host.
 * Each call locks the one bus mutex and finds the device's record by the address of its model.
 * Data pushed here goes to waiting transfers or into the endpoint's queue, which later IN
 * submissions drain. Faults and claims are only recorded here; BusCore::Start consults them when a
 * transfer is submitted, so transfers already in flight are not affected.
 */
#include "sim/usb/bus.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/assert/always_assert.h"
#include "sim/usb/detail/bus_core.h"
#include "sim/usb/detail/descriptors.h"

namespace sim::usb {

using detail::Attachment;
using detail::BusCore;
using detail::Core;
using detail::kSource;

// Records taken off the bus are declared before the lock in each function, so
// that the last reference to a model is dropped after the mutex is released: a
// model's destructor may join a thread that is waiting to push data.

void Bus::Plug(std::shared_ptr<DeviceModel> model, DeviceDescription description) {
  ALWAYS_ASSERT(kSource, model != nullptr);
  detail::CheckDescription(description);
  BusCore& core = Core();
  std::lock_guard lock(core.mutex);
  // Find returns the first record with this model, so a second record for the same model could
  // never be reached.
  ALWAYS_ASSERT(kSource, core.Find(*model) == nullptr);
  core.Attach(std::move(model), std::move(description));
}

void Bus::Unplug(const DeviceModel& model) {
  std::shared_ptr<Attachment> gone;
  BusCore& core = Core();
  std::lock_guard lock(core.mutex);
  if (Attachment* device = core.Find(model)) gone = core.Detach(*device);
  // The count is keyed by the model's address and Plug does not reset it; left behind, it would
  // pass to a later model at the same address.
  core.writesWhileClaimedElsewhere.erase(&model);
}

void Bus::Reenumerate(const DeviceModel& model, DeviceDescription description) {
  detail::CheckDescription(description);
  std::shared_ptr<Attachment> gone;
  BusCore& core = Core();
  std::lock_guard lock(core.mutex);
  Attachment* device = core.Find(model);
  ALWAYS_ASSERT(kSource, device != nullptr);
  // Copied rather than moved, so the detached record keeps its model too. The new record starts
  // without queued data, faults or a claim, while the count of writes carries on.
  std::shared_ptr<DeviceModel> same = device->model;
  gone = core.Detach(*device);
  core.Attach(std::move(same), std::move(description));
}

void Bus::UnplugAll() {
  std::vector<std::shared_ptr<Attachment>> gone;
  BusCore& core = Core();
  std::lock_guard lock(core.mutex);
  while (!core.attachments.empty()) gone.push_back(core.Detach(*core.attachments.front()));
  core.callFaults = {};
  core.writesWhileClaimedElsewhere.clear();
}

void Bus::QueueIn(const DeviceModel& model, std::uint8_t endpoint,
                  std::span<const std::uint8_t> bytes, bool zeroLengthPacket) {
  BusCore& core = Core();
  std::lock_guard lock(core.mutex);
  Attachment* device = core.Find(model);
  if (device == nullptr) return;
  ALWAYS_ASSERT(kSource, (endpoint & LIBUSB_ENDPOINT_IN) != 0 && device->HasBulkEndpoint(endpoint));
  const auto packetSize = static_cast<std::size_t>(device->description.bulkPacketSize);
  // Bytes that end in a short packet already end the transfer: with 512-byte packets, 1024 bytes
  // can take a zero-length packet after them, but 1000 cannot. No bytes at all with the flag set
  // make a lone zero-length packet.
  const bool endsWithZeroLengthPacket = zeroLengthPacket && bytes.size() % packetSize == 0;
  // FeedBlock would take an empty block for a zero-length packet and complete a waiting transfer.
  if (bytes.empty() && !endsWithZeroLengthPacket) return;
  std::deque<detail::InBlock>& queued = device->endpoints[endpoint].queued;
  // Behind nothing queued, the bytes go straight into the transfers waiting
  // for them, as a real unit's arrive there, and only what none has room for
  // is kept: a streaming host's data then cross the bus in one copy.
  std::size_t taken = 0;
  // Only an empty queue may be bypassed, or new bytes would overtake older ones. On false, `taken`
  // tells how far the block got: 1024 bytes meeting a single 512-byte transfer leave it at 512.
  if (queued.empty() && core.FeedBlock(*device, endpoint, bytes, taken, endsWithZeroLengthPacket)) return;
  detail::InBlock block;
  block.bytes = core.TakeSpareBytes();
  // The whole block is kept along with its offset, not just the rest, because FeedBlock counts
  // packet boundaries from the block's start.
  block.bytes.assign(bytes.begin(), bytes.end());
  block.taken = taken;
  block.zeroLengthPacket = endsWithZeroLengthPacket;
  queued.push_back(std::move(block));
  core.Feed(*device, endpoint);
}

int Bus::WaitingInTransfers(const DeviceModel& model, std::uint8_t endpoint) {
  BusCore& core = Core();
  std::lock_guard lock(core.mutex);
  const Attachment* device = core.Find(model);
  if (device == nullptr) return 0;
  const auto now = detail::Clock::now();
  // A timed-out transfer stays in flight until its context next handles events, hence the check of
  // the deadline. A time-out of 0 is stored as the latest time point, so such a transfer counts.
  return static_cast<int>(std::count_if(core.inFlight.begin(), core.inFlight.end(), [&](const detail::Transfer* t) {
    return t->attachment == device && t->endpoint == endpoint && t->deadline > now;
  }));
}

void Bus::InjectFault(const DeviceModel& model, std::uint8_t endpoint, Fault fault) {
  BusCore& core = Core();
  std::lock_guard lock(core.mutex);
  Attachment* device = core.Find(model);
  ALWAYS_ASSERT(kSource, device != nullptr);
  ALWAYS_ASSERT(kSource, endpoint == 0 || device->HasBulkEndpoint(endpoint));
  // TakeFault drops a fault when its count falls to exactly 0; one armed with 0 would go to -1 and
  // stay.
  ALWAYS_ASSERT(kSource, fault.count > 0);
  // Start returns this value as it is, and 0 would read as a successful submission.
  ALWAYS_ASSERT(kSource, fault.kind != Fault::Kind::kRefuseSubmit || fault.value < 0);
  // The value caps the transfer's length, which is then used as an unsigned size.
  ALWAYS_ASSERT(kSource, fault.kind != Fault::Kind::kShorten || fault.value >= 0);
  device->endpoints[endpoint].faults.push_back(fault);
}

int Bus::ArmedFaults(const DeviceModel& model, std::uint8_t endpoint) {
  BusCore& core = Core();
  std::lock_guard lock(core.mutex);
  const Attachment* device = core.Find(model);
  if (device == nullptr) return 0;
  // Looked up with find, so that asking creates no endpoint entry.
  const auto it = device->endpoints.find(endpoint);
  if (it == device->endpoints.end()) return 0;
  int transfers = 0;
  for (const Fault& fault : it->second.faults) transfers += fault.count;
  return transfers;
}

void Bus::ClearFaults(const DeviceModel& model) {
  BusCore& core = Core();
  std::lock_guard lock(core.mutex);
  Attachment* device = core.Find(model);
  if (device == nullptr) return;
  // Queued IN data stays; only the faults go.
  for (auto& [endpoint, state] : device->endpoints) state.faults.clear();
}

void Bus::FailCalls(BusCall call, int libusbError, int count) {
  // TakeCallFault returns 0 for "no fault", so the error has to be negative.
  ALWAYS_ASSERT(kSource, libusbError < 0 && count > 0);
  BusCore& core = Core();
  std::lock_guard lock(core.mutex);
  // Replaces what was armed for this call, unlike endpoint faults, which queue up.
  core.callFaults[static_cast<std::size_t>(call)] = {libusbError, count};
}

void Bus::SetClaimedByAnotherProgram(const DeviceModel& model, bool claimed) {
  BusCore& core = Core();
  std::lock_guard lock(core.mutex);
  Attachment* device = core.Find(model);
  ALWAYS_ASSERT(kSource, device != nullptr);
  // The flag sits in the device's record, so detaching the device ends the claim.
  device->claimedByAnotherProgram = claimed;
}

int Bus::WritesWhileClaimedByAnotherProgram(const DeviceModel& model) {
  BusCore& core = Core();
  std::lock_guard lock(core.mutex);
  if (core.Find(model) == nullptr) return 0;
  const auto found = core.writesWhileClaimedElsewhere.find(&model);
  return found == core.writesWhileClaimedElsewhere.end() ? 0 : found->second;
}

}  // namespace sim::usb
