/*
 * Sizes a frame slot's buffers and copies a stored frame into the outputs the caller asks for,
 * turning the column-major images into rows on the way.
 */
#include "instrument/engines/realtime/realtime_slot.h"

#include "dsp/copy.h"
#include "instrument/engines/realtime/persistence_accumulator.h"

namespace instrument {

void RealTimeSlot::Allocate(int tracePoints, int cells) {
  // The zeros matter too: the first frame published takes its previous images from a slot not yet
  // written, so the history starts empty.
  minTrace.assign(static_cast<size_t>(tracePoints), 0.0f);
  maxTrace.assign(static_cast<size_t>(tracePoints), 0.0f);
  density.assign(static_cast<size_t>(cells), 0);
  persistence.assign(static_cast<size_t>(cells), 0.0f);
}

// The caller keeps firstPoint + points within the allocated trace length and width x the frame
// height equal to the allocated cells; scratch is needed only for the density.
void RealTimeSlot::CopyOut(const RealTimeFrameView& view, int firstPoint, int points, int width,
                           float densityScale, float* scratch) const {
  if (view.minTrace) DSP::Copy_32f(minTrace.data() + firstPoint, view.minTrace, points);
  if (view.maxTrace) DSP::Copy_32f(maxTrace.data() + firstPoint, view.maxTrace, points);
  if (view.density) {
    rtimage::DensityToRows(density.data(), densityScale, width, rtimage::kFrameHeight, scratch, view.density);
  }
  if (view.persistence) {
    rtimage::ImageToRows(persistence.data(), width, rtimage::kFrameHeight, view.persistence);
  }
}

}  // namespace instrument
