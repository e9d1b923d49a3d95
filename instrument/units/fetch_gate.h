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
//
// One shutter at a time: a second one waits until the first opens the gate,
// so an abort and a close of one device from two threads follow one another.
//
// Trivially destructible and constexpr-constructible (one word), so that it
// can sit beside its slot in a device table with static storage that is
// never destroyed.
//
// Threading: every member may be called from any thread.

#include <atomic>
#include <cstdint>
#include <type_traits>

namespace instrument {

class FetchGate {
 public:
  constexpr FetchGate() = default;
  FetchGate(const FetchGate&) = delete;
  FetchGate& operator=(const FetchGate&) = delete;

  // One fetch's way through the gate; refused when the gate was shut.
  class Pass {
   public:
    explicit Pass(FetchGate& gate) : gate_(gate.TryEnter() ? &gate : nullptr) {}
    ~Pass() {
      if (gate_ != nullptr) gate_->Leave();
    }
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;

    bool Admitted() const { return gate_ != nullptr; }
    // An abort or close began while this fetch was inside: whatever it
    // delivered may be cut short. The gate cannot open again before this
    // pass leaves, so a shut gate seen here was shut during the fetch.
    bool Interrupted() const { return gate_ != nullptr && gate_->IsShut(); }

   private:
    FetchGate* gate_;
  };

  // An abort's or close's hold on the gate, from Shut until it goes.
  class Shutter {
   public:
    explicit Shutter(FetchGate& gate) : gate_(gate) { gate_.Shut(); }
    ~Shutter() { gate_.Open(); }
    Shutter(const Shutter&) = delete;
    Shutter& operator=(const Shutter&) = delete;

    // Blocks until every fetch admitted before the gate shut has left. The
    // caller has made their waits end first (each is bounded besides).
    void Drain() { gate_.WaitEmpty(); }
    // Some fetch was admitted before the gate shut and has not left yet.
    bool FetchesInside() const { return gate_.Inside() != 0; }

   private:
    FetchGate& gate_;
  };

 private:
  static constexpr uint32_t kShut = 1u << 31;
  static constexpr uint32_t kCountMask = kShut - 1;

  uint32_t Inside() const { return word_.load(std::memory_order_acquire) & kCountMask; }

  bool IsShut() const { return (word_.load(std::memory_order_acquire) & kShut) != 0; }

  bool TryEnter() {
    uint32_t word = word_.load(std::memory_order_relaxed);
    do {
      if ((word & kShut) != 0) return false;
    } while (!word_.compare_exchange_weak(word, word + 1, std::memory_order_acquire, std::memory_order_relaxed));
    return true;
  }

  void Leave() {
    const uint32_t before = word_.fetch_sub(1, std::memory_order_release);
    // The last fetch out of a shut gate wakes its shutter.
    if (before == (kShut | 1u)) word_.notify_all();
  }

  // Waits for another shutter to open the gate, then shuts it.
  void Shut() {
    uint32_t word = word_.load(std::memory_order_relaxed);
    for (;;) {
      if ((word & kShut) != 0) {
        word_.wait(word, std::memory_order_relaxed);
        word = word_.load(std::memory_order_relaxed);
        continue;
      }
      if (word_.compare_exchange_weak(word, word | kShut, std::memory_order_acquire, std::memory_order_relaxed)) return;
    }
  }

  void WaitEmpty() {
    uint32_t word = word_.load(std::memory_order_acquire);
    while ((word & kCountMask) != 0) {
      word_.wait(word, std::memory_order_acquire);
      word = word_.load(std::memory_order_acquire);
    }
  }

  // Wakes a shutter waiting to shut it.
  void Open() {
    word_.fetch_and(~kShut, std::memory_order_release);
    word_.notify_all();
  }

  // Bit 31: shut; below: fetches inside.
  std::atomic<uint32_t> word_{0};
};

static_assert(std::is_trivially_destructible_v<FetchGate>, "the gate sits in a table that is never destroyed");

}  // namespace instrument
