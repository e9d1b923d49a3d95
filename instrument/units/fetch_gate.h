#pragma once

// FetchGate: the one door between a device's blocking fetches and the calls
// that may end them from another thread (abort, close, preset). A program
// stops a long sweep from a window's Stop button or a signal handler's
// thread while its fetch still waits; the abort must not free what that
// fetch is using, and the fetch must say that it was aborted.
//
// A fetch passes through the gate (Enter) for the whole of its call and
// leaves when the Pass goes. An abort or a close shuts the gate (Shut):
// fetches that come after are refused; the shutter then makes the fetches
// inside end their waits (the device's interrupt), waits until they have all
// left (Drain), does its work on the device with no fetch in it, and opens
// the gate again when its Shutter goes. A fetch that leaves a shut gate was
// interrupted: its export reports it as aborted whatever its engine said.
// A library whose close waits for every call on a device, not only its
// fetches, passes its other device calls through the gate as well.
//
// One shutter at a time: a second one waits until the first opens the gate,
// so an abort and a close of one device from two threads follow one another.
//
// A close's shutter says so: a call the gate turns away then knows that the
// number is going, not only its acquisition (Pass::RefusedByClose).
//
// A shutter that gives up waiting for the fetches to leave (DrainFor) leaves
// the gate shut as it goes: the last fetch out opens it, so that a fetch that
// left late still reports the interruption. A shutter that comes meanwhile
// takes the shut gate over rather than waiting for that fetch.
//
// Trivially destructible and constexpr-constructible (one word), so that it
// can sit beside its slot in a device table with static storage that is
// never destroyed.
//
// Threading: every member may be called from any thread.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <type_traits>

namespace instrument {

class FetchGate {
  // The gate's word. Bit 31: shut; 30: by a close; 29: left shut by a
  // shutter that gave up; below: fetches inside.
  static constexpr uint32_t kShut = 1u << 31;
  static constexpr uint32_t kClosing = 1u << 30;
  static constexpr uint32_t kLeftShut = 1u << 29;  // the last fetch out opens it
  static constexpr uint32_t kCountMask = kLeftShut - 1;

 public:
  constexpr FetchGate() = default;
  FetchGate(const FetchGate&) = delete;
  FetchGate& operator=(const FetchGate&) = delete;

  // One fetch's way through the gate; refused when the gate was shut.
  class Pass {
   public:
    explicit Pass(FetchGate& gate) : gate_(gate.TryEnter(refusedBy_) ? &gate : nullptr) {}
    ~Pass() {
      if (gate_ != nullptr) gate_->Leave();
    }
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;

    bool Admitted() const { return gate_ != nullptr; }
    // Turned away by a close's shutter: the number is going.
    bool RefusedByClose() const { return (refusedBy_ & kClosing) != 0; }
    // An abort or close began while this fetch was inside: whatever it
    // delivered may be cut short. The gate cannot open again before this
    // pass leaves, so a shut gate seen here was shut during the fetch.
    bool Interrupted() const { return gate_ != nullptr && gate_->IsShut(); }

   private:
    uint32_t refusedBy_ = 0;  // the gate's word that refused it
    FetchGate* gate_;
  };

  // An abort's or close's hold on the gate, from Shut until it goes.
  class Shutter {
   public:
    enum Kind : uint32_t { kAbort = 0, kClose = kClosing };

    explicit Shutter(FetchGate& gate, Kind kind = kAbort) : gate_(gate) { gate_.Shut(kind); }
    ~Shutter() {
      if (drained_) {
        gate_.Open();
      } else {
        gate_.LeaveShut();
      }
    }
    Shutter(const Shutter&) = delete;
    Shutter& operator=(const Shutter&) = delete;

    // Blocks until every fetch admitted before the gate shut has left. The
    // caller has made their waits end first (each is bounded besides).
    void Drain() {
      gate_.WaitEmpty();
      drained_ = true;
    }
    // As Drain, for at most `bound`: false when a fetch is still inside,
    // which the gate, left shut, then reports as interrupted when it leaves.
    bool DrainFor(std::chrono::milliseconds bound) {
      drained_ = gate_.WaitEmptyFor(bound);
      return drained_;
    }
    // Some fetch was admitted before the gate shut and has not left yet.
    bool FetchesInside() const { return gate_.Occupied(); }

   private:
    FetchGate& gate_;
    bool drained_ = false;
  };

  // Whether a fetch is inside: a shutter asks before it interrupts, tests
  // before they end the fetch.
  bool Occupied() const { return (word_.load(std::memory_order_acquire) & kCountMask) != 0; }

 private:
  // The poll of a bounded drain; fetches leave within milliseconds of their
  // interruption.
  static constexpr std::chrono::milliseconds kBoundedPoll{1};

  bool IsShut() const { return (word_.load(std::memory_order_acquire) & kShut) != 0; }

  bool TryEnter(uint32_t& refusedBy) {
    uint32_t word = word_.load(std::memory_order_relaxed);
    do {
      if ((word & kShut) != 0) {
        refusedBy = word;
        return false;
      }
    } while (!word_.compare_exchange_weak(word, word + 1, std::memory_order_acquire, std::memory_order_relaxed));
    return true;
  }

  void Leave() {
    const uint32_t before = word_.fetch_sub(1, std::memory_order_release);
    // The last fetch out of a shut gate wakes its shutter.
    if ((before & kCountMask) == 1u && (before & kShut) != 0) {
      // ... or opens it, when its shutter gave up on it; unless a new
      // shutter has taken the gate over meanwhile.
      if ((before & kLeftShut) != 0) {
        uint32_t left = before - 1;
        word_.compare_exchange_strong(left, 0, std::memory_order_release, std::memory_order_relaxed);
      }
      word_.notify_all();
    }
  }

  // Waits for another shutter to open the gate, then shuts it; a gate a
  // shutter left shut is taken over as it is.
  void Shut(uint32_t kind) {
    uint32_t word = word_.load(std::memory_order_relaxed);
    for (;;) {
      if ((word & kShut) != 0 && (word & kLeftShut) == 0) {
        word_.wait(word, std::memory_order_relaxed);
        word = word_.load(std::memory_order_relaxed);
        continue;
      }
      const uint32_t shut = (word & kCountMask) | kShut | kind;
      if (word_.compare_exchange_weak(word, shut, std::memory_order_acquire, std::memory_order_relaxed)) return;
    }
  }

  void WaitEmpty() {
    uint32_t word = word_.load(std::memory_order_acquire);
    while ((word & kCountMask) != 0) {
      word_.wait(word, std::memory_order_acquire);
      word = word_.load(std::memory_order_acquire);
    }
  }

  // std::atomic's wait takes no time-out: a bounded wait polls. The bound is
  // on threads of this process, not on the unit, so it is real time, which
  // a test's fake clock does not shorten.
  bool WaitEmptyFor(std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (Occupied()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(kBoundedPoll);
    }
    return true;
  }

  // Wakes a shutter waiting to shut it.
  void Open() {
    word_.fetch_and(~(kShut | kClosing), std::memory_order_release);
    word_.notify_all();
  }

  // A shutter that gave up: the gate stays shut (no longer as a close: the
  // number stays) until the last fetch inside leaves, or opens now when it
  // has left already.
  void LeaveShut() {
    uint32_t word = word_.load(std::memory_order_relaxed);
    for (;;) {
      const uint32_t next = (word & kCountMask) == 0 ? 0 : ((word & ~kClosing) | kLeftShut);
      if (word_.compare_exchange_weak(word, next, std::memory_order_release, std::memory_order_relaxed)) break;
    }
    word_.notify_all();
  }

  std::atomic<uint32_t> word_{0};
};

static_assert(std::is_trivially_destructible_v<FetchGate>, "the gate sits in a table that is never destroyed");

}  // namespace instrument
