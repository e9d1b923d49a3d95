#pragma once

// Internal state of the simulated bus, shared by the Bus calls and the libusb_*
// functions. Every field here is guarded by BusCore::mutex; the lifetime rules
// are stated where an object is declared.

#include <libusb-1.0/libusb.h>

#include <array>
#include <bitset>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "sim/usb/bus.h"

namespace sim::usb::detail {

using Clock = std::chrono::steady_clock;

// libusb's own limit on interface numbers.
inline constexpr int kMaxInterfaces = 32;

// Source name in assertion reports.
inline constexpr const char* kSource = "sim_usb";

// Bytes a device sent on an IN endpoint that no host transfer has taken yet.
struct InBlock {
  std::vector<std::uint8_t> bytes;
  std::size_t taken = 0;
  // A zero-length packet follows the last byte (only kept when the bytes fill
  // whole packets; otherwise the last packet is short and ends a transfer).
  bool zeroLengthPacket = false;
};

struct EndpointState {
  std::deque<InBlock> queued;  // IN endpoints only
  std::deque<Fault> faults;
  // OUT endpoints: when the last paced transfer completes (DeviceModel::
  // BulkOutPacing); the next one queues behind it.
  Clock::time_point outBusyUntil{};
};

// One appearance of a model on the bus. Re-enumeration makes a new one; the
// libusb_device objects of the old one keep it alive, absent, so that their
// handles answer "no device".
struct Attachment {
  std::shared_ptr<DeviceModel> model;
  DeviceDescription description;  // immutable
  std::uint8_t address = 0;       // immutable
  bool present = true;
  std::map<std::uint8_t, EndpointState> endpoints;
  std::array<const libusb_device_handle*, kMaxInterfaces> claimedBy{};
  std::bitset<kMaxInterfaces> kernelDriverBound;
  bool claimedByAnotherProgram = false;

  bool HasBulkEndpoint(std::uint8_t endpoint) const;
};

enum class Phase {
  kIdle,      // not submitted, or its callback has been called
  kStarting,  // an OUT or control transfer being handed to the model
  kInFlight,  // waiting for data, its time-out or a cancellation
  kDone,      // ended; an asynchronous one waits for its callback
};

// A transfer as the bus moves it: an asynchronous libusb_transfer (`user` set,
// the record lives in front of it, see libusb_io.cpp) or one synchronous call
// (`user` null, the record lives on the caller's stack).
struct Transfer {
  Phase phase = Phase::kIdle;
  bool cancelRequested = false;  // cancelled while kStarting
  libusb_transfer* user = nullptr;
  libusb_context* context = nullptr;  // where its completion is handled
  const libusb_device_handle* handle = nullptr;
  Attachment* attachment = nullptr;  // kept alive by the handle's device
  unsigned char type = LIBUSB_TRANSFER_TYPE_BULK;
  std::uint8_t endpoint = 0;
  ControlSetup setup;                   // control transfers
  std::uint8_t* data = nullptr;         // the data stage
  int length = 0;                       // bytes asked for
  int limit = 0;                        // bytes it may move (a kShorten fault lowers it)
  int actual = 0;                       // bytes moved so far
  Clock::time_point deadline = Clock::time_point::max();
  // A paced OUT transfer completes at this time (unless its deadline comes
  // first); max for every other transfer.
  Clock::time_point completeAt = Clock::time_point::max();
  libusb_transfer_status status = LIBUSB_TRANSFER_COMPLETED;
};

struct CallFault {
  int error = 0;
  int count = 0;
};

struct BusCore {
  std::mutex mutex;
  // Signalled whenever a transfer ends or an event-handling round finishes.
  std::condition_variable changed;
  // Present devices, in enumeration order.
  std::vector<std::shared_ptr<Attachment>> attachments;
  // Transfers in flight, in submission order: the order IN data fill them.
  std::vector<Transfer*> inFlight;
  libusb_context* defaultContext = nullptr;
  std::uint8_t lastAddress = 0;
  std::array<CallFault, 2> callFaults{};
  // Per plugged model, across its re-enumerations: host-to-device control
  // requests that reached it while another program held it.
  std::map<const DeviceModel*, int> writesWhileClaimedElsewhere;
  // The storage of IN blocks taken whole, for the next ones to reuse: units
  // stream their data through the bus by the megabyte.
  std::vector<std::vector<std::uint8_t>> spareBytes;

  // The rest is called with `mutex` held.

  // `ctx`, or the default context; asserts that it exists.
  libusb_context* Resolve(libusb_context* ctx) const;
  Attachment* Find(const DeviceModel& model);
  void Attach(std::shared_ptr<DeviceModel> model, DeviceDescription description);
  // Takes the device off the bus; returns it so that the caller drops the last
  // reference (and so maybe the model) after releasing the mutex.
  std::shared_ptr<Attachment> Detach(Attachment& device);
  // 0, or the error an armed bus-call fault gives this call.
  int TakeCallFault(BusCall call);

  // Starts `t` (filled by the caller, phase kIdle) on its endpoint with the
  // time-out `timeoutMs` (0: none). Returns 0, or the libusb_error of a refused
  // submission with `t` left idle. Releases the lock around calls into the
  // model; after an IN transfer has been queued it no longer touches `t`,
  // which another thread may then end, call back and free.
  int Start(std::unique_lock<std::mutex>& lock, Transfer& t, unsigned timeoutMs);
  // An empty buffer for an IN block, with the storage of a spent one when
  // there is one.
  std::vector<std::uint8_t> TakeSpareBytes();
  // Moves queued IN data into the transfers waiting on `endpoint`.
  void Feed(Attachment& device, std::uint8_t endpoint);
  // Moves one block's bytes from `taken` on (then its zero-length packet, if
  // it has one) into the transfers waiting on `endpoint`, advancing `taken`.
  // True when the block is used up, false when no transfer waits for the rest.
  bool FeedBlock(Attachment& device, std::uint8_t endpoint, std::span<const std::uint8_t> bytes,
                 std::size_t& taken, bool zeroLengthPacket);
  // Ends `t` with `status`: off the in-flight list and, when asynchronous,
  // onto its context's list of callbacks due.
  void End(Transfer& t, libusb_transfer_status status);
  // Ends the asynchronous transfers of `ctx` whose paced completion is due
  // (completed) or whose time-out has run out (timed out).
  void Expire(libusb_context& ctx, Clock::time_point now);
  Clock::time_point NextDeadline(const libusb_context& ctx) const;
  // Forgets the asynchronous transfers of a handle being closed, as libusb
  // does: no callback will come, and the transfers may be freed or reused.
  void DropTransfers(const libusb_device_handle* handle);

 private:
  std::optional<Fault> TakeFault(Attachment& device, std::uint8_t endpoint);
  // Drops the first block of `queued`, keeping its storage for reuse.
  void PopInBlock(std::deque<InBlock>& queued);
  Transfer* OldestWaiting(const Attachment& device, std::uint8_t endpoint) const;
};

BusCore& Core();

// True on a thread that is running a transfer callback.
bool InEventCallback();
void SetInEventCallback(bool inside);

}  // namespace sim::usb::detail

// The libusb objects, declared opaque by libusb.h. Guarded by the bus mutex.

struct libusb_context {
  int references = 1;
  // Live device objects, so that each listing returns the same object for a
  // device as long as someone holds it, as libusb does.
  std::vector<libusb_device*> devices;
  // Ended asynchronous transfers whose callbacks are due, in order of ending.
  std::vector<sim::usb::detail::Transfer*> due;
  // The batch the event handler is calling back; a closed handle's entries are
  // nulled so that they are skipped.
  std::vector<sim::usb::detail::Transfer*> callingBack;
  bool handlingEvents = false;
  bool inCallbacks = false;
  std::uint64_t roundsHandled = 0;
};

struct libusb_device {
  libusb_context* context = nullptr;
  std::shared_ptr<sim::usb::detail::Attachment> attachment;  // immutable
  int references = 0;
};

struct libusb_device_handle {
  libusb_device* device = nullptr;  // immutable; referenced while open
  bool autoDetachKernelDriver = false;
  // Interfaces whose kernel driver this handle detached on claiming them, to
  // bind again on release.
  std::bitset<sim::usb::detail::kMaxInterfaces> autoDetached;
};
