#pragma once

// ZR80 front end (device types 0..2). The first LO is a four-core VCO (256
// bands per core) locked through an offset loop: divider N of 3..6, a
// reference PLL and a 48-bit DDS. The RF path has switches, filters, an
// attenuator and multiplier stages. The generators below write whole command
// words into a caller buffer and return how many they wrote; the
// CommandList::Add... wrappers place them as one block.
//
// Threading: used only on the thread that builds command lists; the helper's
// tables are written while the device opens, before any engine exists.

#include <array>
#include <cstdint>

#include "zr/core/calibration/cal_data.h"

namespace zr {

class Corrections;

// Packed LO configuration: VCO core, VCO band, charge pump, reference divider.
struct ZR80LOTLConfig {
  uint8_t core = 0;         // 0..3
  uint8_t band = 0;         // 0..255
  uint8_t chargePump = 0;   // reference-PLL charge-pump setting
  uint8_t refDivider = 3;   // 3 or 4
};
static_assert(sizeof(ZR80LOTLConfig) == 4);

// Per-unit VCO band tables derived from calibration.
class ZR80ConfigLOHelper {
 public:
  // Tables for all 11 calibration temperatures from the band frequencies the
  // unit measured at temperature index 7.
  void LoadLOTablesFromCal(const ZR80CalData* image);

  // Core and nearest band of VCO frequency `mhz` in temperature table t (0..10).
  void GetCoreBandFromLOFreq(float mhz, int t, uint8_t& core, uint8_t& band) const;

  // LO configuration of synthesizer frequency `mhz` at LO index
  // 5 * step + sub-step; indices outside 0..2624 take the nearest end.
  ZR80LOTLConfig GetLOConfig(int loIndex, double mhz, const Corrections& corrections) const;

 private:
  static constexpr int kCores = 4;
  static constexpr int kBands = 256;
  std::array<std::array<std::array<float, kBands>, kCores>, kTempCount> bandMHz_{};
  std::array<std::array<float, kCores>, kTempCount> coreThreshold_{};
};

// LO word sequences; no state of its own.
class ZR80ConfigLO {
 public:
  static constexpr int kInitLOWords = 39;
  static constexpr int kSetFreqWords = 45;
  static constexpr int kCalLOStepWords = 24;

  int InitLO(uint32_t* out) const;
  // 45 words, or 0 for a frequency outside 3100..6200 MHz.
  int SetFreq(uint32_t* out, double mhz, ZR80LOTLConfig config) const;
  // Parks the VCO on core step/256, band step%256 for band calibration.
  int SetCalLOStep(uint32_t* out, int step) const;

  int DisablePLL(uint32_t* out) const;
  int SetLOShiftReg(uint32_t* out, int value) const;
  int TuneDDS(uint32_t* out, double mhz, bool hiRes) const;
  int SetCoreBand(uint32_t* out, int core, int band) const;
  int Set4355Divider(uint32_t* out, int n) const;
  int Set4002(uint32_t* out, int r, int ignored, int polarity, int chargePump) const;
  int Tris4002(uint32_t* out) const;
  int SetRN4002(uint32_t* out, int r) const;
  int Start4002(uint32_t* out, int polarity, int chargePump) const;
  int Set6945Div(uint32_t* out, int n) const;
};

// The VCO core/band register value.
uint32_t ZR80CoreBandValue(int core, int band);

// RF control words; keeps its inputs between calls and its outputs from the
// last Configure.
class ZR80ConfigRF {
 public:
  static constexpr int kMaxWords = 7;

  // Four RF control words (6 words, 7 with the slow-divider settle wait) for
  // LO and RF frequencies in Hz; sets band, IF path and LO multiplier.
  int Configure(uint32_t* out, double loHz, double rfHz, uint8_t gain);

  // Inputs, copied from the step's set-up record before each Configure.
  uint8_t usesHMC862 = 0;
  int32_t mode = 0;       // 1 while sweeping a step range
  int32_t reserved = 0;
  int32_t atten = 0;      // dB, used clamped to at most 30
  uint8_t preselector = 0;
  int32_t filter = -1;    // -1 automatic, 0..10 fixed preselector filter
  int32_t firstStep = 0;  // sweep step range, read in mode 1
  int32_t lastStep = 500;

  // Outputs of the last Configure.
  uint32_t band = 0xFFFFFFFFu;    // 0..3
  uint32_t ifPath = 0xFFFFFFFFu;  // 0..2
  double loMultiplier = 1.0;      // front-end LO / synthesizer output
};

}  // namespace zr
