#pragma once

// The time a device model works on a host thread runs at normal priority.
//
// A real unit does its work (answering a request, producing a data block) on
// its own processor while the host's transfer thread waits for it. Here the
// model runs on the thread of the libusb call, and the libraries raise their
// transfer threads to a real-time policy: a model producing its data there at
// that priority would hold the core for as long as transfers are posted, and
// the host's work threads (same real-time priority, never preempting it) and
// every normal thread (left only what real-time throttling spares) would
// starve. For the length of one model call the calling thread is moved to
// the normal policy and then given back the policy it had.

#include <sched.h>

namespace sim::usb::detail {

class NormalPriorityScope {
 public:
  NormalPriorityScope();
  ~NormalPriorityScope();
  NormalPriorityScope(const NormalPriorityScope&) = delete;
  NormalPriorityScope& operator=(const NormalPriorityScope&) = delete;

 private:
  int policy_ = SCHED_OTHER;
  sched_param param_{};
  bool lowered_ = false;
};

}  // namespace sim::usb::detail
