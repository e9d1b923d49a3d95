/*
 * Turns frequencies, bands and sub-bands into the small codes that the front end's switches take.
 * The functions keep no state and depend on their arguments alone. A sub-band found from the
 * frequency, or from a chosen filter, is the index for the preselector code tables. The threshold
 * chains are tested in order, so their limits must stay sorted.
 */
#include "zr/core/frontend/zr90_lookups.h"

namespace zr {

uint32_t GetBand0SubBandFromRFFreq(double rf, bool preselector) {
  if (!preselector) return 0;
  // There is no sub-band 3: 29.6 MHz and above goes straight to 4.
  return rf < 20.3e6 ? 1 : rf < 29.6e6 ? 2 : rf < 43.5e6 ? 4 : rf < 64e6 ? 5 : rf < 93e6 ? 6 : 7;
}

uint32_t GetBand12SubBandFromRFFreq(float rf, int band, bool preselector) {
  if (rf < 620e6f && !preselector) return 0;
  if (rf < 200e6f) return 1;
  if (rf < 290e6f) return 2;
  if (rf < 440e6f) return 3;
  if (rf < 620e6f) return 4;
  if (rf < 950e6f) return 5;
  if (rf < 1.37e9f) return 6;
  if (band == 1) return 7;
  return rf < 2.39e9f ? 8 : rf < 3.26e9f ? 9 : rf < 4.46e9f ? 10 : 11;
}

uint32_t GetBand3SubBandFromRFFreq(double rf) { return rf > 12.299e9 ? 2 : rf > 8.1999e9 ? 1 : 0; }

uint32_t GetBand4SubBandFromRFFreq(double rf) { return rf > 19.599e9 ? 1 : 0; }

uint32_t GetBand56SubBandFromRFFreq(float rf) {
  return rf > 39.849e9f ? 6 : rf > 37.249e9f ? 5 : rf > 34.149e9f ? 4 : rf > 31.549e9f ? 3
       : rf > 29.249e9f ? 2 : rf > 26.999e9f ? 1 : 0;
}

uint32_t GetSubBandFromManualPreselector(int filter) {
  // Filters 0..6 give 1..7, and 7..11 start again at 1..5.
  return static_cast<uint32_t>(filter < 7 ? filter + 1 : filter - 6);
}

uint32_t GetBand0PSWFromSubBand(int subBand) {
  static constexpr uint32_t kCodes[] = {7, 6, 2, 3, 1, 0, 5};
  // Sub-band 7 lies beyond the table and gets its code, 4, from the fallback.
  return subBand >= 0 && subBand < 7 ? kCodes[subBand] : 4;
}

uint32_t GetBand12PSWFromSubBand(int subBand) {
  static constexpr uint32_t kCodes[] = {4, 3, 2, 1, 0, 11, 10, 7, 8, 5, 9, 6};
  return subBand >= 0 && subBand < 12 ? kCodes[subBand] : 11;
}

uint32_t GetLPFSWFromFreq(double rf, int band) {
  // Must come first, since band 6 has no frequency-dependent code.
  if (band == 6) return 0;
  if (rf < 195e6) return 27;
  if (rf < 275e6) return 26;
  if (rf < 430e6) return 25;
  if (rf < 610e6) return 24;
  if (rf < 880e6) return 7;
  if (rf < 1.18e9) return 6;
  if (band == 1) return 5;
  if (rf < 2.83e9) return 3;
  if (rf < 3.78e9) return 1;
  return 4;
}

uint32_t GetLODIVLPFSWFromFreq(double rf) { return rf < 1.8e9 ? 6 : rf < 2.8e9 ? 2 : rf < 3.8e9 ? 4 : 0; }

uint32_t GetB1Att(double rf, int band) {
  if (band != 1 && band != 2) return 0;
  if (rf > 5.6e9) return 7;
  if (rf > 5.2e9) return 6;
  if (rf > 4.5e9) return 5;
  if (rf > 3e9) return 4;
  return (band == 1 && rf > 1.2e9) ? 4 : 3;
}

uint32_t GetLOTrackFilterValue(double v) {
  // Each step down is 32; the low five bits stay at 3.
  return v < 8.4e9 ? 227 : v < 9.4e9 ? 195 : v < 10e9 ? 163 : v < 11.5e9 ? 131
       : v < 12.2e9 ? 99 : v < 13.7e9 ? 67 : v < 14.5e9 ? 35 : 3;
}

uint32_t LOSelectCode(double s) {
  // The limits sit just above round values, so exactly 8 GHz still gives 124.
  return s < 8.0001e9 ? 124 : s < 9.7501e9 ? 28 : s < 11.2501e9 ? 8 : s < 13.4001e9 ? 22 : 2;
}

uint32_t GetLOSELSW(double synthHz, int band) {
  if (band < 3) return 0;
  return LOSelectCode(synthHz) + (band > 4 ? 64 : 0);
}

}  // namespace zr
