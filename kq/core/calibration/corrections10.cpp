/*
 * Computes the amplitude correction in dB for types 1 and 2 from the EEPROM image and, except on
 * type 1, from the temperature blocks. The block image is first parsed into blocks_, with erased
 * entries filled, and the lookups read that copy. GetCorrectionAt then adds the clip level, the
 * band's amplitude curve, the temperature term and the IF response. The lookups depend on the
 * temperature and preamp members, so these must be set beforehand.
 */
#include "kq/core/calibration/corrections10.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "instrument/calibration/erased_entries.h"
#include "kq/core/calibration/gain_atten_choice.h"
#include "kq/core/calibration/if_flatness.h"
#include "kq/core/calibration/table_index.h"
#include "kq/core/calibration/table_values.h"
#include "instrument/base/little_endian.h"

namespace kq {
namespace {

// This is 1 MHz in Hz, despite the 10 in the name; the high band's 10 MHz step is written as ten
// times it.
constexpr double kCorrections10MHz = 1.0e6;
constexpr double kHighBandStart = 150.0e6;

// Calibration block: 3581 little-endian doubles per temperature block.
constexpr int kBlockDoubles = 3581;
// An index counts doubles within one block. The first high-band point of attenuation step 2 is at
// 104 + 2 * 576 + 150 = 1406.
constexpr int kAmplitudeTables = 104;  // per attenuation step: 150 low, 426 high
constexpr int kAmplitudeStride = 576;
constexpr int kPreampTable = 2558;
constexpr int kIFLowTable = 2984;
constexpr int kIFHighTable = 3134;
constexpr int kCorrections10BlockTemperature = 3562;
// Blocks 0..12 are the ones the lookups interpolate between.
constexpr int kLookupBlocks = 13;

// EEPROM image offsets.
constexpr int kPreampShape = 112;      // 50 kHz steps from 300 kHz, 1/32 dB
constexpr int kType1IFClipLow = 129;   // 0.1 dB
constexpr int kType1IFClipHigh = 130;  // 0.1 dB
// The amplitude tables adjoin: four steps of 150 low-band points fill 132 to 731, and four of 426
// high-band points fill 732 to 2435, where the IF response begins.
constexpr int kLowBandAmplitude = 132;
constexpr int kHighBandAmplitude = 732;
constexpr int kIFResponseType1 = 2436;
constexpr int kIFResponseType0 = 2488;
constexpr int kGain0Offset = 2540;
constexpr int kGain2Offset = 2542;
constexpr int kIFClipHigh = 2544;
constexpr int kIFClipLow = 2546;
constexpr int kTimebaseWord = 2548;
constexpr int kLowBandPreamp = 2552;
constexpr int kHighBandPreamp = 2702;

// A weight outside 0..1 extrapolates, which the temperature lookup relies on beyond its end
// blocks.
double Lerp(double a, double b, double w) { return a * (1.0 - w) + b * w; }

// The engines' attenuation index, limited to the tables' four steps.
int Corrections10AttenStep(int atten) { return std::clamp(atten, 0, Corrections10::kAttenSteps - 1); }

// Block t starts at byte 8 * 3581 * t, so block 1 starts at 28648.
double BlockDouble(const uint8_t* block, int t, int index) {
  return std::bit_cast<double>(instrument::LoadLE64(block + 8 * (t * kBlockDoubles + index)));
}

}  // namespace

Corrections10::Corrections10(uint8_t* block, uint8_t* eeprom, kqDeviceType type)
    : DeviceCorr(block, eeprom, type), blocks_(std::make_unique<Blocks>()) {}

Corrections10::~Corrections10() = default;

double Corrections10::W(int offset) const { return instrument::LoadLE16(eepromImage + offset); }

// Type 1 has no block to parse, but its timebase ratio is still set. Parsing again after
// BlockPlausible gives the same tables, so this does not depend on that call having come first.
kqStatus Corrections10::Initialize(CalibrationLink&) {
  if (!IsKQ10A()) ParseKQ10Bin();
  timebaseRatio = TimebaseRatioFromWord(instrument::LoadLE16(eepromImage + kTimebaseWord));
  return kqNoError;
}

void Corrections10::ParseKQ10Bin() {
  for (int t = 0; t < kBlocks; ++t) {
    TemperatureBlock& b = (*blocks_)[t];
    for (int a = 0; a < kAttenSteps; ++a) {
      const int base = kAmplitudeTables + kAmplitudeStride * a;
      for (int i = 0; i < kLowBandPoints; ++i) b.low[i][a] = BlockDouble(blockImage, t, base + i);
      for (int i = 0; i < kHighBandPoints; ++i) {
        b.high[i][a] = BlockDouble(blockImage, t, base + kLowBandPoints + i);
      }
    }
    for (int i = 0; i < kHighBandPoints; ++i) {
      b.preamp[i] = BlockDouble(blockImage, t, kPreampTable + i);
      b.ifHigh[i] = BlockDouble(blockImage, t, kIFHighTable + i);
    }
    for (int i = 0; i < kLowBandPoints; ++i)
      b.ifLow[i] = BlockDouble(blockImage, t, kIFLowTable + i);
    b.temperature = BlockDouble(blockImage, t, kCorrections10BlockTemperature);
  }
  // Must follow the loop: filling works on one entry across all blocks, so each block has to be
  // parsed already.
  FillErasedEntries();
}

// Overwrites blocks_ with the current block image as a side effect. Type 1 passes unread, since it
// works without a block.
bool Corrections10::BlockPlausible() {
  if (IsKQ10A()) return true;
  ParseKQ10Bin();
  // Erased entries are filled by now. Only the blocks the lookups read are
  // judged: a unit may keep anything in the others.
  return std::all_of(blocks_->begin(), blocks_->begin() + kLookupBlocks, [](const TemperatureBlock& b) {
    return AllDbPlausible<double>(b.low) && AllDbPlausible<double>(b.high) && AllDbPlausible<double>(b.preamp) &&
           AllDbPlausible<double>(b.ifLow) && AllDbPlausible<double>(b.ifHigh) && TemperaturePlausible(b.temperature);
  });
}

// Block temperatures are not filled in; CalcKQ10BTemperatureCorrection copes with a missing one
// itself.
void Corrections10::FillErasedEntries() {
  Blocks& blocks = *blocks_;
  // Every table of a block is a correction in dB: no correction is 0 dB.
  auto fill = [](auto entryOfBlock) { instrument::FillErasedEntry(kBlocks, kReferenceBlock, 0.0, entryOfBlock); };
  for (int i = 0; i < kLowBandPoints; ++i) {
    for (int a = 0; a < kAttenSteps; ++a) fill([&, i, a](int t) -> double& { return blocks[t].low[i][a]; });
    fill([&, i](int t) -> double& { return blocks[t].ifLow[i]; });
  }
  for (int i = 0; i < kHighBandPoints; ++i) {
    for (int a = 0; a < kAttenSteps; ++a) fill([&, i, a](int t) -> double& { return blocks[t].high[i][a]; });
    fill([&, i](int t) -> double& { return blocks[t].preamp[i]; });
    fill([&, i](int t) -> double& { return blocks[t].ifHigh[i]; });
  }
}

int Corrections10::GetBand(double freq) { return freq >= kHighBandStart ? 1 : 0; }

bool Corrections10::IsLowBand(double freq, int band) const {
  // Band 0 forces the low tables and a positive band the high ones, whatever the frequency. A
  // negative band leaves the choice to the frequency, and 150 MHz itself counts as high.
  return band == 0 || (band < 0 && freq < kHighBandStart);
}

double Corrections10::GetCorrectionAt(double freq, int atten, int gain, IFFreqType ifType,
                                      double ifOffset, int band) {
  // Must come before the calculation, because the band curves read this member. It stays false
  // until Config sets it again.
  if (IsKQ10A()) preamp = false;  // type 1 has no preamplifier
  return CalcKQ10BIFClip(freq, atten, gain, ifType, band) + GetIFCorrection(ifType, ifOffset) - 3.0;
}

double Corrections10::CalcKQ10BTemperatureCorrection(double freq, int atten, IFFreqType ifType,
                                                     int band) const {
  const Blocks& blocks = *blocks_;
  const bool low = IsLowBand(freq, band);
  // The limit is the point count less 2, so that the interpolation's index + 1 is still inside the
  // table.
  const GridPosition f =
      low ? GridPositionOf(freq / kCorrections10MHz, kLowBandPoints - 2)
          : GridPositionOf((freq - kHighBandStart) / (10 * kCorrections10MHz), kHighBandPoints - 2);
  // Blocks 0..12 take part: the first block above the temperature closes the
  // pair; outside, the end pairs extrapolate.
  int s = kLookupBlocks - 2;
  // With blocks at 0, 10 and 20 degrees and a unit at 14, k stops at 2, so s is 1 and v is 0.4.
  // Below block 0 the pair is 0 and 1 with v negative; above them all it is 11 and 12 with v over
  // 1. The block temperatures must rise with the index.
  for (int k = 1; k <= kLookupBlocks - 2; ++k) {
    if (blocks[k].temperature > temperature) {
      s = k - 1;
      break;
    }
  }
  double v =
      (temperature - blocks[s].temperature) / (blocks[s + 1].temperature - blocks[s].temperature);
  // Two equal temperatures land here too, as the division then gives infinity or NaN.
  if (!std::isfinite(v)) {
    // A block of the pair holds no temperature (erased): the unit's
    // temperature cannot be placed between them, so the reference block
    // stands alone and no temperature change applies.
    s = kReferenceBlock;
    // Lerp still multiplies the next block's entry by this zero, so that entry must be finite;
    // filling the erased entries keeps NaN from spreading here.
    v = 0.0;
  }
  const int i = f.index;
  const double u = f.fraction;
  auto bilinear = [&](auto value) {
    return Lerp(Lerp(value(s, i), value(s + 1, i), v),
                Lerp(value(s, i + 1), value(s + 1, i + 1), v), u);
  };

  const int a = Corrections10AttenStep(atten);
  auto amplitude = [&](int t, int n) { return low ? blocks[t].low[n][a] : blocks[t].high[n][a]; };
  // Only the change against the reference block counts, because the absolute curve comes from the
  // EEPROM tables. On the reference block itself, with v at 0, this part is zero.
  double correction = bilinear(amplitude) -
                      Lerp(amplitude(kReferenceBlock, i), amplitude(kReferenceBlock, i + 1), u);
  if (preamp) correction += blocks[s].preamp[i] - blocks[kReferenceBlock].preamp[i];
  // Unlike the amplitude, this IF term is added whole, not relative to the reference block.
  if (ifType == 1) {
    correction +=
        bilinear([&](int t, int n) { return low ? blocks[t].ifLow[n] : blocks[t].ifHigh[n]; });
  }
  return correction;
}

// A clip word of 32768 gives a base of -10.5, and each count moves it by 0.001. An offset word of
// 128 cancels the 2.56, leaving 16 for gain 0 and 12 for gain 2. Gain 0 raises the level, gain 2
// lowers it, and any other index gets the base.
double Corrections10::CalcKQ10BRawIFClip(int gain, bool lowBand) const {
  const double g0 = IsKQ10A() ? 15.83 : W(kGain0Offset) * 0.02 + 16.0 - 2.56;
  const double g2 = IsKQ10A() ? 12.0 : W(kGain2Offset) * 0.02 + 12.0 - 2.56;
  const double base = (W(lowBand ? kIFClipLow : kIFClipHigh) - 32768.0) * 0.001 - 10.5;
  if (gain == 0) return base + g0;
  if (gain == 2) return base - g2;
  return base;
}

double Corrections10::CalcKQ10BLowBandCorrection(double freq, int atten) const {
  const GridPosition f = GridPositionOf((freq - kCorrections10MHz) / kCorrections10MHz, kLowBandPoints - 2);
  const int row = kLowBandAmplitude + kLowBandPoints * Corrections10AttenStep(atten) + f.index;
  // A stored 128 means 0 dB and each count is 1/32 dB, so 160 gives +1 dB.
  const double amplitude = (Lerp(E(row), E(row + 1), f.fraction) - 128.0) * 0.03125;
  if (!preamp) return amplitude;

  // Below 1 MHz the preamplifier's gain falls away: the 1 MHz value less a
  // measured 50 kHz shape, and below 300 kHz a fitted square law.
  constexpr double kShapeStart = 300.0e3;
  constexpr double kShapeStep = 50.0e3;
  double correction;
  // At 130 kHz r is 2, so 4 dB and the first shape entry come off the 1 MHz value. At 300 kHz r is
  // 0, which meets the next branch without a step.
  if (freq <= kShapeStart) {
    const double r = (kShapeStart - freq) / 85.0e3;
    correction = E(kLowBandPreamp) * 0.1 - (r * r + E(kPreampShape) * 0.03125);
  } else if (freq < kCorrections10MHz) {
    const double x = (freq - kShapeStart) / kShapeStep;
    // At 725 kHz x is 8.5, so the result lies halfway between shape entries 8 and 9. Below 1 MHz k
    // is at most 13, so entry 14 is the last one read.
    const int k = static_cast<int>(std::floor(x));
    correction = E(kLowBandPreamp) * 0.1 -
                 Lerp(E(kPreampShape + k), E(kPreampShape + k + 1), x - k) * 0.03125;
  } else {
    const int entry = kLowBandPreamp + f.index;
    correction = Lerp(E(entry), E(entry + 1), f.fraction) * 0.1;
  }
  return amplitude - correction;
}

double Corrections10::CalcKQ10BHighBandCorrection(double freq, int atten) const {
  const GridPosition f = GridPositionOf((freq - kHighBandStart) / (10 * kCorrections10MHz), kHighBandPoints - 2);
  const double slope = IsKQ10A() ? 2.5e-9 : 4e-9;  // dB/Hz
  const int row = kHighBandAmplitude + kHighBandPoints * Corrections10AttenStep(atten) + f.index;
  // The stored entries are deviations from a straight slope, in 1/16 dB around 128. At 1 GHz the
  // slope alone gives 4 dB, or 2.5 dB on type 1.
  double amplitude = slope * freq + (Lerp(E(row), E(row + 1), f.fraction) - 128.0) * 0.0625;
  if (preamp) {
    const int entry = kHighBandPreamp + f.index;
    amplitude -= Lerp(E(entry), E(entry + 1), f.fraction) * 0.1;
  }
  return amplitude;
}

double Corrections10::CalcKQ10BIFClip(double freq, int atten, int gain, IFFreqType ifType,
                                      int band) const {
  const bool low = IsLowBand(freq, band);
  const double raw = CalcKQ10BRawIFClip(gain, low);
  const double amplitude =
      low ? CalcKQ10BLowBandCorrection(freq, atten) : CalcKQ10BHighBandCorrection(freq, atten);
  // Type 1 has no temperature blocks: it takes a fixed EEPROM value for IF type 0 and keeps zero
  // for the others.
  double temperatureTerm = 0.0;
  if (!IsKQ10A()) {
    temperatureTerm = CalcKQ10BTemperatureCorrection(freq, atten, ifType, band);
  } else if (ifType == 0) {
    temperatureTerm = E(low ? kType1IFClipLow : kType1IFClipHigh) * 0.1;
  }
  // Each attenuation step adds 5 dB. The index is limited first, so anything above 3 adds 15 dB.
  return amplitude + (raw - temperatureTerm) + 5.0 * Corrections10AttenStep(atten);
}

double Corrections10::GetIFCorrection(IFFreqType ifType, double ifOffset) const {
  const GridPosition p = IFResponsePositionOf(ifOffset);
  const int entry = (ifType != 0 ? kIFResponseType1 : kIFResponseType0) + p.index;
  // The entries are linear ratios in hundredths, hence the logarithm below: 100 gives 0 dB and 50
  // gives about -3 dB. Interpolation is done on the ratio, before the conversion to dB.
  const double response = Lerp(E(entry), E(entry + 1), p.fraction) * 0.01;
  // Type 2's decimator sits 0.6 dB lower at band centre.
  const double decimator = DecimatorFlatness(ifOffset) + (IsKQ10A() ? 0.0 : 0.6);
  return 10.0 * std::log10(response) + decimator;
}

void Corrections10::GetBestGainAtten(double correction, double refLevel, int* atten, int* gain) {
  static constexpr GainAttenChoice kRows[] = {{-22, 0, 2}, {-17, 1, 2}, {-12, 2, 2}, {-5, 1, 1},
                                              {0, 2, 1},   {5, 3, 1},   {11, 2, 0}};
  // A larger correction lowers the level that is looked up: a reference level of -20 with a
  // correction of 5 gives -22. The last argument, attenuation 3 with gain 0, extends the table
  // past its final row.
  const GainAttenChoice choice = ChooseGainAtten(refLevel + 3.0 - correction, kRows, {0, 3, 0});
  *atten = choice.atten;
  *gain = choice.gain;
}

}  // namespace kq
