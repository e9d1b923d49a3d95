#pragma once

// ADF_Tuner: chooses the local oscillator's synthesizer setting for a wanted
// frequency. The synthesizer is fractional-N with a 10 MHz comparison
// frequency and a VCO at 2.2 GHz or above, followed by an output divider of
// 2^d: LO = 10 MHz / 2^d x (INT + FRAC / MOD). A setting is good when the LO
// lands within 10 kHz of where it should; the moduli are tried in a fixed
// order that puts the cleanest (fewest fractional spurs) first, and the first
// one within tolerance is taken.
//
// KQ30 models convert bands 2 and above first with one of four fixed first
// LOs; the synthesizer then tunes the resulting first IF.

#include <array>
#include <cstdint>

namespace kq {

// One synthesizer setting and what it tunes.
struct ADF_Vals {
  std::int32_t INT = 0;         // integer part of VCO / 10 MHz
  std::int32_t FRAC = 0;        // fraction numerator
  std::int32_t MOD = 2;         // fraction denominator, 2 .. 1001
  std::int32_t dividerExp = 0;  // doublings d: VCO = 2^d x LO
  double loFreq = 0.0;          // Hz
  double tunedFreq = 0.0;       // the frequency this LO converts exactly to the IF, Hz
  double ifFreq = 0.0;          // Hz
  double error = 0.0;           // target - tunedFreq, Hz
  std::int32_t firstLOPath = 0; // KQ30 first-LO path 0..3
};

// The KQ30 first-LO frequencies of paths 0..3, Hz.
inline constexpr std::array<double, 4> LookupFirstLO = {7.80e9, 7.84e9, 8.76e9, 8.80e9};

// qsort comparator of the moduli table: ascending m x gcd(m, 6).
int compareModulus(const void* a, const void* b);

class ADF_Tuner {
 public:
  static constexpr int kModuli = 1000;  // 2 .. 1001

  ADF_Tuner();

  // Fills vals for freq with the given IF and injection side, skipping the
  // modulus excludeMod (-1: none); returns vals->error. band >= 2 goes
  // through the KQ30 first LO of vals->firstLOPath (KQ30 models only).
  double CalcTuneFreq(double freq, double ifFreq, bool highSide, int excludeMod, ADF_Vals* vals,
                      int band);
  // The primary setting, and the secondary (image-rejection) one, which
  // avoids the primary's modulus.
  double CalcPriTuneFreq(double freq, double ifFreq, bool highSide, int band);
  double CalcSecTuneFreq(double freq, double ifFreq, bool highSide, int band);

  // Bands whose KQ30 conversion inverts the spectrum.
  static bool IsFlipped(int band) { return band == 2 || band == 3; }

  void SetKQ30(bool kq30) { kq30_ = kq30; }
  bool IsKQ30() const { return kq30_; }

  const ADF_Vals& Primary() const { return primary_; }
  const ADF_Vals& Secondary() const { return secondary_; }
  const std::array<std::int32_t, kModuli>& Moduli() const { return moduli_; }

 private:
  std::array<std::int32_t, kModuli> moduli_{};
  ADF_Vals primary_;
  ADF_Vals secondary_;
  bool kq30_ = false;
};

}  // namespace kq
