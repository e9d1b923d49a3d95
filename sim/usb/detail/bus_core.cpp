#include "sim/usb/detail/bus_core.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <span>
#include <utility>

#include "platform/assert/always_assert.h"
#include "sim/usb/detail/descriptors.h"
#include "sim/usb/detail/normal_priority.h"

namespace sim::usb::detail {
namespace {

thread_local bool tInEventCallback = false;

// Model calls quicker than this run at the calling thread's own priority.
constexpr std::chrono::microseconds kQuickModelCall{20};

// Runs one model call, at normal priority (NormalPriorityScope says why)
// unless this thread's last model call was quick. A unit playing back its
// answers, like a real one, then costs the host no scheduler calls per
// transfer; a model forming its data on the host's thread is lowered for every
// call after a slow one, so at most one slow call in a row runs raised.
template <typename Call>
void RunModel(Call&& call) {
  thread_local bool lastCallQuick = false;
  const auto timed = [&call] {
    const auto start = std::chrono::steady_clock::now();
    call();
    return std::chrono::steady_clock::now() - start;
  };
  if (lastCallQuick) {
    lastCallQuick = timed() < kQuickModelCall;
  } else {
    const NormalPriorityScope normal;
    lastCallQuick = timed() < kQuickModelCall;
  }
}

// Addresses 1..127 are what a USB bus has; 0 is the default address.
constexpr std::uint8_t kLastAddress = 127;

// The status a control request ends with when the device answers an error.
libusb_transfer_status ControlFailure(int error) {
  switch (error) {
    case LIBUSB_ERROR_PIPE: return LIBUSB_TRANSFER_STALL;
    case LIBUSB_ERROR_TIMEOUT: return LIBUSB_TRANSFER_TIMED_OUT;
    case LIBUSB_ERROR_NO_DEVICE: return LIBUSB_TRANSFER_NO_DEVICE;
    case LIBUSB_ERROR_OVERFLOW: return LIBUSB_TRANSFER_OVERFLOW;
    default: return LIBUSB_TRANSFER_ERROR;
  }
}

int AnswerControl(const DeviceDescription& description, DeviceModel& model,
                  const ControlSetup& setup, std::span<std::uint8_t> data) {
  const int result = IsStandardRequest(setup) ? AnswerStandardRequest(description, setup, data)
                                              : model.Control(setup, data);
  ALWAYS_ASSERT(kSource, result <= static_cast<int>(data.size()));
  return result;
}

}  // namespace

bool InEventCallback() { return tInEventCallback; }
void SetInEventCallback(bool inside) { tInEventCallback = inside; }

// Never destroyed: a library's static device table may close its handles
// while the process exits, after function-local statics are gone.
BusCore& Core() {
  static BusCore* const core = new BusCore;
  return *core;
}

bool Attachment::HasBulkEndpoint(std::uint8_t endpoint) const {
  const auto& endpoints = description.bulkEndpoints;
  return std::find(endpoints.begin(), endpoints.end(), endpoint) != endpoints.end();
}

libusb_context* BusCore::Resolve(libusb_context* ctx) const {
  libusb_context* resolved = ctx != nullptr ? ctx : defaultContext;
  // The default context used before libusb_init (or after its last libusb_exit).
  ALWAYS_ASSERT(kSource, resolved != nullptr);
  return resolved;
}

Attachment* BusCore::Find(const DeviceModel& model) {
  for (const auto& device : attachments) {
    if (device->model.get() == &model) return device.get();
  }
  return nullptr;
}

void BusCore::Attach(std::shared_ptr<DeviceModel> model, DeviceDescription description) {
  auto device = std::make_shared<Attachment>();
  lastAddress = lastAddress == kLastAddress ? 1 : lastAddress + 1;
  device->address = lastAddress;
  device->model = std::move(model);
  if (description.kernelDriverBound) {
    for (int i = 0; i < description.interfaceCount; ++i) device->kernelDriverBound.set(i);
  }
  device->description = std::move(description);
  attachments.push_back(std::move(device));
}

std::shared_ptr<Attachment> BusCore::Detach(Attachment& device) {
  device.present = false;
  for (std::size_t i = 0; i < inFlight.size();) {
    if (inFlight[i]->attachment == &device) {
      End(*inFlight[i], LIBUSB_TRANSFER_NO_DEVICE);  // removes entry i
    } else {
      ++i;
    }
  }
  device.endpoints.clear();
  auto it = std::find_if(attachments.begin(), attachments.end(),
                         [&](const auto& d) { return d.get() == &device; });
  std::shared_ptr<Attachment> detached = std::move(*it);
  attachments.erase(it);
  return detached;
}

int BusCore::TakeCallFault(BusCall call) {
  CallFault& fault = callFaults[static_cast<std::size_t>(call)];
  if (fault.count == 0) return 0;
  --fault.count;
  return fault.error;
}

std::optional<Fault> BusCore::TakeFault(Attachment& device, std::uint8_t endpoint) {
  auto it = device.endpoints.find(endpoint);
  if (it == device.endpoints.end() || it->second.faults.empty()) return std::nullopt;
  Fault& armed = it->second.faults.front();
  Fault taken = armed;
  if (--armed.count == 0) it->second.faults.pop_front();
  return taken;
}

int BusCore::Start(std::unique_lock<std::mutex>& lock, Transfer& t, unsigned timeoutMs) {
  Attachment& device = *t.attachment;
  if (!device.present) return LIBUSB_ERROR_NO_DEVICE;
  const bool control = t.type == LIBUSB_TRANSFER_TYPE_CONTROL;
  // Linux answers a transfer to an endpoint the device lacks with ENOENT, which
  // libusb reports as an I/O error.
  if (!control && !device.HasBulkEndpoint(t.endpoint)) return LIBUSB_ERROR_IO;
  if (device.claimedByAnotherProgram) {
    if (!control) return LIBUSB_ERROR_BUSY;
    if ((t.setup.requestType & LIBUSB_ENDPOINT_IN) == 0) ++writesWhileClaimedElsewhere[device.model.get()];
  }
  const std::optional<Fault> fault = TakeFault(device, t.endpoint);
  if (fault && fault->kind == Fault::Kind::kRefuseSubmit) return fault->value;

  t.cancelRequested = false;
  t.completeAt = Clock::time_point::max();
  t.actual = 0;
  t.limit = t.length;
  if (fault && fault->kind == Fault::Kind::kShorten) t.limit = std::min(t.length, fault->value);
  t.deadline = timeoutMs == 0 ? Clock::time_point::max()
                              : Clock::now() + std::chrono::milliseconds(timeoutMs);
  if (fault && fault->kind == Fault::Kind::kEndWithStatus) {
    End(t, static_cast<libusb_transfer_status>(fault->value));
    return 0;
  }

  const std::shared_ptr<DeviceModel> model = device.model;
  const bool out = (t.endpoint & LIBUSB_ENDPOINT_IN) == 0;
  if (control || out) {
    // The model runs without the lock; in kStarting the transfer is on no list,
    // so nothing else ends it meanwhile and a cancellation is only noted.
    // `keep` holds the device's record should it leave the bus meanwhile.
    const std::shared_ptr<Attachment> keep = t.handle->device->attachment;
    t.phase = Phase::kStarting;
    const std::span<std::uint8_t> data(t.data, static_cast<std::size_t>(t.limit));
    int moved = t.limit;
    std::chrono::nanoseconds pacing{0};
    lock.unlock();
    RunModel([&] {
      if (control) {
        moved = AnswerControl(device.description, *model, t.setup, data);
      } else {
        model->BulkOut(t.endpoint, data);
        pacing = model->BulkOutPacing(t.endpoint, t.limit);
      }
    });
    lock.lock();
    // The model's answer stands even when it left the bus while answering, as
    // a unit acknowledges a request before it restarts.
    t.actual = std::max(moved, 0);
    if (pacing > std::chrono::nanoseconds::zero() && !t.cancelRequested && device.present) {
      // The device drains it at its own pace: in flight until then.
      Clock::time_point& busyUntil = device.endpoints[t.endpoint].outBusyUntil;
      busyUntil = std::max(busyUntil, Clock::now()) +
                  std::chrono::duration_cast<Clock::duration>(pacing);
      t.completeAt = busyUntil;
      t.phase = Phase::kInFlight;
      inFlight.push_back(&t);
      return 0;
    }
    if (t.cancelRequested) {
      End(t, LIBUSB_TRANSFER_CANCELLED);
    } else {
      End(t, moved >= 0 ? LIBUSB_TRANSFER_COMPLETED : ControlFailure(moved));
    }
    return 0;
  }

  t.phase = Phase::kInFlight;
  inFlight.push_back(&t);
  const std::uint8_t endpoint = t.endpoint;
  const int length = t.length;
  Feed(device, endpoint);
  if (t.phase == Phase::kInFlight) {
    lock.unlock();
    RunModel([&] { model->BulkInPending(endpoint, length); });
    lock.lock();
  }
  return 0;
}

Transfer* BusCore::OldestWaiting(const Attachment& device, std::uint8_t endpoint) const {
  for (Transfer* t : inFlight) {
    if (t->attachment == &device && t->endpoint == endpoint) return t;
  }
  return nullptr;
}

std::vector<std::uint8_t> BusCore::TakeSpareBytes() {
  if (spareBytes.empty()) return {};
  std::vector<std::uint8_t> bytes = std::move(spareBytes.back());
  spareBytes.pop_back();
  bytes.clear();
  return bytes;
}

void BusCore::PopInBlock(std::deque<InBlock>& queued) {
  // As many as a streaming host keeps in flight on a few endpoints.
  constexpr std::size_t kSpareBlocks = 16;
  if (spareBytes.size() < kSpareBlocks) spareBytes.push_back(std::move(queued.front().bytes));
  queued.pop_front();
}

void BusCore::Feed(Attachment& device, std::uint8_t endpoint) {
  auto it = device.endpoints.find(endpoint);
  if (it == device.endpoints.end()) return;
  std::deque<InBlock>& queued = it->second.queued;
  while (!queued.empty()) {
    InBlock& block = queued.front();
    if (!FeedBlock(device, endpoint, block.bytes, block.taken, block.zeroLengthPacket)) return;
    PopInBlock(queued);
  }
}

bool BusCore::FeedBlock(Attachment& device, std::uint8_t endpoint, std::span<const std::uint8_t> bytes,
                        std::size_t& taken, bool zeroLengthPacket) {
  const std::size_t packetSize = static_cast<std::size_t>(device.description.bulkPacketSize);
  const std::size_t size = bytes.size();
  Transfer* t = nullptr;
  while ((t = OldestWaiting(device, endpoint)) != nullptr) {
    if (taken == size) {  // only the zero-length packet is left
      End(*t, LIBUSB_TRANSFER_COMPLETED);
      return true;
    }
    // A transfer takes as much of the block as it has room for at once. Packet
    // boundaries count from the start of the block, so a transfer that a fault
    // cut inside a packet leaves the rest of that packet to the next one.
    const std::size_t left = size - taken;
    const std::size_t room = static_cast<std::size_t>(t->limit - t->actual);
    const std::size_t moved = std::min(left, room);
    const std::size_t cut = taken + moved;
    const bool overflow = moved < left && cut % packetSize != 0 && t->limit == t->length;
    if (moved > 0) std::memcpy(t->data + t->actual, bytes.data() + taken, moved);
    t->actual += static_cast<int>(moved);
    // The packet that did not fit is lost beyond what fitted, as on the wire.
    taken = overflow ? std::min((cut / packetSize + 1) * packetSize, size) : cut;
    const bool shortPacketEnded = taken == size && size % packetSize != 0;
    if (overflow) {
      End(*t, LIBUSB_TRANSFER_OVERFLOW);
    } else if (shortPacketEnded || t->actual == t->limit) {
      End(*t, LIBUSB_TRANSFER_COMPLETED);
    }
    if (taken == size && !zeroLengthPacket) return true;
  }
  return false;
}

void BusCore::End(Transfer& t, libusb_transfer_status status) {
  auto it = std::find(inFlight.begin(), inFlight.end(), &t);
  if (it != inFlight.end()) inFlight.erase(it);
  t.status = status;
  t.phase = Phase::kDone;
  if (t.user != nullptr) t.context->due.push_back(&t);
  changed.notify_all();
}

void BusCore::Expire(libusb_context& ctx, Clock::time_point now) {
  for (std::size_t i = 0; i < inFlight.size();) {
    Transfer& t = *inFlight[i];
    if (t.context == &ctx && t.user != nullptr && t.completeAt <= now &&
        t.completeAt <= t.deadline) {
      End(t, LIBUSB_TRANSFER_COMPLETED);  // removes entry i
    } else if (t.context == &ctx && t.user != nullptr && t.deadline <= now) {
      End(t, LIBUSB_TRANSFER_TIMED_OUT);  // removes entry i
    } else {
      ++i;
    }
  }
}

Clock::time_point BusCore::NextDeadline(const libusb_context& ctx) const {
  Clock::time_point next = Clock::time_point::max();
  for (const Transfer* t : inFlight) {
    if (t->context == &ctx && t->user != nullptr) {
      next = std::min({next, t->deadline, t->completeAt});
    }
  }
  return next;
}

void BusCore::DropTransfers(const libusb_device_handle* handle) {
  auto forget = [&](Transfer*& t) {
    if (t == nullptr || t->user == nullptr || t->handle != handle) return false;
    t->phase = Phase::kIdle;
    t->user->dev_handle = nullptr;
    return true;
  };
  std::erase_if(inFlight, forget);
  libusb_context& ctx = *handle->device->context;
  std::erase_if(ctx.due, forget);
  for (Transfer*& t : ctx.callingBack) {
    if (forget(t)) t = nullptr;
  }
}

}  // namespace sim::usb::detail
