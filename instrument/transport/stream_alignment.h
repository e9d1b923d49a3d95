#pragma once

// Bringing a unit's data stream in step with the host after an open. A unit
// may still hold data that an earlier session asked for; until that is gone,
// every transfer would take another request's answer. The transports of the
// USB libraries align the same way, each with its own command encoder and
// transfer status, so the exchange is written once here over two operations
// of the caller:
//   sendFetch()  sends a command that asks for aux data; false when it did not
//                go out
//   read()       one 32768-byte read on data slot 0 with a 100 ms time-out,
//                returning its XferResult
//
// Blocks for at least one time-out (the drain ends only on one) and at most
// 1024 reads plus 16 exchanges, or the caller's budget (an abort's). Runs on
// the caller's thread while no engine uses slot 0.

#include <algorithm>
#include <chrono>
#include <optional>

#include "instrument/transport/xfer_result.h"

namespace instrument {

namespace stream_alignment {

// The units answer aux fetches in 32 KiB blocks; a reply that is not there
// 100 ms after the request never comes.
inline constexpr int kReadBytes = 32768;
inline constexpr int kReadTimeoutMs = 100;
inline constexpr int kMaxExchanges = 16;
// 32 MiB: far more than a unit that is not streaming can have queued, and a
// fraction of a second of a unit that still streams.
inline constexpr int kMaxDrainReads = 1024;

// A caller that cannot tell a failed read from one that timed out.
struct ReadsOnlyTimeOut {
  bool operator()() const { return false; }
};

// How long an alignment may take in all. Without one (the default: an open
// waits for its unit) the exchanges' own bounds hold; an abort gives one, so
// that a unit that stopped answering cannot hold it past a second. Real time:
// the transfers' time-outs run on it, and a test's fake clock shortens
// neither.
class Budget {
 public:
  using Clock = std::chrono::steady_clock;

  Budget() = default;
  explicit Budget(std::chrono::milliseconds total) : end_(Clock::now() + total) {}

  // Whether `ms` more fit before the budget ends; always without a budget.
  bool Leaves(int ms) const { return !end_ || Clock::now() + std::chrono::milliseconds(ms) <= *end_; }
  // A transfer's time-out of `timeoutMs`, cut to what is left of the budget
  // (at least 1 ms: 0 would ask libusb for no time-out at all).
  int Clip(int timeoutMs) const {
    if (!end_) return timeoutMs;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*end_ - Clock::now()).count();
    return static_cast<int>(std::clamp<decltype(left)>(left, 1, timeoutMs));
  }

 private:
  std::optional<Clock::time_point> end_;
};

}  // namespace stream_alignment

// Reads and discards whatever the unit still sends until a read times out
// without a byte: true then. False when the unit kept sending
// (kMaxDrainReads reads) or a read failed otherwise than by its time-out
// without moving a byte (the unit may still hold data). Any read that moved
// bytes, whatever ended it, is left-over data and the drain goes on: a
// session that ended on a cut transfer leaves the rest of the stream out of
// step with the reads, which then end early (an overflow, or a time-out on
// the last part of a block), and the unit still holds what follows. read()
// and readFailed() are as below, the size and time-out of a read the
// caller's (kReadTimeoutMs under a budget). False also when the budget has no
// room for another whole read: a read cut short could not tell a unit with
// nothing left from one that is slow to send it.
template <class Read, class ReadFailed = stream_alignment::ReadsOnlyTimeOut>
bool DrainLeftOverData(Read&& read, ReadFailed&& readFailed = {}, const stream_alignment::Budget& budget = {}) {
  for (int drained = 0; drained < stream_alignment::kMaxDrainReads; ++drained) {
    if (!budget.Leaves(stream_alignment::kReadTimeoutMs)) return false;
    const XferResult drainedRead = read();
    if (drainedRead.timedOut && drainedRead.transferred == 0) return !readFailed();
  }
  return false;
}

// Drains whatever the unit still sends until a read times out, then sends aux
// fetches until one is answered. True when an answer came in one of the first
// 15 exchanges, whole; the caller then clears its transfer status, which the
// drain's last time-out marked. False when the unit kept sending (no time-out
// in the drain), a fetch did not go out, an answer came short (the stream is
// not in step), or only the 16th fetch was answered or none was: an answer
// that late cannot be told from a stale one.
//
// readFailed() tells, after a read that did not come good, whether it failed
// otherwise than by its time-out (a stall, an error, a lost unit). Such a
// read took no answer, but the unit may still hold the data it asked for, to
// be taken by a later read as the answer to another request: the alignment
// then ends with false. In the drain, any read that moved bytes is
// left-over data (DrainLeftOverData).
//
// Under a budget, reads take kReadTimeoutMs and sendFetch() cuts its
// command's time-out to what is left (Budget::Clip); a fetch is sent, and a
// read made, only while a whole read still fits, so the alignment ends with
// false within the budget (plus the command's last millisecond) whatever the
// unit does, and never trusts a reply that a shortened read took.
template <class SendFetch, class Read, class ReadFailed = stream_alignment::ReadsOnlyTimeOut>
bool AlignTransferStream(SendFetch&& sendFetch, Read&& read, ReadFailed&& readFailed = {},
                         const stream_alignment::Budget& budget = {}) {
  using namespace stream_alignment;
  if (!DrainLeftOverData(read, readFailed, budget)) return false;
  for (int exchange = 1; exchange <= kMaxExchanges; ++exchange) {
    if (!budget.Leaves(kReadTimeoutMs) || !sendFetch()) return false;
    if (!budget.Leaves(kReadTimeoutMs)) return false;
    const XferResult reply = read();
    if (reply.timedOut && readFailed()) return false;
    if (reply.timedOut) continue;
    return exchange < kMaxExchanges && reply.Good();
  }
  return false;
}

}  // namespace instrument
