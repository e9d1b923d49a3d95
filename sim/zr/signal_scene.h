#pragma once

// What a simulated zr unit sees at its RF input and on its GPS antenna. The
// records are set per unit by a test; the unit's data generator and GPS
// receiver read them.

#include <cstdint>
#include <vector>

namespace sim::zr {

struct Tone {
  double frequencyHz = 0.0;
  double levelDbm = 0.0;  // at the RF input
};

// The signals at the RF input. The data generator turns them into samples at
// the frequency the unit is tuned to.
struct SignalScene {
  std::vector<Tone> tones;
  double noiseFloorDbmPerHz = -165.0;
};

// The GPS receiver's view. With `present` false the unit has no receiver: no
// PPS edges, no NMEA text.
struct GpsScene {
  bool present = false;
  // Sentences carry status "A" (a valid fix) or "V".
  bool fix = true;
  // The unit's timebase is disciplined to the PPS (aux status bit 4).
  bool disciplined = true;
  // UTC second, since 1970, of the PPS edge at clock count 0; edge k comes
  // 250,000,000 ticks (one second) after edge k - 1.
  std::int64_t utcAtClockZero = 1700000000;
  double latitudeDeg = 48.1173;   // north positive
  double longitudeDeg = 11.5167;  // east positive
  double altitudeM = 545.4;
};

}  // namespace sim::zr
