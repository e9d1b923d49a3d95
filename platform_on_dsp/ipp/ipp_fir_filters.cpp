/*
 * Wraps two FIR engines behind one calling style: overlap-save convolution for the
 * double-precision filters, and the signal-processing library's filter objects for single
 * precision. Each Init checks its arguments, builds a state record and hands it out only when
 * complete; each run call checks its arguments and passes the block to the engine in that record.
 * The records differ in ownership: the complex double one lives in the caller's buffer, the other
 * three are allocated here and need their matching Free.
 */
#include <new>

#include "dsp/filter_fir.h"
#include "platform_on_dsp/ipp/ipp_fir.h"
#include "platform_on_dsp/ipp/ipp_memory.h"
#include "platform_on_dsp/ipp/overlap_save.h"

using platform::ipp::BufferLayout;
using platform::ipp::OverlapSaveFir;

struct IppsFIRState_64fc {
  // Points into the same buffer as this record, so the buffer must not be moved or copied
  // elsewhere after Init.
  OverlapSaveFir* fir;
};

// Owns its buffer: InitAlloc made it, Free releases it.
struct IppsFIRState_64f {
  OverlapSaveFir* fir;
  // The pointer ippMalloc returned, covering this record and the engine together.
  void* block;
};

// Created with new and released with delete, so the filter object's constructor and destructor
// run.
struct IppsFIRState_32fc {
  DSP::FIR_32fc fir;
};

struct IppsFIRState_32f {
  DSP::FIR_32f fir;
};

namespace {

// Exact comparison: -0.0 counts as zero, a NaN does not.
bool IsZero(float x) { return x == 0.0f; }
bool IsZero(double x) { return x == 0.0; }
bool IsZero(const Ipp64fc& x) { return x.re == 0.0 && x.im == 0.0; }
bool IsZero(const Ipp32fc& x) { return x.re == 0.0f && x.im == 0.0f; }

// Null or silence (ipp_fir.h says why nothing else is taken).
template <typename Sample>
bool SilentStart(const Sample* dlyLine, int tapsLen) {
  if (!dlyLine) {
    return true;
  }
  for (int i = 0; i < tapsLen; ++i) {
    if (!IsZero(dlyLine[i])) {
      return false;
    }
  }
  return true;
}

// The length is checked before the delay line, because SilentStart reads tapsLen entries of it.
template <typename State, typename Sample>
IppStatus CheckInit(State** state, const Sample* taps, int tapsLen, const Sample* dlyLine) {
  if (!state || !taps) {
    return ippStsNullPtrErr;
  }
  if (tapsLen < 1 || tapsLen > kMaxFirTaps) {
    return ippStsFIRLenErr;
  }
  return SilentStart(dlyLine, tapsLen) ? ippStsNoErr : ippStsBadArgErr;
}

// An empty block is an error, not a no-op, and the engine's history stays untouched.
template <typename Sample, typename State>
IppStatus CheckRun(const Sample* src, Sample* dst, int numIters, const State* state) {
  if (!src || !dst || !state) {
    return ippStsNullPtrErr;
  }
  return numIters < 1 ? ippStsSizeErr : ippStsNoErr;
}

// The state record first, then the engine.
template <typename State>
size_t OverlapSaveBytes(int tapsLen) {
  // A layout without a buffer only adds up sizes. The order here, record then engine, must stay
  // the same as in the Init functions, or the reported size may not fit what they place.
  BufferLayout sizing;
  sizing.Take<State>();
  OverlapSaveFir::Lay(sizing, tapsLen);
  return sizing.Bytes();
}

}  // namespace

IppStatus ippsFIRGetStateSize_64fc(int tapsLen, int* bufferSize) {
  if (!bufferSize) {
    return ippStsNullPtrErr;
  }
  if (tapsLen < 1 || tapsLen > kMaxFirTaps) {
    return ippStsFIRLenErr;
  }
  *bufferSize = static_cast<int>(OverlapSaveBytes<IppsFIRState_64fc>(tapsLen));
  return ippStsNoErr;
}

IppStatus ippsFIRInit_64fc(IppsFIRState_64fc** state, const Ipp64fc* taps, int tapsLen,
                           const Ipp64fc* dlyLine, Ipp8u* buffer) {
  const IppStatus status = CheckInit(state, taps, tapsLen, dlyLine);
  if (status != ippStsNoErr) {
    return status;
  }
  // Comes after CheckInit, so a bad tap count is reported even when the buffer is null as well.
  if (!buffer) {
    return ippStsNullPtrErr;
  }
  BufferLayout layout(buffer);
  IppsFIRState_64fc* s = layout.Take<IppsFIRState_64fc>();
  s->fir = OverlapSaveFir::Lay(layout, tapsLen);
  // Start can fail; *state is then left unwritten, though the buffer has already been used.
  if (!s->fir->Start(taps)) {
    return ippStsMemAllocErr;
  }
  *state = s;
  return ippStsNoErr;
}

IppStatus ippsFIR_64fc(const Ipp64fc* src, Ipp64fc* dst, int numIters, IppsFIRState_64fc* state) {
  const IppStatus status = CheckRun(src, dst, numIters, state);
  if (status == ippStsNoErr) {
    state->fir->Run(src, dst, numIters);
  }
  return status;
}

IppStatus ippsFIRInitAlloc_64f(IppsFIRState_64f** state, const Ipp64f* taps, int tapsLen,
                               const Ipp64f* dlyLine) {
  const IppStatus status = CheckInit(state, taps, tapsLen, dlyLine);
  if (status != ippStsNoErr) {
    return status;
  }
  // One allocation holds both record and engine, so a single ippFree releases the filter.
  void* block = ippMalloc(static_cast<int>(OverlapSaveBytes<IppsFIRState_64f>(tapsLen)));
  if (!block) {
    return ippStsMemAllocErr;
  }
  BufferLayout layout(block);
  IppsFIRState_64f* s = layout.Take<IppsFIRState_64f>();
  s->block = block;
  s->fir = OverlapSaveFir::Lay(layout, tapsLen);
  // The caller never receives a state on this path and could not free the block, so it is released
  // here.
  if (!s->fir->Start(taps)) {
    ippFree(block);
    return ippStsMemAllocErr;
  }
  *state = s;
  return ippStsNoErr;
}

IppStatus ippsFIR_64f(const Ipp64f* src, Ipp64f* dst, int numIters, IppsFIRState_64f* state) {
  const IppStatus status = CheckRun(src, dst, numIters, state);
  if (status == ippStsNoErr) {
    // Run keeps the history between calls, so blocks must arrive in stream order.
    state->fir->Run(src, dst, numIters);
  }
  return status;
}

IppStatus ippsFIRFree_64f(IppsFIRState_64f* state) {
  if (state) {
    // The record lies inside the block it names, so state is invalid after this call.
    ippFree(state->block);
  }
  return ippStsNoErr;
}

IppStatus ippsFIRInitAlloc_32fc(IppsFIRState_32fc** state, const Ipp32fc* taps, int tapsLen,
                                const Ipp32fc* dlyLine) {
  const IppStatus status = CheckInit(state, taps, tapsLen, dlyLine);
  if (status != ippStsNoErr) {
    return status;
  }
  // The nothrow form turns a failed allocation of the record into a status instead of an
  // exception.
  auto* s = new (std::nothrow) IppsFIRState_32fc;
  if (!s) {
    return ippStsMemAllocErr;
  }
  s->fir.SetTaps(taps, tapsLen);
  *state = s;
  return ippStsNoErr;
}

IppStatus ippsFIR_32fc(const Ipp32fc* src, Ipp32fc* dst, int numIters, IppsFIRState_32fc* state) {
  const IppStatus status = CheckRun(src, dst, numIters, state);
  if (status == ippStsNoErr) {
    state->fir.Filter(src, dst, numIters);
  }
  return status;
}

IppStatus ippsFIRFree_32fc(IppsFIRState_32fc* state) {
  // Deleting null does nothing, which is why no check is needed.
  delete state;
  return ippStsNoErr;
}

IppStatus ippsFIRInitAlloc_32f(IppsFIRState_32f** state, const Ipp32f* taps, int tapsLen,
                               const Ipp32f* dlyLine) {
  const IppStatus status = CheckInit(state, taps, tapsLen, dlyLine);
  if (status != ippStsNoErr) {
    return status;
  }
  auto* s = new (std::nothrow) IppsFIRState_32f;
  if (!s) {
    return ippStsMemAllocErr;
  }
  s->fir.SetTaps(taps, tapsLen);
  *state = s;
  return ippStsNoErr;
}

IppStatus ippsFIR_32f(const Ipp32f* src, Ipp32f* dst, int numIters, IppsFIRState_32f* state) {
  const IppStatus status = CheckRun(src, dst, numIters, state);
  if (status == ippStsNoErr) {
    // The library's filter takes a non-const input it does not change.
    state->fir.Filter(const_cast<Ipp32f*>(src), dst, numIters);
  }
  return status;
}

IppStatus ippsFIRFree_32f(IppsFIRState_32f* state) {
  delete state;
  return ippStsNoErr;
}
