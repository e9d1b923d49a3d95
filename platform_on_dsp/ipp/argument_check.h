#pragma once

// The argument test every array call makes first.

#include "platform_on_dsp/ipp/ipp_types.h"

namespace platform::ipp {

// ippStsNullPtrErr when any pointer is null, else ippStsSizeErr when len is
// below 1, else ippStsNoErr.
template <typename... Pointers>
IppStatus CheckArrays(int len, const Pointers*... pointers) {
  if ((... || !pointers)) {
    return ippStsNullPtrErr;
  }
  return len < 1 ? ippStsSizeErr : ippStsNoErr;
}

}  // namespace platform::ipp

namespace platform::ipp {

// Runs `op` when the arguments pass CheckArrays; returns the test's status.
template <typename Op, typename... Pointers>
IppStatus Checked(int len, Op op, const Pointers*... pointers) {
  const IppStatus status = CheckArrays(len, pointers...);
  if (status == ippStsNoErr) {
    op();
  }
  return status;
}

}  // namespace platform::ipp
