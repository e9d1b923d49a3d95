#pragma once

// The ZR90 front end's switch and sub-band lookups, one rule each: the tuning
// step (ZR90Config::Configure) and the calibration sequences take their
// codes from here. Frequencies in Hz; where a rule compares in single
// precision, its argument is a float.

#include <cstdint>

namespace zr {

// Sub-band of band 0 chosen by the RF frequency: 0 without the preselector;
// with it 1..7 (no 3) for the filters up to 20.3, 29.6, 43.5, 64 and 93 MHz
// and above. The tuning step takes band 0's sub-band from the filter the
// caller chose instead (GetSubBandFromManualPreselector).
uint32_t GetBand0SubBandFromRFFreq(double rfHz, bool preselector);
// Bands 1 and 2: 0 below 620 MHz without the preselector; 1..6 up to
// 1.37 GHz; above it 7 in band 1, 8..11 in band 2.
uint32_t GetBand12SubBandFromRFFreq(float rfHz, int band, bool preselector);
uint32_t GetBand3SubBandFromRFFreq(double rfHz);   // 0..2
uint32_t GetBand4SubBandFromRFFreq(double rfHz);   // 0..1
uint32_t GetBand56SubBandFromRFFreq(float rfHz);   // 0..6
// The sub-band of the preselector filter a caller chose (0..11).
uint32_t GetSubBandFromManualPreselector(int filter);

// Preselector switch code (4 bits) of a sub-band: band 0, and bands 1 to 6.
uint32_t GetBand0PSWFromSubBand(int subBand);
uint32_t GetBand12PSWFromSubBand(int subBand);
// Low-pass switch code (5 bits) of the RF path; 0 in band 6.
uint32_t GetLPFSWFromFreq(double rfHz, int band);
// Low-pass code of band 2's LO divider path.
uint32_t GetLODIVLPFSWFromFreq(double rfHz);
// B1 attenuation code (3 bits) of bands 1 and 2; 0 in the others.
uint32_t GetB1Att(double rfHz, int band);

// LO tracking-filter setting for a VCO frequency.
uint32_t GetLOTrackFilterValue(double vcoHz);
// LO select code for a synthesizer frequency, as the tuning step and the
// gain calibration write it (the tuning step adds 128 in bands 5 and 6).
uint32_t LOSelectCode(double synthHz);
// The LO select switch of a band: 0 below band 3, the code above plus 64
// outside bands 0..4.
uint32_t GetLOSELSW(double synthHz, int band);

}  // namespace zr
