#pragma once

// The GPS side of a zr unit's aux block: the clock count latched at the last
// PPS edge, and the receiver's NMEA text in two halves. At each PPS edge the
// unit switches halves: the half it stops writing then holds the complete
// sentences of the second that just ended, the other receives those of the
// second that begins. So the text a host finds in the complete half at a new
// edge names the UTC second before that edge.
//
// Not thread-safe: its owner guards it.

#include <cstdint>
#include <string>

#include "sim/zr/aux_block.h"
#include "sim/zr/signal_scene.h"

namespace sim::zr {

inline constexpr std::uint64_t kClockHz = 250000000;

class GpsReceiver {
 public:
  void SetScene(const GpsScene& scene);

  // Brings the PPS counter and the NMEA halves to clock count `clock`.
  void Advance(std::uint64_t clock);

  // The PPS counter, NMEA flags, length and halves, and the disciplined flag
  // of the status word. The halves refer to this object's text until the next
  // Advance or SetScene.
  void Fill(AuxFields& fields) const;

 private:
  GpsScene scene_;
  std::int64_t edge_ = -1;  // index of the last PPS edge reached
  std::string halves_[2];
};

}  // namespace sim::zr
