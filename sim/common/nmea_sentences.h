#pragma once

// The text a simulated GPS receiver sends once a second: an RMC and a GGA
// sentence, each "$" + body + "*" + checksum + CR LF, naming one UTC second
// and the receiver's position. Every simulated family's receiver speaks it.

#include <cstdint>
#include <string>

namespace sim {

struct GpsFix {
  bool valid = true;  // status "A" and fix quality 1; else "V" and 0
  double latitudeDeg = 0.0;   // north positive
  double longitudeDeg = 0.0;  // east positive
  double altitudeM = 0.0;
};

// The RMC and GGA sentences of UTC second `utc` (seconds since 1970).
std::string NmeaSentences(const GpsFix& fix, std::int64_t utc);

}  // namespace sim
