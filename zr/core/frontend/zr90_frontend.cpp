/*
 * Builds the complete ZR90 word sequence for one tuning step. Configure picks the band from the
 * LO, works back to a synthesizer and VCO frequency, and then writes the LO, RF path, 1014, gate
 * bias, attenuator and DAC words in turn. ConfigureLO fills loSetup_, which ConfigureRF and the
 * closing register write read, so it must run first. The power flags, last gain selection and last
 * gate bias carry over between calls and decide which settle waits are added, so steps must be
 * generated in the order they will run.
 */
#include "zr/core/frontend/zr90_frontend.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "zr/core/calibration/corrections.h"
#include "zr/core/frontend/lorf_words.h"
#include "zr/core/frontend/zr90_frontend_words.h"
#include "zr/core/frontend/zr90_lookups.h"

namespace zr {

namespace {

constexpr uint16_t kSettleClocks = 2500;
constexpr uint16_t kFrontendGainSwitchClocks = 30000;
constexpr uint32_t kBands3to6 = 0x78;
constexpr uint32_t kBand4Bit = 0x10;
constexpr float kGateOffVolts = -2.0f;

}  // namespace

uint32_t DACWord(double level, uint32_t channelBase) {
  const float word = static_cast<float>(level) * 13107.0f + static_cast<float>(channelBase);
  // A level of 1.0 adds 13107 counts to the channel base. NaN and infinity give the bare base, and
  // this test must precede the clamp because converting NaN to an integer is undefined.
  if (!std::isfinite(word)) return channelBase;
  // The level has 16 bits beside the channel address: one beyond them would
  // reach into the next channel.
  const float top = static_cast<float>(channelBase + kDACFieldMax);
  return static_cast<uint32_t>(std::clamp(word, static_cast<float>(channelBase), top));
}

// Bit n stands for band n, and both steps are inclusive. Neighbouring ranges overlap, so a sweep
// near a band edge marks both bands: steps 45..49 give 0x06.
uint32_t GetBandsUsed(int first, int last) {
  uint32_t bands = 0;
  if (first < 5) bands |= 0x01;
  if (last > 2 && first < 50) bands |= 0x02;
  if (last > 44 && first < 162) bands |= 0x04;
  if (last >= 157 && first < 415) bands |= 0x08;
  if (last > 404 && first < 620) bands |= 0x10;
  if (last > 609 && first < 1055) bands |= 0x20;
  if (last >= 1046) bands |= 0x40;
  return bands;
}

// Every attenuator entry holds 25 until UpdateTemp or OverrideVVA replaces the table.
ZR90Config::ZR90Config() { vva_.fill(25.0f); }

void ZR90Config::UpdateTemp() {
  if (corrections_ == nullptr) return;
  temperature_ = corrections_->CurrentTemp();
  // Overridden values survive temperature updates, because nothing in these methods clears the
  // override flags.
  if (!vvaOverride_) corrections_->GetAttenVVA(vva_.data());
  if (!gateBiasOverride_) gateBias_ = corrections_->GetAmpGateBias();
}

// The table must hold kZR90VVAEntries values; a null pointer leaves the current table and flag
// alone.
void ZR90Config::OverrideVVA(const float* table) {
  if (table == nullptr) return;
  std::copy(table, table + kZR90VVAEntries, vva_.begin());
  vvaOverride_ = true;
}

void ZR90Config::OverrideLOGateBias(float volts) {
  gateBias_ = volts;
  gateBiasOverride_ = true;
}

int ZR90Config::VVAIndex(double loHz) {
  // Entries are 39.0625 MHz apart from 6.015625 GHz, and the 19 MHz shift rounds to roughly the
  // nearest one: 6.25 GHz gives 6.49, so entry 6. The negated test below sends NaN to entry 0
  // along with negative results.
  const double k = std::floor((static_cast<float>(loHz) - 6.015625e9 + 1.9e7) / 3.90625e7);
  if (!(k >= 0.0)) return 0;
  return static_cast<int>(std::min(k, static_cast<double>(kZR90VVAEntries - 1)));
}

int ZR90Config::ConfigureLO(uint32_t* out, double vcoHz, int outDiv, int loDiv) {
  const double vcoMHz = vcoHz / 1e6;
  // The loop set-up has to come before the VCO values, which need its divider shifted left by
  // highBand.
  ZR90TranslationLoop::GetLOSetupValues(vcoMHz, &loSetup_);
  loop_.GetVCOSetupValues(vcoMHz, temperature_, static_cast<int>(loSetup_.loopDivider << loSetup_.highBand),
                          &vcoControl_);
  int n = ConfigureVCOforTL(out, outDiv, outDiv == 1 && vcoHz > 5.999e9);
  // The flag separates two dividers: false addresses the second-LO divider, which is muted when
  // loDiv is 0, and true the loop divider.
  n += loDiv != 0 ? Set6945Div(out + n, loDiv, false) : LODivMute(out + n);
  n += Set6945Div(out + n, static_cast<int>(loSetup_.loopDivider), true);
  n += TuneDDS(out + n, loSetup_.ddsOffsetMHz);
  return n;
}

int ZR90Config::ConfigureRF(uint32_t* out, double rf, double synthHz, int band, int subBand, int atten,
                            int gain, int bandsUsed, bool belowRef) {
  const bool upper = band > 4;
  const auto sub = static_cast<uint32_t>(subBand);
  uint32_t x, y, z = 0;
  if (upper) {
    static constexpr uint32_t kX[] = {0, 2, 1, 3, 3, 3, 3};
    static constexpr uint32_t kY[] = {0, 0, 0, 0, 2, 3, 1};
    // Sub-bands past the seven table entries fall back to their low two bits, which keeps the
    // lookup inside the arrays.
    x = sub < 7 ? kX[sub] : sub & 3;
    y = sub < 7 ? kY[sub] : sub & 3;
    z = sub > 2;
  } else {
    static constexpr uint32_t kBand0X[] = {0, 1, 2, 3, 0, 1, 2};
    y = band == 4 ? 3 : sub & 3;
    x = (band == 0 && sub < 7) ? kBand0X[sub] : sub & 3;
  }

  uint32_t loDivCode = 7, loSelect = 0, bit17 = 0;
  if (band == 2) {
    loDivCode = GetLODIVLPFSWFromFreq(rf);
    bit17 = 0x20000;
  } else if (band >= 3) {
    loSelect = zr::LOSelectCode(synthHz) + (upper ? 128 : 0);
    if (band == 6) bit17 = 0x20000;
  }
  const uint32_t bit14 = (band == 2 || band == 3 || band == 6) ? 0x4000 : 0;

  // Bands 3 to 6 sit behind a supply that starts switched off; the plan
  // powers it once the list is built (Band3SupplyPending). Band 4's own
  // amplifier needs a settle wait the first time it is used.
  const auto used = static_cast<uint32_t>(bandsUsed);
  const bool highBands = (used & kBands3to6) != 0;
  // Both tests compare with the flags left by the previous step, so they must stay above the two
  // assignments. A step whose mask lacks band 4 clears its flag, and the next step that uses band
  // 4 waits again.
  if (highBands && !bands3to6Powered_) band3SupplyPending_ = true;
  const bool settle = !band4Powered_ && (used & kBand4Bit);
  bands3to6Powered_ = highBands;
  band4Powered_ = (used & kBand4Bit) != 0;

  static constexpr uint32_t kBandField[] = {0xC0, 0x80, 0x80, 0x40, 0x40, 0, 0x2000};
  static constexpr uint32_t kPathField[] = {0xC00000, 0x800000, 0x800000, 0, 0x400000, 0x800000, 0x800000};
  const int b = std::clamp(band, 0, 6);
  const uint32_t preselectorSwitch =
      band == 0 ? GetBand0PSWFromSubBand(subBand) : GetBand12PSWFromSubBand(subBand);
  const uint32_t gainPath = upper ? (sub > 2 ? 0x20000000u : 0x40000000u)
                                  : (band == 1 || band == 2) ? 0x60000000u : 0u;
  const uint32_t word1 = (z ? 0x40000u : 0u) | (sub >= 3 ? 0x80000u : 0u) | ((y & 1) << 15) |
                         ((y >> 1 & 1) << 14) | preselectorSwitch << 8 | kBandField[b] |
                         static_cast<uint32_t>(gain) | gainPath | static_cast<uint32_t>(atten) << 24 |
                         kPathField[b] | x << 20;
  const uint32_t word2 = (band == 1 ? 0x340000u : 0x300000u) | (band == 0 ? 0x10000u : 0u) | bit17 |
                         ((used >> 4) & 1) << 23 | (highBands ? 0x400000u : 0x80000u) |
                         GetB1Att(rf, band) << 29 | GetLPFSWFromFreq(rf, band) << 24 |
                         ((band == 4 && subBand >= 1) ? 0u : 0x800u) | (belowRef ? 0x8000u : 0u) | bit14 |
                         loDivCode << 8 | loSelect | loSetup_.highBand;

  FrontEndWordWriter w(out);
  w.Reg(0x170, {word1, word2});
  if (settle) {
    w.Wait(kSettleClocks);
  } else {
    w.Nop();
  }
  // Applies to bands 5 and 6 when the selection differs from the last one made there. The 90000
  // clocks are split into three words because one wait holds at most 65535.
  if (upper && static_cast<int>(z) != lastGainSelection_) {
    lastGainSelection_ = static_cast<int>(z);
    for (int i = 0; i < 3; ++i) w.Wait(kFrontendGainSwitchClocks);
  }
  return w.Count();
}

// The set-up record is a copy, so changes to loHz and loIndex here stay local; band and sub-band
// are left in band_ and subBand_.
int ZR90Config::Configure(uint32_t* out, LORFSetup setup) {
  const double rf = setup.rfHz;
  const auto rfFloat = static_cast<float>(rf);
  double lo = setup.loHz;
  double synth;       // synthesizer target s (Hz)
  int loDiv = 0;      // second-LO divider, 0 = none
  bool fixedVCO = false;
  int p = 0, q = 0;   // 1014 imbalance corrections

  if (lo > 24e9) {
    band_ = lo > 41e9 ? 6 : 5;
    // Both bands run the synthesizer at a quarter of the LO, band 6 after taking off 3 GHz: an LO
    // of 45 GHz gives 10.5 GHz.
    synth = (band_ == 6 ? lo - 3e9 : lo) * 0.25;
    subBand_ = band6Testing ? 4 : GetBand56SubBandFromRFFreq(rfFloat);
    if (corrections_ != nullptr) {
      if (band_ == 6) {
        corrections_->GetBand6ImbalanceCorrection(lo, p, q);
      } else {
        corrections_->GetBand5ImbalanceCorrection(lo, q);
      }
    }
  } else if (lo > 16e9) {
    band_ = 4;
    synth = lo / 2;
    subBand_ = GetBand4SubBandFromRFFreq(rf);
  } else if (lo > 6.2e9) {
    band_ = 3;
    synth = lo;
    subBand_ = GetBand3SubBandFromRFFreq(rf);
  } else if (lo <= 140e6) {
    band_ = 0;
    loDiv = 4;
    synth = 4e9;
    if (setup.preselector) {
      subBand_ = GetSubBandFromManualPreselector(setup.filter);
    } else {
      subBand_ = 0;
      fixedVCO = true;
      setup.loIndex = 0;
    }
  } else {
    band_ = rf < 1.8e9 ? 1 : 2;
    if (band_ == 1) {
      lo *= 2.0;  // band 1 mixes with twice the LO through the second divider
      setup.loHz = lo;
      // The divider rises as the doubled LO falls. An LO of 1 GHz becomes 2 GHz, gets divider 2
      // and so a 4 GHz synthesizer target.
      loDiv = lo > 3e9 ? 1 : lo > 1.5e9 ? 2 : lo > 750e6 ? 4 : 6;
      synth = lo * loDiv;
    } else {
      synth = lo;
    }
    subBand_ = GetBand12SubBandFromRFFreq(rfFloat, static_cast<int>(band_), setup.preselector);
    if (band_ == 1 && setup.preselector && subBand_ <= 4) {
      subBand_ = GetSubBandFromManualPreselector(setup.filter);
    }
  }
  const int band = static_cast<int>(band_);

  double vco = 8e9;
  int outDiv = 1;
  if (!fixedVCO) {
    // Below 8 GHz the VCO runs at a power-of-two multiple of the target, with outDiv as the
    // exponent: 3 GHz gives a 12 GHz VCO and outDiv 2. From 8 GHz up the VCO runs at the target
    // itself, still with outDiv 1.
    if (synth < 2e9) {
      vco = 8 * synth, outDiv = 3;
    } else if (synth < 4e9) {
      vco = 4 * synth, outDiv = 2;
    } else if (synth < 8e9) {
      vco = 2 * synth, outDiv = 1;
    } else {
      vco = synth, outDiv = 1;
    }
  }
  trackingValue_ = GetLOTrackFilterValue(vco);
  int n = ConfigureLO(out, vco, outDiv, loDiv);

  const bool sweeping = setup.mode == 1;
  const uint32_t bandsUsed = sweeping ? GetBandsUsed(setup.firstStep, setup.lastStep) : 1u << band;
  n += ConfigureRF(out + n, rf, synth, band, static_cast<int>(subBand_), setup.atten, setup.gain,
                   static_cast<int>(bandsUsed), !loSetup_.aboveReference);

  // The 1014 is also enabled, at a fixed 7000 MHz, during band 4 steps of a sweep whose range
  // reaches band 5.
  if (band < 5 && !(band == 4 && (bandsUsed & 0x20) && sweeping)) {
    n += Disable1014(out + n);
  } else {
    n += Enable1014(out + n, band >= 5 ? synth / 1e6 : 7000.0, band == 6, q, p);
  }

  const float gateBias = (band == 3 || band == 4) ? gateBias_ : kGateOffVolts;
  const int vvaIndex = VVAIndex(lo * (band > 4 ? 0.25 : 1.0));
  std::pair<int32_t, int32_t> loft{0, 0};
  // This table starts at attenuator entry 5, so entry 100 reads correction 95 and entries below 5
  // share correction 0.
  if (corrections_ != nullptr) loft = corrections_->GetLOFT(std::clamp(vvaIndex, 5, 459) - 5);
  FrontEndWordWriter w(out + n);
  w.Reg(0x160, {GateBiasWord(gateBias), 0x1B87B9});
  w.Nop();
  n += w.Count();
  n += SetVVAttenuator(out + n, vva_[vvaIndex]);
  n += SetLOFTDAC(out + n, loft.first, loft.second);
  FrontEndWordWriter tail(out + n);
  tail.Reg(0x02C, {(loSetup_.aboveReference ? 12u : 4u) + (band == 6 ? 1u : 0u)});
  tail.Nop();
  // The amplifier needs time to settle when its gate opens.
  if (gateBias > -1.9f && lastGateBias_ < -1.9f) tail.Wait(kSettleClocks);
  lastGateBias_ = gateBias;
  n += tail.Count();

  // The sub-band is replaced only after ConfigureRF has used the earlier value. This covers band 0
  // without a preselector, which sets loIndex to 0 itself: the result is 1 from 62.5 MHz up, else
  // 0.
  if (setup.loIndex == 0) subBand_ = lo >= 62.5e6 ? 1 : 0;
  return n;
}

// Unlike Configure, this works on the caller's record and returns band 6 and the sub-band through
// it. It keeps the band 6 path at any frequency, takes a plain quarter of the LO, and writes zero
// LOFT values with the gate off.
int ZR90Config::ConfiguremmIFOut(uint32_t* out, LORFSetup& setup) {
  const double rf = setup.rfHz;
  const double synth = setup.loHz * 0.25;
  const uint32_t subBand = GetBand56SubBandFromRFFreq(static_cast<float>(rf));
  int a = 0, b = 0;
  if (corrections_ != nullptr) corrections_->GetIFOutputCorrection(rf, a, b);
  setup.band = 6;
  setup.ifPathOrSubBand = subBand;

  const double vco = synth <= 8e9 ? 2 * synth : synth;
  trackingValue_ = GetLOTrackFilterValue(vco);
  int n = ConfigureLO(out, vco, 1, 0);
  n += ConfigureRF(out + n, rf, synth, 6, static_cast<int>(subBand), setup.atten, setup.gain, 0x40,
                   !loSetup_.aboveReference);
  n += Enable1014(out + n, synth / 1e6, true, b, a);
  FrontEndWordWriter w(out + n);
  w.Reg(0x160, {GateBiasWord(kGateOffVolts), 0x1B87B9});
  w.Nop();
  n += w.Count();
  n += SetVVAttenuator(out + n, vva_[VVAIndex(synth)]);
  n += SetLOFTDAC(out + n, 0, 0);
  FrontEndWordWriter tail(out + n);
  tail.Reg(0x02C, {loSetup_.aboveReference ? 12u : 4u});
  tail.Nop();
  // Recording the closed gate makes the next Configure that opens it add the settle wait.
  lastGateBias_ = kGateOffVolts;
  return n + tail.Count();
}

}  // namespace zr
