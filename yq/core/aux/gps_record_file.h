#pragma once

// The per-unit GPS calibration record "yq%08dgps.bin" in the data folder: the
// last timebase DAC value the unit's GPS discipline settled on (less the
// calibration's temperature offset) and when, so that a unit opened later
// without GPS starts from it instead of its older factory tuning value. The
// 64-byte record format is the shared one (instrument/files/cache_files.h);
// writes go through a temporary file and a rename.
//
// Each call blocks for its file access; thread-safe.

#include <cstdint>

namespace yq {

struct GPSCal {
  bool valid = false;
  int64_t time = 0;   // seconds since 1970
  uint16_t dac = 0;   // coarse tune value
};

// Writes the record of `serial`. True when all of it reached the file.
bool StoreGPSCorrection(int serial, const GPSCal& cal);

// Reads the record of `serial` into `cal` (then valid). False, `cal`
// untouched, for a missing file or one of another size, tag or version.
bool ReadGPSCorrection(int serial, GPSCal& cal);

}  // namespace yq
