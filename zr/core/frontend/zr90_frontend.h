#pragma once

// ZR90 front end (device types 3 and 4): seven bands (0 baseband; 1 and 2 the
// low bands, band 1 behind a second LO divider; 3 and 4 with the synthesizer
// at the LO and at half of it; 5 and 6 at a quarter, through a 1014 stage
// whose I/Q imbalance is corrected), a switched preselector, a VVA, a gate
// biased amplifier, LO feed-through DACs and an IF output path. ZR90Config
// keeps the unit's front-end state and writes command words into a caller
// buffer, returning the count; the CommandList::Add... wrappers place them.
//
// Threading: used only on the thread that builds command lists. All state,
// the last 1014 gain selection included, belongs to this one unit.

#include <array>
#include <cstdint>

#include "zr/core/calibration/cal_data.h"
#include "zr/core/frontend/lorf_setup.h"
#include "zr/core/frontend/zr90_translation_loop.h"

namespace zr {

class Corrections;

class ZR90Config {
 public:
  static constexpr int kMaxConfigureWords = 64;
  static constexpr int kInitLOWords = 190;
  static constexpr int kPowerOnWords = 63;
  static constexpr int kStandbyWords = 14;
  static constexpr int kShutdownWords = 32;

  ZR90Config();

  void SetCorrections(Corrections* corrections) { corrections_ = corrections; }
  void SetCoreBandBias(const ZR90PretestData& pretest) { loop_.SetCoreBandBias(pretest); }
  // Takes temperature, VVA table and gate bias from the corrections (the
  // last two unless overridden).
  void UpdateTemp();
  void OverrideVVA(const float* table);  // 461 dB values; lasts for the object
  void OverrideLOGateBias(float volts);   // lasts for the object

  // One tuning step (at most kMaxConfigureWords). The record is a copy: the
  // band and sub-band chosen are read back through Band() and SubBand().
  int Configure(uint32_t* out, LORFSetup setup);
  // The IF output (band 6) at setup.rfHz; writes band and sub-band to setup.
  int ConfiguremmIFOut(uint32_t* out, LORFSetup& setup);

  int InitLO(uint32_t* out, bool calMode);       // 190 words
  int SetCalLOStep(uint32_t* out, int step);     // 18
  int SetGainCalLOStep(uint32_t* out, int step); // 29
  int XferCalIntoAuxData(uint32_t* out);         // 24
  int SetGateBias(uint32_t* out, float a, float b);  // 4
  int SetVVAttenuator(uint32_t* out, float dB);      // 4
  int SetLOFTDAC(uint32_t* out, int i, int q);       // 4
  // Synthesizer words for VCO frequency vcoHz, output divider code outDiv and
  // second-LO divider loDiv (0 = none): 23 words with a divider, else 21.
  int ConfigureLO(uint32_t* out, double vcoHz, int outDiv, int loDiv);
  // RF switch words: 4, or 7 when bands 5/6 change their 1014 gain selection.
  int ConfigureRF(uint32_t* out, double rfHz, double synthHz, int band, int subBand, int atten,
                  int gain, int bandsUsed, bool belowRef);
  int PowerOnAllBands(uint32_t* out);   // 63
  int ConfigureStandby(uint32_t* out);  // 14
  int Shutdown(uint32_t* out);          // 32

  int Initialize1014(uint32_t* out) const;
  int Disable1014(uint32_t* out) const;
  // Imbalance-correction words of the 1014 stage, synthesizer at tMHz.
  int Enable1014(uint32_t* out, double tMHz, bool band6, int q, int p) const;
  int LODivMute(uint32_t* out) const;
  int Set6945Div(uint32_t* out, int n, bool alt) const;
  int TuneDDS(uint32_t* out, double mhz) const;
  int ConfigureVCOforTL(uint32_t* out, int outDiv, bool hi) const;

  uint32_t Band() const { return band_; }
  uint32_t SubBand() const { return subBand_; }
  bool Band3SupplyPending() const { return band3SupplyPending_; }

  // Switches set by the device and the admin interface.
  bool band6Testing = false;  // forces sub-band 4 in bands 5 and 6
  bool usesLTC6947 = false;   // divider word base 0x1600 instead of 0x1000

 private:
  uint32_t DividerBase() const { return usesLTC6947 ? 0x1600u : 0x1000u; }
  // VVA table index of an LO frequency (Hz at the synthesizer input side).
  static int VVAIndex(double loHz);

  uint32_t band_ = 0;
  uint32_t subBand_ = 0;
  bool band3SupplyPending_ = false;
  ZR90TranslationLoop loop_;
  ZR90LOSetup loSetup_;
  ZR90VCOControl vcoControl_;
  uint32_t trackingValue_ = 0;
  bool band4Powered_ = false;
  float lastGateBias_ = -2.0f;
  bool bands3to6Powered_ = false;
  bool calMode_ = false;
  float temperature_ = 33.0f;
  std::array<float, kZR90VVAEntries> vva_;
  bool vvaOverride_ = false;
  float gateBias_ = -2.0f;
  bool gateBiasOverride_ = false;
  // 1014 gain selection of the last band 5/6 step; a change needs settle waits.
  int lastGainSelection_ = -1;
  Corrections* corrections_ = nullptr;
};

// Bit mask of the bands (bit b = band b) a sweep over LO steps first..last uses.
uint32_t GetBandsUsed(int firstStep, int lastStep);

}  // namespace zr
