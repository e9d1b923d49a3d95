// ZR90 initialisation, calibration, power-state and single-register
// sequences.

#include <cmath>

#include "zr/core/frontend/lorf_words.h"
#include "zr/core/frontend/zr90_frontend.h"
#include "zr/core/frontend/zr90_frontend_words.h"
#include "zr/core/frontend/zr90_lookups.h"

namespace zr {

namespace {

// In clocks, like the other Wait arguments: 16384.
constexpr uint16_t kLongWait = 0x4000;
constexpr uint16_t kSequenceGainSwitchClocks = 30000;
constexpr int kPowerOnWaits = 60;  // 60 x 30000 clocks for the upper-band supplies to rise

}  // namespace

int ZR90Config::Initialize1014(uint32_t* out) const {
  FrontEndWordWriter w(out);
  w.Reg(0x150, {0x16E4F8});
  w.Nop();
  return w.Count();
}

int ZR90Config::Disable1014(uint32_t* out) const {
  FrontEndWordWriter w(out);
  w.Reg(0x150, {0x6976E});
  w.Nop();
  return w.Count();
}

int ZR90Config::Enable1014(uint32_t* out, double tMHz, bool band6, int q, int p) const {
  // The word changes at 7300 and 8900 MHz, and each limit belongs to the range above it: 7300
  // gives 0x8AC8A and 8900 gives 0x8AC80.
  const uint32_t tWord = tMHz < 8900 ? (tMHz < 7300 ? 0x8AC94u : 0x8AC8Au) : 0x8AC80u;
  // q is split into two halves, the odd unit going to the second: the first is added at bit 10 and
  // the second subtracted at bit 3. For q = 5 that is 2048 - 24 on top of 0xB0202, giving 0xB09EA.
  const auto qWord = static_cast<uint32_t>(((q / 2) << 10) - (((q + 1) / 2) << 3) + 0xB0202);
  FrontEndWordWriter w(out);
  if (band6) {
    // Phase correction in two halves of opposite sign, wrapped into -15..15.
    const int p1 = p - (p < 16 ? 0 : 12);
    const int p2 = p1 + (p1 < -15 ? 12 : 0);
    // The magnitude is shared between u, which falls from 8, and v, which rises from 8. With m at
    // most 15 both stay within 0..15, so u or v times 32 never overlaps the other times 2. The
    // sign of p2 decides which one takes the upper place. For p = 5, u = 5 and v = 10 give 160 +
    // 20 + 0x100000 = 0x1000B4.
    const int m = std::abs(p2);
    const int u = 8 - (m + 1) / 2;
    const int v = m / 2 + 8;
    const auto phaseWord = static_cast<uint32_t>((p2 < 0 ? v : u) * 32 +
                                                 ((p2 < 0 ? u : v) + (p > 15 ? 0x80100 : 0x80000)) * 2);
    const uint32_t wrapWord = p1 < -15 ? 0x120200u : 0x120000u;
    w.Reg(0x150, {0x6622E, tWord, qWord, phaseWord, wrapWord});
  } else {
    w.Reg(0x150, {0x6702E, tWord, qWord});
  }
  w.Nop();
  return w.Count();
}

int ZR90Config::LODivMute(uint32_t* out) const {
  FrontEndWordWriter w(out);
  w.Reg(0x140, {0x442});
  return w.Count();
}

int ZR90Config::Set6945Div(uint32_t* out, int n, bool alt) const {
  // The offset depends on the target register as well as on n: n = 2 on 0x140 with base 0x1000
  // gives 0x1000 + 2 + 8 = 0x100A, while alt adds 24 for any n.
  const uint32_t offset = alt ? 24u : (n == 1 ? 16u : 8u);
  FrontEndWordWriter w(out);
  w.Reg(alt ? 0x110 : 0x140, {0x440, DividerBase() + static_cast<uint32_t>(n) + offset});
  w.Nop();
  return w.Count();
}

int ZR90Config::TuneDDS(uint32_t* out, double mhz) const {
  FrontEndWordWriter w(out);
  WriteDDSTuningWords(w, mhz, true);
  w.Nop();
  return w.Count();
}

// Computes no loop values itself: it writes what trackingValue_, vcoControl_ and loSetup_ hold, so
// these must already describe the wanted VCO frequency. In each word the register number stands
// above an 8-bit value; for example, charge-pump code 9 with mixerSide 0 gives 0x1E98.
int ZR90Config::ConfigureVCOforTL(uint32_t* out, int outDiv, bool hi) const {
  const auto code = static_cast<uint32_t>(outDiv);
  FrontEndWordWriter w(out);
  w.Reg(0x120, {0x7000 | trackingValue_, 0x3800 + (vcoControl_.core << 4) + vcoControl_.bias,
                0x3700 + vcoControl_.band, hi ? 0x251Eu : 0x251Du, 0x2470 + (code << 4),
                0x1E00 + (vcoControl_.chargePump << 4) + (loSetup_.mixerSide ? 0u : 8u),
                0x1000 + loSetup_.feedbackDivider});
  w.Nop();
  w.Nop();
  return w.Count();
}

int ZR90Config::SetGateBias(uint32_t* out, float a, float b) {
  FrontEndWordWriter w(out);
  // b is scaled to a DAC level by 2.43 / 220, so b = 220 means level 2.43 and the word 0x1B7C6A,
  // the same one InitLO writes to this channel.
  w.Reg(0x160, {GateBiasWord(a), DACWord(b * 0.001 * 2430 / 220, 1769472)});
  w.Nop();
  return w.Count();
}

int ZR90Config::SetVVAttenuator(uint32_t* out, float dB) {
  // Two control voltages shape the VVA's attenuation curve (V): the second
  // one works up to 11 dB, the first one beyond.
  const double a = dB;
  // The pieces meet without a jump, which has to hold if a coefficient changes: v2 is -0.8 at 3 dB
  // and reaches 0 at 11 dB, where it then stays; v1 leaves -2 at 11 dB and is -0.8 at 15 dB. For
  // example, 7 dB gives v2 = -0.4 and 20 dB gives v1 = -0.6.
  double v1 = -2.0, v2 = 0.0;
  if (a <= 11) {
    v2 = a <= 3 ? -0.075 * a * a + 0.625 * a - 2.0 : 0.1 * (a - 3) - 0.8;
  } else {
    const double d = a - 11;
    v1 = a < 15 ? -0.06 * d * d + 0.54 * d - 2.0 : 0.04 * (a - 15) - 0.8;
  }
  FrontEndWordWriter w(out);
  w.Reg(0x160, {DACWord((v1 + 2) * 2.5, 1638400), DACWord((v2 + 2) * 2.5, 1703936)});
  w.Nop();
  return w.Count();
}

int ZR90Config::SetLOFTDAC(uint32_t* out, int i, int q) {
  FrontEndWordWriter w(out);
  // Signed values become offset binary: -32768 gives 0, 0 gives 0x8000 and 32767 gives 0xFFFF. The
  // mask keeps the channel bits intact but wraps instead of saturating, so 32768 would come out as
  // 0.
  w.Reg(0x180, {0x180000u | ((static_cast<uint32_t>(i) + 32768) & 0xFFFF),
                0x190000u | ((static_cast<uint32_t>(q) + 32768) & 0xFFFF)});
  w.Nop();
  return w.Count();
}

int ZR90Config::InitLO(uint32_t* out, bool calMode) {
  calMode_ = calMode;
  FrontEndWordWriter head(out);
  head.Reg(0x100, {0x240C03FF});
  head.Nop();
  head.Nop();
  // Each sub-generator starts at out + n and returns its own count, so n has to be brought up to
  // date before the next writer is opened.
  int n = head.Count();
  n += Initialize1014(out + n);
  FrontEndWordWriter w(out + n);
  w.Reg(0x160, {0x181999, 0x1B7C6A});
  w.Nop();
  w.Wait(kLongWait);
  w.Reg(0x160, {0x19CCCC, 0x1AFFFF});
  w.Nop();
  w.Wait(kLongWait);
  w.Reg(0x02C, {4});
  w.Reg(0x120, {0x81});
  w.Wait(kLongWait);
  // Every pair takes three words, a register header, the address and value packed as 0xAAVV, and a
  // wait, so this loop makes 168 of the 190 words. The last pair is 0x1064 for tracking and 0x1028
  // for calibration.
  for (int i = 0; i < ZR90TranslationLoop::kADFInitPairs; ++i) {
    w.Reg(0x120, {(ZR90TranslationLoop::GetADFInitAddr(i, calMode) << 8) +
                  ZR90TranslationLoop::GetADFInitData(i, calMode)});
    w.Wait(0x400);
  }
  return n + w.Count();
}

int ZR90Config::SetCalLOStep(uint32_t* out, int step) {
  const auto n = static_cast<uint32_t>(step);
  FrontEndWordWriter w(out);
  w.Nop();
  // Splits step + 512 into sixteenths: bit 3 goes to the first word, the low three bits to bits
  // 5..7 of the second, and the quotient to the third. Step 100 gives 612 = 38 * 16 + 4, hence
  // 0x1700, 0x1680 and 0x1026. Steps up to 3583 keep the quotient within its byte.
  w.Reg(0x120, {(n & 8) ? 0x1701u : 0x1700u, 0x1600u | (n & 7) << 5, ((n + 512) >> 4) + 0x1000});
  w.Wait(kLongWait);
  w.Reg(0x160, {0x180000, 0x1B7C6A});
  w.Nop();
  w.Reg(0x160, {0x19CCCC, 0x1AFFFF});
  w.Nop();
  w.Wait(kLongWait);
  w.Reg(0x02C, {4});
  w.Nop();
  return w.Count();
}

int ZR90Config::SetGainCalLOStep(uint32_t* out, int step) {
  // Steps are 39.0625 MHz apart starting at 6015.625 MHz. The VCO is brought into its 8..16 GHz
  // range by doubling low frequencies and halving high ones: step 0 runs it at 12031.25 MHz, and
  // step 400 (21640.625 MHz) at 10820.3125 MHz.
  const double f = (step + 154.0) * 39.0625e6;  // in double: any int step is defined
  const bool hi = f > 16.001e9;
  const double f2 = hi ? f / 2 : f;
  const double vco = f2 < 7.999e9 ? 2 * f2 : f2;
  trackingValue_ = GetLOTrackFilterValue(vco);
  int n = ConfigureLO(out, vco, 1, 0);
  FrontEndWordWriter w(out + n);
  w.Wait(kLongWait);
  // The first word uses the same limits as GetBand3SubBandFromRFFreq, with one more case above 16
  // GHz. The select code follows the halved frequency there and f itself below, even where the VCO
  // runs at twice f.
  w.Reg(0x170, {hi ? 0xC000u : f > 12.299e9 ? 0x8000u : f > 8.1999e9 ? 0x4000u : 0u,
                (loSetup_.aboveReference ? 0x500000u : 0x508000u) | (hi ? 0x800000u : 0u) |
                    zr::LOSelectCode(hi ? vco : f) | loSetup_.highBand});
  w.Nop();
  w.Reg(0x02C, {loSetup_.aboveReference ? 12u : 4u});
  w.Nop();
  return n + w.Count();
}

// Makes three transfers, numbered 0, 1 and 2 through register 0x008. The first two differ in the
// word sent to 0x130; the third repeats the second's word after 0x336C has replaced 0x332C. The
// long wait before each transfer lets the new selection settle.
int ZR90Config::XferCalIntoAuxData(uint32_t* out) {
  FrontEndWordWriter w(out);
  w.Reg(0x120, {0x332C});
  w.Wait(kLongWait);
  w.Reg(0x130, {0xEF00});
  w.Wait(kLongWait);
  w.Reg(0x008, {0});
  w.Nop();
  w.Reg(0x130, {0xEE00});
  w.Wait(kLongWait);
  w.Reg(0x008, {1});
  w.Wait(kLongWait);
  w.Reg(0x120, {0x336C});
  w.Wait(kLongWait);
  w.Reg(0x130, {0xEE00});
  w.Wait(kLongWait);
  w.Reg(0x008, {2});
  w.Nop();
  return w.Count();
}

// The power flags change when the words are built, not when they run, so the words must really be
// placed or the flags no longer match the hardware.
int ZR90Config::PowerOnAllBands(uint32_t* out) {
  band3SupplyPending_ = false;
  bands3to6Powered_ = true;
  band4Powered_ = true;
  FrontEndWordWriter w(out);
  w.Reg(0x170, {0x03000007, 0x60F00000});
  for (int i = 0; i < kPowerOnWaits; ++i) w.Wait(kSequenceGainSwitchClocks);
  return w.Count();
}

int ZR90Config::ConfigureStandby(uint32_t* out) {
  bands3to6Powered_ = false;
  band4Powered_ = false;
  // Matches the 0x180000 word below, which is the gate-bias channel at level 0, or -2 V.
  lastGateBias_ = -2.0f;
  FrontEndWordWriter w(out);
  w.Reg(0x170, {0, 0x80000});
  w.Nop();
  int n = w.Count();
  n += Disable1014(out + n);
  FrontEndWordWriter rest(out + n);
  rest.Reg(0x160, {0x180000, 0x1B87B9});
  rest.Nop();
  rest.Reg(0x02C, {4});
  rest.Nop();
  return n + rest.Count();
}

// Builds on the standby sequence, so the power flags and the remembered gate bias are reset here
// too, and its 14 words come before the 18 added below.
int ZR90Config::Shutdown(uint32_t* out) {
  const int n = ConfigureStandby(out);
  FrontEndWordWriter w(out + n);
  w.Reg(0x034, {0});
  w.Nop();
  w.Reg(0x110, {0x4C0});
  w.Nop();
  w.Reg(0x140, {0x4C0});
  w.Nop();
  w.Reg(0x120, {0x81});
  w.Nop();
  w.Reg(0x034, {0x01000008});
  w.Wait(0x1000);
  w.Reg(0x02E, {0x80000010});
  w.Nop();
  return n + w.Count();
}

}  // namespace zr
