/*
 * Compiles the single-precision video processing once for all includers.
 */
#include "kq/arm/engines/shared/video_proc.h"

namespace kq {

// The header's extern declaration relies on this definition at link time.
template class BasicVideoProc<kqarm::VideoPrecision32>;

}  // namespace kq
