#pragma once

// IppsFIR_64fc: one complex double FIR filter with its taps and the buffer
// its state lives in, both owned. The taps are written first (Taps()), then
// Init() places the filter, starting from silence; Filter carries its
// history from call to call, so a stream filtered in blocks equals the whole
// stream filtered at once. Init may plan an FFT: never per block.

#include "kq/engines/shared/aligned_array.h"
#include "platform_on_dsp/ipp/ipp_fir.h"

namespace kq {

class IppsFIR_64fc {
 public:
  // Throws vt_exception when the buffers cannot be had.
  explicit IppsFIR_64fc(int tapCount);

  Ipp64fc* Taps() const { return taps_.get(); }
  int TapCount() const { return taps_.size(); }
  // Places the filter on the current taps, from silence; false when its
  // plan cannot be made (the filter placed before, if any, stays).
  [[nodiscard]] bool Init();
  // n samples; dst may equal src. Only after Init.
  void Filter(const Ipp64fc* src, Ipp64fc* dst, int n) const;

 private:
  // Declared in this order so that the state buffer goes before the taps.
  AlignedArray<Ipp64fc> taps_;
  AlignedArray<Ipp8u> stateBuffer_;
  IppsFIRState_64fc* state_ = nullptr;  // inside stateBuffer_
};

}  // namespace kq
