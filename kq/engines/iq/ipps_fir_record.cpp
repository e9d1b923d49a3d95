/*
 * Sizes a state buffer from the tap count, places the IPP filter state inside it and runs each
 * block through that state.
 */
#include "kq/engines/iq/ipps_fir_record.h"

#include <new>

#include "platform/assert/always_assert.h"

namespace kq {
namespace {

// Called from the constructor's initialiser list, so a refused tap count throws before the state
// buffer is allocated.
int StateBytes(int tapCount) {
  int bytes = 0;
  if (ippsFIRGetStateSize_64fc(tapCount, &bytes) != ippStsNoErr) throw std::bad_alloc();
  return bytes;
}

}  // namespace

IppsFIR_64fc::IppsFIR_64fc(int tapCount) : taps_(tapCount), stateBuffer_(StateBytes(tapCount)) {}

bool IppsFIR_64fc::Init() {
  IppsFIRState_64fc* placed = nullptr;
  if (ippsFIRInit_64fc(&placed, taps_.get(), taps_.size(), nullptr, stateBuffer_.get()) != ippStsNoErr) return false;
  state_ = placed;
  return true;
}

void IppsFIR_64fc::Filter(const Ipp64fc* src, Ipp64fc* dst, int n) const {
  ALWAYS_ASSERT("kq_fir_record", state_ != nullptr);
  ippsFIR_64fc(src, dst, n, state_);
}

}  // namespace kq
