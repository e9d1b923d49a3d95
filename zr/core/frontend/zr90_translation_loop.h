#pragma once

// The ZR90 first-LO translation loop. An ADF4372 synthesizer (VCO 8..16 GHz)
// is divided down and set against a 1000 MHz reference; a DDS supplies the
// remaining offset. For a requested VCO frequency this class works out the loop
// divider, the feedback divider N, the DDS offset and the VCO core, band, bias
// and charge pump. ZR90Config (zr90_frontend.h) turns them into command words.

#include <array>
#include <cstdint>

#include "zr/core/calibration/cal_data.h"

namespace zr {

struct ZR90LOSetup {
  uint8_t highBand = 0;        // VCO above 12 GHz: quartered instead of halved
  uint32_t loopDivider = 0;    // 3..6
  uint8_t aboveReference = 0;  // the mixed frequency lies above 1000 MHz
  uint8_t mixerSide = 0;       // the mixer takes the difference, not the sum
  double ddsOffsetMHz = 0.0;   // |1000 - mixed frequency|
  uint32_t feedbackDivider = 0;
};

struct ZR90VCOControl {
  uint32_t reserved[4] = {};
  uint32_t core = 0;
  uint32_t band = 0;        // 0..255
  uint32_t bias = 0;
  uint32_t chargePump = 0;  // ADF4372 charge-pump code 3..15
};

class ZR90TranslationLoop {
 public:
  static constexpr int kADFInitPairs = 56;

  ZR90TranslationLoop();

  // Takes the unit's measured core, band and bias of each VCO entry.
  void SetCoreBandBias(const ZR90PretestData& pretest);

  // Register number and value of ADF4372 initialisation pair i (0..55) of the
  // calibration table (cal) or of the tracking-loop table.
  static uint32_t GetADFInitAddr(int i, bool cal);
  static uint32_t GetADFInitData(int i, bool cal);

  // Feedback divider N for a VCO frequency (MHz, 8000..16000).
  static uint32_t GetNdiv(double mhz);

  // Loop values for a VCO frequency (MHz, 8000..16000).
  static void GetLOSetupValues(double mhz, ZR90LOSetup* setup);

  // VCO settings for a VCO frequency (MHz), the unit's temperature (degC) and
  // the charge-pump scale (the loop divider, doubled in the high band).
  void GetVCOSetupValues(double mhz, float temperature, int cpScale, ZR90VCOControl* control) const;

  static uint32_t CalculateChargePump(int core, int band, int cpScale);

 private:
  struct VCOEntry {
    uint32_t core;
    uint32_t band;
    uint32_t bias;
  };
  std::array<VCOEntry, kZR90VCOEntries> vco_;
};

}  // namespace zr
