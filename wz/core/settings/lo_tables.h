#pragma once

// The front-end bands of the WZ50 models: where each LO band starts and
// stops, the first IF and second LO it tunes with, and whether the band
// inverts the spectrum. The sweep plans step through them; the correction
// objects pick their tables and trigger delays by them.

#include <cstdint>
#include <span>

namespace wz {

struct LoBand {
  int32_t hardwareBand;
  double start;     // Hz
  double stop;      // Hz
  double firstIF;   // Hz
  double secondLO;  // Hz
  int32_t inversion;
};

// WZ50A: five software bands over four hardware bands.
std::span<const LoBand> LoTable50A();
// WZ50C board revision 1, revision 2 (and any later one), and WZ50D.
std::span<const LoBand> LoTable50CD(int32_t deviceType, int32_t revision);

// The lolut50A entry of f: the number of band stops at or below f (0..5; 5
// lies beyond the table).
int32_t GetSoftwareBand50A(double f);
// The hardware band of f's entry; the last band for f beyond the table.
int32_t GetHardwareBand50A(double f);
// The first band of the model's table whose stop lies above f; the band
// count (10 on a WZ50C, 14 on a WZ50D) when none does.
int32_t GetBand50CD(int32_t deviceType, int32_t revision, double f);

}  // namespace wz
