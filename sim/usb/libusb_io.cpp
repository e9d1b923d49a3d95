// Asynchronous transfers of the fake libusb: allocation, submission,
// cancellation, and the event handling that calls the callbacks.
//
// A transfer's life: allocated once (with its bus record in front of it),
// filled and submitted, ended by data, a short packet, its time-out, a
// cancellation or the device leaving, called back from libusb_handle_events*()
// on whichever thread handles the events of its context, then idle again, to
// be resubmitted without allocating, or freed.

#include <libusb-1.0/libusb.h>

#include <sys/time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "platform/assert/always_assert.h"
#include "sim/usb/detail/bus_core.h"

using sim::usb::detail::BusCore;
using sim::usb::detail::Clock;
using sim::usb::detail::Core;
using sim::usb::detail::kSource;
using sim::usb::detail::Phase;
using sim::usb::detail::Transfer;

namespace {

// The bus record sits in front of the public transfer in one allocation, as
// libusb keeps its private part; the header is padded to the transfer's
// alignment.
constexpr std::size_t kHeaderSize =
    (sizeof(Transfer) + alignof(libusb_transfer) - 1) / alignof(libusb_transfer) *
    alignof(libusb_transfer);
static_assert(alignof(Transfer) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);

Transfer& RecordOf(libusb_transfer* transfer) {
  return *std::launder(
      reinterpret_cast<Transfer*>(reinterpret_cast<std::byte*>(transfer) - kHeaderSize));
}

// Reads the caller's completion flag. The flag is written by callbacks, which
// run on the event-handling thread; callers read it only while no callback
// runs, so the bus mutex orders the accesses.
bool IsSet(int* completed) {
  return completed != nullptr && std::atomic_ref<int>(*completed).load() != 0;
}

// Fills the bus record of an asynchronous transfer from the public one.
// Returns 0 or the libusb_error of a transfer that cannot be submitted.
int Prepare(libusb_transfer& user, Transfer& t) {
  if (user.length < 0 || (user.length > 0 && user.buffer == nullptr)) {
    return LIBUSB_ERROR_INVALID_PARAM;
  }
  t.user = &user;
  t.handle = user.dev_handle;
  t.context = user.dev_handle->device->context;
  t.attachment = user.dev_handle->device->attachment.get();
  t.type = user.type;
  if (user.type == LIBUSB_TRANSFER_TYPE_BULK) {
    t.endpoint = user.endpoint;
    t.data = user.buffer;
    t.length = user.length;
    return LIBUSB_SUCCESS;
  }
  if (user.type != LIBUSB_TRANSFER_TYPE_CONTROL) return LIBUSB_ERROR_NOT_SUPPORTED;
  constexpr int kSetupSize = LIBUSB_CONTROL_SETUP_SIZE;
  if (user.length < kSetupSize) return LIBUSB_ERROR_INVALID_PARAM;
  const std::uint8_t* setup = user.buffer;
  t.endpoint = 0;
  t.setup.requestType = setup[0];
  t.setup.request = setup[1];
  t.setup.value = static_cast<std::uint16_t>(setup[2] | setup[3] << 8);
  t.setup.index = static_cast<std::uint16_t>(setup[4] | setup[5] << 8);
  t.setup.length = static_cast<std::uint16_t>(setup[6] | setup[7] << 8);
  if (user.length < kSetupSize + t.setup.length) return LIBUSB_ERROR_INVALID_PARAM;
  t.data = user.buffer + kSetupSize;
  t.length = t.setup.length;
  return LIBUSB_SUCCESS;
}

// Calls back the transfers that were due when the round began; later ones wait
// for the next round, so a callback that resubmits cannot keep one call of
// libusb_handle_events*() from returning.
void CallBackDue(std::unique_lock<std::mutex>& lock, libusb_context& ctx) {
  ctx.callingBack.swap(ctx.due);
  ctx.inCallbacks = true;
  for (std::size_t i = 0; i < ctx.callingBack.size(); ++i) {
    Transfer* t = ctx.callingBack[i];
    if (t == nullptr) continue;  // an earlier callback closed its handle
    libusb_transfer& user = *t->user;
    user.status = t->status;
    user.actual_length = t->actual;
    if ((user.flags & LIBUSB_TRANSFER_SHORT_NOT_OK) != 0 &&
        user.status == LIBUSB_TRANSFER_COMPLETED && t->actual < t->length) {
      user.status = LIBUSB_TRANSFER_ERROR;
    }
    t->phase = Phase::kIdle;
    const bool freeAfter = (user.flags & LIBUSB_TRANSFER_FREE_TRANSFER) != 0;
    lock.unlock();
    sim::usb::detail::SetInEventCallback(true);
    if (user.callback != nullptr) user.callback(&user);
    sim::usb::detail::SetInEventCallback(false);
    if (freeAfter) libusb_free_transfer(&user);
    lock.lock();
  }
  ctx.callingBack.clear();
  ctx.inCallbacks = false;
}

}  // namespace

libusb_transfer* LIBUSB_CALL libusb_alloc_transfer(int iso_packets) {
  if (iso_packets < 0) return nullptr;
  const std::size_t size = kHeaderSize + sizeof(libusb_transfer) +
                           static_cast<std::size_t>(iso_packets) *
                               sizeof(libusb_iso_packet_descriptor);
  auto* memory = static_cast<std::byte*>(::operator new(size));
  new (memory) Transfer;
  auto* user = reinterpret_cast<libusb_transfer*>(memory + kHeaderSize);
  std::memset(static_cast<void*>(user), 0, size - kHeaderSize);
  user->num_iso_packets = iso_packets;
  return user;
}

void LIBUSB_CALL libusb_free_transfer(libusb_transfer* transfer) {
  if (transfer == nullptr) return;
  Transfer& t = RecordOf(transfer);
  {
    BusCore& core = Core();
    std::lock_guard lock(core.mutex);
    // Freeing a transfer that is submitted and not yet called back.
    ALWAYS_ASSERT(kSource, t.phase == Phase::kIdle);
  }
  if ((transfer->flags & LIBUSB_TRANSFER_FREE_BUFFER) != 0) std::free(transfer->buffer);
  t.~Transfer();
  ::operator delete(reinterpret_cast<std::byte*>(&t));
}

int LIBUSB_CALL libusb_submit_transfer(libusb_transfer* transfer) {
  Transfer& t = RecordOf(transfer);
  BusCore& core = Core();
  std::unique_lock lock(core.mutex);
  if (t.phase != Phase::kIdle) return LIBUSB_ERROR_BUSY;
  ALWAYS_ASSERT(kSource, transfer->dev_handle != nullptr);
  if (const int error = Prepare(*transfer, t)) return error;
  return core.Start(lock, t, transfer->timeout);
}

int LIBUSB_CALL libusb_cancel_transfer(libusb_transfer* transfer) {
  Transfer& t = RecordOf(transfer);
  BusCore& core = Core();
  std::lock_guard lock(core.mutex);
  switch (t.phase) {
    case Phase::kInFlight:
      core.End(t, LIBUSB_TRANSFER_CANCELLED);
      return LIBUSB_SUCCESS;
    case Phase::kStarting:
      if (t.cancelRequested) return LIBUSB_ERROR_NOT_FOUND;
      t.cancelRequested = true;
      return LIBUSB_SUCCESS;
    default:
      return LIBUSB_ERROR_NOT_FOUND;
  }
}

int LIBUSB_CALL libusb_handle_events_timeout_completed(libusb_context* ctx, timeval* tv,
                                                       int* completed) {
  if (tv == nullptr || tv->tv_sec < 0 || tv->tv_usec < 0 || tv->tv_usec >= 1000000) {
    return LIBUSB_ERROR_INVALID_PARAM;
  }
  const Clock::time_point deadline =
      Clock::now() + std::chrono::seconds(tv->tv_sec) + std::chrono::microseconds(tv->tv_usec);
  BusCore& core = Core();
  std::unique_lock lock(core.mutex);
  libusb_context& context = *core.Resolve(ctx);

  if (context.handlingEvents) {
    // Another thread handles the events: as in libusb, wait until it has
    // finished a round (or the caller's transfer is already done), and let the
    // caller look at its flag again.
    const std::uint64_t round = context.roundsHandled;
    core.changed.wait_until(lock, deadline, [&] {
      return context.roundsHandled != round || (!context.inCallbacks && IsSet(completed));
    });
    return LIBUSB_SUCCESS;
  }
  if (IsSet(completed)) return LIBUSB_SUCCESS;

  context.handlingEvents = true;
  for (;;) {
    const Clock::time_point now = Clock::now();
    core.Expire(context, now);
    if (!context.due.empty() || now >= deadline) break;
    core.changed.wait_until(lock, std::min(deadline, core.NextDeadline(context)));
  }
  CallBackDue(lock, context);
  context.handlingEvents = false;
  ++context.roundsHandled;
  core.changed.notify_all();
  return LIBUSB_SUCCESS;
}

int LIBUSB_CALL libusb_handle_events_timeout(libusb_context* ctx, timeval* tv) {
  return libusb_handle_events_timeout_completed(ctx, tv, nullptr);
}

int LIBUSB_CALL libusb_handle_events(libusb_context* ctx) {
  timeval minute{60, 0};  // libusb's blocking handler waits at most this long
  return libusb_handle_events_timeout_completed(ctx, &minute, nullptr);
}
