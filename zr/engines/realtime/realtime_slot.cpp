/*
 * Sizes one frame's buffers and copies a finished frame into the caller's arrays, turning the
 * images from column order into rows.
 */
#include "zr/engines/realtime/realtime_slot.h"

#include "dsp/copy.h"
#include "zr/engines/shared/persistence_accumulator.h"

void RealTimeSlot::Allocate(int tracePoints, int cells) {
  minTrace.assign(static_cast<size_t>(tracePoints), 0.0f);
  maxTrace.assign(static_cast<size_t>(tracePoints), 0.0f);
  density.assign(static_cast<size_t>(cells), 0);
  persistence.assign(static_cast<size_t>(cells), 0.0f);
}

// Takes no lock itself, so the caller must hold the slot's mutex. A null output pointer skips that
// output. firstPoint + points must stay within the allocated trace length; scratch is used only
// for density.
void RealTimeSlot::CopyOut(ZrRealTimeFrame& frame, int firstPoint, int points, int width,
                           float densityScale, float* scratch) const {
  frame.frameNumber = frameNumber;
  frame.timestamp = time;
  if (frame.minTrace) DSP::Copy_32f(minTrace.data() + firstPoint, frame.minTrace, points);
  if (frame.maxTrace) DSP::Copy_32f(maxTrace.data() + firstPoint, frame.maxTrace, points);
  if (frame.density) {
    rtimage::DensityToRows(density.data(), densityScale, width, rtimage::kFrameHeight, scratch,
                           frame.density);
  }
  if (frame.persistence) {
    rtimage::ImageToRows(persistence.data(), width, rtimage::kFrameHeight, frame.persistence);
  }
}
