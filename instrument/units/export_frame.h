#pragma once

// The frame of one device library's flat exports, written once for every
// library that keeps its devices in a DeviceSlots table: the exception guard,
// the handle look-up, and the open, close and preset sequences that change a
// slot under the table's lock. A library names what differs in a policy:
//
//   struct Policy {
//     using Status = ...;                 // the library's status enumeration
//     using DeviceResult = ...;           // optional: the plain type its device
//                                         // calls answer statuses in (qra's int)
//     using Device = ...;
//     static constexpr Status kNoError, kAllocationFailed,
//                             kNoDevice,  // a bad handle or an empty slot
//                             kTableFull; // no free slot for an open
//     static DeviceSlots<Device, N>& Table();
//   };
//
// A library whose handles are not a DeviceSlots table (qra) uses the guard,
// the look-up and the fetch gate only, naming Find(handle) (the open device
// or null) and Gate(handle) (the handle's FetchGate, null beyond its table)
// in place of Table().
//
// A library that keeps more than the device in a slot (wz a settings record
// beside it) names how a slot is emptied, table locked, and its open's
// connect takes the slot as a second argument to fill its own record there:
//
//     static void EmptySlot(int handle);  // default: the device is taken and closed
//
// A library whose exports list the units on the bus names the warning its
// listing answers when it met units this user may not open (ListingExport):
//
//     static constexpr Status kUnitsWithoutAccess;
//
// A library whose blocking fetches may be ended from another thread (abort,
// close, preset while the fetch waits) names the status such a fetch returns,
// and its device offers the call that ends their waits:
//
//     static constexpr Status kAborted;   // the fetch was aborted
//     void Device::InterruptFetches();    // any thread, a fetch inside
//
// Its fetches then run through FetchExport, its abort through AbortExport;
// CloseSlot and WithFetchesEnded end the fetches of any library whose device
// offers InterruptFetches, and wait for them to leave in every library.
//
// A library whose close waits for every call on the number, not only its
// fetches, runs its other device calls through CountedDeviceExport, which
// counts them in at the slot's gate too, and says so; a call (a fetch too)
// that reaches the number while it closes is then turned away as if the
// number were free (kNoDevice), not as an aborted fetch:
//
//     static constexpr bool kCloseWaitsForEveryCall = true;
//
// A library whose abort and close wait a bounded time for the calls inside
// to leave names the bound and the status they then give up with; the
// device stays as it was (open, after a close), and a fetch that leaves late
// still returns kAborted:
//
//     static constexpr std::chrono::milliseconds kDrainBound;
//     static constexpr Status kCallsStillInside;
//
// Guarded, WithDevice, WithFetch and AbortExport are function objects, so
// that each library names them once in its frame header and calls them as
// plain functions.

#include <chrono>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>
#include <utility>

#include "instrument/base/system_time.h"
#include "instrument/units/export_checks.h"
#include "instrument/units/fetch_gate.h"

namespace instrument {

namespace detail {

// What a body may return: the library's status, or the plain type the policy
// says its device calls answer in. A library that names none takes its status
// only, so that a count or an index returned by mistake does not compile.
template <typename Result, typename Policy>
concept ExportResult = std::is_same_v<Result, typename Policy::Status> ||
                       (requires { typename Policy::DeviceResult; } &&
                        std::is_same_v<Result, typename Policy::DeviceResult>);

template <typename Policy, ExportResult<Policy> Result>
typename Policy::Status AsStatus(Result result) {
  return static_cast<typename Policy::Status>(result);
}

// The open device of `handle`, or null: the policy's own look-up where it
// names one, else the table's slot.
template <typename Policy>
auto* FindDevice(int handle) {
  if constexpr (requires { Policy::Find(handle); }) {
    return Policy::Find(handle);
  } else {
    return Policy::Table().At(handle);
  }
}

// The table locked.
template <typename Policy>
void EmptySlot(int handle) {
  if constexpr (requires { Policy::EmptySlot(handle); }) {
    Policy::EmptySlot(handle);
  } else {
    Policy::Table().Take(handle)->CloseDevice();
  }
}

// The FetchGate of `handle`, null beyond the table: the policy's own where it
// names one, else the table's slot's.
template <typename Policy>
FetchGate* FindGate(int handle) {
  if constexpr (requires { Policy::Gate(handle); }) {
    return Policy::Gate(handle);
  } else {
    return Policy::Table().Gate(handle);
  }
}

// Ends the waits of the fetches under way on `device`, where the library
// has fetches that another thread may end. A device whose interruption costs
// something when no fetch waits (zr's cancels transfers) is told whether one
// does.
template <typename Device>
void InterruptFetches(Device& device, bool fetchesInside) {
  if constexpr (requires { device.InterruptFetches(fetchesInside); }) {
    device.InterruptFetches(fetchesInside);
  } else if constexpr (requires { device.InterruptFetches(); }) {
    device.InterruptFetches();
  }
}

// Whether every device call counts in at the slot's gate.
template <typename Policy>
constexpr bool CloseWaitsForEveryCall() {
  if constexpr (requires { Policy::kCloseWaitsForEveryCall; }) {
    return Policy::kCloseWaitsForEveryCall;
  } else {
    return false;
  }
}

// What a call that the slot's gate turned away returns: an aborted fetch's
// status, unless every call counts in and the number is closing.
template <typename Policy>
typename Policy::Status Refused(const FetchGate::Pass& pass) {
  if (CloseWaitsForEveryCall<Policy>() && pass.RefusedByClose()) return Policy::kNoDevice;
  return Policy::kAborted;
}

// Runs body(device, pass) counted in at the slot's gate: kNoDevice for a
// handle beyond the table or an empty slot, the refusal's status when the
// gate is shut.
template <typename Policy, typename Body>
typename Policy::Status ThroughGate(int handle, Body&& body) {
  FetchGate* gate = FindGate<Policy>(handle);
  if (gate == nullptr) return Policy::kNoDevice;
  const FetchGate::Pass pass(*gate);
  if (!pass.Admitted()) return Refused<Policy>(pass);
  auto* device = FindDevice<Policy>(handle);
  if (device == nullptr) return Policy::kNoDevice;
  return body(*device, pass);
}

}  // namespace detail

// Runs body() and returns its status; whatever it throws becomes the
// allocation status (exportcheck::Guarded). A policy that names
// kOtherFailure keeps running out of memory (kAllocationFailed) apart from
// any other exception (kOtherFailure).
template <typename Policy>
struct GuardedExport {
  template <typename Body>
    requires detail::ExportResult<std::invoke_result_t<Body&>, Policy>
  typename Policy::Status operator()(Body&& body) const noexcept {
    using Status = typename Policy::Status;
    if constexpr (requires { Policy::kOtherFailure; }) {
      return exportcheck::Guarded<Policy::kOtherFailure>([&]() -> Status {
        try {
          return detail::AsStatus<Policy>(body());
        } catch (const std::bad_alloc&) {
          return Policy::kAllocationFailed;
        }
      });
    } else {
      return exportcheck::Guarded<Policy::kAllocationFailed>(
          [&]() -> Status { return detail::AsStatus<Policy>(body()); });
    }
  }
};

// Runs a listing of the units on the bus under the guard. A listing names
// only units this user may open, so that every unit it names opens as
// listed; a unit of ours that the walk could not open for lack of permission
// (Linux gives USB devices to root alone unless a udev rule says otherwise)
// turns a listing that otherwise succeeded into the policy's
// kUnitsWithoutAccess, a warning: a program then tells "no unit" from "a
// unit I may not use" by the status alone, and its text says what cures it.
template <typename Policy>
struct ListingExport {
  template <typename Body>
  typename Policy::Status operator()(Body&& body) const noexcept {
    using Status = typename Policy::Status;
    const Status listed = GuardedExport<Policy>{}(std::forward<Body>(body));
    if (listed == Status{} && openrefusal::Current().accessDenied) return Policy::kUnitsWithoutAccess;
    return listed;
  }
};

// Looks the handle up and runs body(Device&) under the guard; kNoDevice for a
// handle beyond the table, negative ones included, or an empty slot (or what
// the policy's Find(handle) does not find).
template <typename Policy>
struct DeviceExport {
  using Device = std::remove_pointer_t<decltype(detail::FindDevice<Policy>(0))>;

  template <typename Body>
    requires detail::ExportResult<std::invoke_result_t<Body&, Device&>, Policy>
  typename Policy::Status operator()(int handle, Body&& body) const noexcept {
    return GuardedExport<Policy>{}([&]() -> typename Policy::Status {
      auto* device = detail::FindDevice<Policy>(handle);
      if (device == nullptr) return Policy::kNoDevice;
      return detail::AsStatus<Policy>(body(*device));
    });
  }
};

// As DeviceExport, for a fetch that may block on the device: it passes
// through the slot's FetchGate. A fetch that finds the gate shut (an abort or
// close under way) is refused, and one that an abort or close interrupted
// returns kAborted whatever its engine said, so that a cut-short result is
// never taken for data.
template <typename Policy>
struct FetchExport {
  using Device = std::remove_pointer_t<decltype(detail::FindDevice<Policy>(0))>;

  template <typename Body>
    requires detail::ExportResult<std::invoke_result_t<Body&, Device&>, Policy>
  typename Policy::Status operator()(int handle, Body&& body) const noexcept {
    return GuardedExport<Policy>{}([&]() -> typename Policy::Status {
      return detail::ThroughGate<Policy>(handle, [&](Device& device, const FetchGate::Pass& pass) {
        const typename Policy::Status status = detail::AsStatus<Policy>(body(device));
        return pass.Interrupted() ? Policy::kAborted : status;
      });
    });
  }
};

// As DeviceExport, for a library whose close waits for every call on the
// number: the call is counted in at the slot's gate for as long as it runs,
// so that a close frees nothing under it. Unlike a fetch it keeps its own
// status when an abort or close comes while it runs.
template <typename Policy>
struct CountedDeviceExport {
  static_assert(detail::CloseWaitsForEveryCall<Policy>(), "only a close that waits for every call counts them in");
  using Device = std::remove_pointer_t<decltype(detail::FindDevice<Policy>(0))>;

  template <typename Body>
    requires detail::ExportResult<std::invoke_result_t<Body&, Device&>, Policy>
  typename Policy::Status operator()(int handle, Body&& body) const noexcept {
    return GuardedExport<Policy>{}([&]() -> typename Policy::Status {
      return detail::ThroughGate<Policy>(
          handle, [&](Device& device, const FetchGate::Pass&) { return detail::AsStatus<Policy>(body(device)); });
    });
  }
};

// Runs body(Device&) on the device of `handle` with its slot's gate shut,
// once the fetches that were under way have ended their waits and left: what
// they used may then be freed. kNoDevice for a handle beyond the table or an
// empty slot; the policy's kCallsStillInside, body not run, when its bound
// passed first. Blocks while another abort or close of the slot runs. A
// close shuts the gate as such (`kind`).
template <typename Policy, typename Body>
typename Policy::Status WithFetchesEnded(int handle, Body&& body,
                                         FetchGate::Shutter::Kind kind = FetchGate::Shutter::kAbort) {
  FetchGate* gate = detail::FindGate<Policy>(handle);
  if (gate == nullptr) return Policy::kNoDevice;
  FetchGate::Shutter shutter(*gate, kind);
  auto* device = detail::FindDevice<Policy>(handle);
  if (device == nullptr) return Policy::kNoDevice;
  detail::InterruptFetches(*device, shutter.FetchesInside());
  if constexpr (requires { Policy::kDrainBound; }) {
    if (!shutter.DrainFor(Policy::kDrainBound)) return Policy::kCallsStillInside;
  } else {
    shutter.Drain();
  }
  return detail::AsStatus<Policy>(body(*device));
}

// The abort export: WithFetchesEnded under the guard, from any thread while
// a fetch of the device waits.
template <typename Policy>
struct AbortExport {
  template <typename Body>
  typename Policy::Status operator()(int handle, Body&& body) const noexcept {
    return GuardedExport<Policy>{}([&]() -> typename Policy::Status {
      return WithFetchesEnded<Policy>(handle, body);
    });
  }
};

// Opens through connect(std::unique_ptr<Device>&) -- or connect(opened, slot)
// -- into the lowest free slot and writes the slot to *handle. The table
// stays locked for the whole open, so that the slot found free is still free
// when the device is stored in it.
template <typename Policy, typename Connect>
typename Policy::Status OpenIntoFreeSlot(int* handle, Connect&& connect) {
  auto& table = Policy::Table();
  std::lock_guard lock(table.Mutex());
  const int slot = table.LowestFree();
  if (slot < 0) return Policy::kTableFull;
  std::unique_ptr<typename Policy::Device> opened;
  typename Policy::Status status;
  if constexpr (std::is_invocable_v<Connect&, std::unique_ptr<typename Policy::Device>&, int>) {
    status = connect(opened, slot);
  } else {
    status = connect(opened);
  }
  if (status < Policy::kNoError) return status;
  table.Fill(slot, std::move(opened));
  *handle = slot;
  return status;
}

// Closes the device of `handle` and empties its slot, a fetch under way on
// another thread ended first and waited for (WithFetchesEnded).
template <typename Policy>
typename Policy::Status CloseSlot(int handle) {
  std::lock_guard lock(Policy::Table().Mutex());
  return WithFetchesEnded<Policy>(
      handle,
      [&](auto&) {
        detail::EmptySlot<Policy>(handle);
        return Policy::kNoError;
      },
      FetchGate::Shutter::kClose);
}

// The end of a preset over USB, the table held by the caller: the unit is
// told to preset and restarts while its device still holds the slot, so that
// no other open takes the slot before the close has run.
template <typename Policy>
typename Policy::Status PresetAndEmptySlot(typename Policy::Device& device, int handle, int restartPauseMs) {
  const typename Policy::Status preset = device.Preset();
  if (preset < Policy::kNoError) return preset;
  SystemSleep(restartPauseMs);
  detail::EmptySlot<Policy>(handle);
  return Policy::kNoError;
}

}  // namespace instrument
