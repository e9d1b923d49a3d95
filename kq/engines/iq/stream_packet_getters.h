#pragma once

// StreamPacketGetters: the sweep getters of the I/Q engines of both builds.
// A stream has no sweep time and hands over one packet per call: the
// partial getter reports an empty range and takes the packet through the
// engine's GetSweep. Interface is the build's engine interface.

#include "kq/core/kq_api_common.h"

namespace kq {

template <class Interface>
class StreamPacketGetters : public Interface {
 public:
  using Interface::Interface;

  // -1: a stream has no sweep time.
  kqStatus GetSweepTime(int* ms) const override {
    *ms = -1;
    return kqNoError;
  }
  // *start = *stop = 0, then GetSweep.
  kqStatus GetPartialSweep(float* iq, float* unused, int* start, int* stop) override {
    return TakeWholePacket(iq, unused, start, stop);
  }
  kqStatus GetPartialSweep(double* iq, double* unused, int* start, int* stop) override {
    return TakeWholePacket(iq, unused, start, stop);
  }

 private:
  template <typename T>
  kqStatus TakeWholePacket(T* iq, T* unused, int* start, int* stop) {
    *start = 0;
    *stop = 0;
    return this->GetSweep(iq, unused);
  }
};

}  // namespace kq
