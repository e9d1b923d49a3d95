#include "kq/core/calibration/corrections30.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "kq/core/calibration/calibration_link.h"
#include "instrument/calibration/erased_entries.h"
#include "kq/core/calibration/gain_atten_choice.h"
#include "kq/core/calibration/if_flatness.h"
#include "kq/core/calibration/table_index.h"
#include "kq/core/calibration/table_values.h"
#include "instrument/base/little_endian.h"

namespace kq {
namespace {

constexpr double kCorrections30MHz = 1.0e6;

// Calibration block file: 12 blocks of 47634 bytes, then the trailer.
constexpr int kBlockBytes = 47634;
constexpr int kClipSubBlocks = 416;  // five sub-blocks, one per column
constexpr int kClipSubBlockBytes = 7684;
constexpr int kBroadbandTable = 38836;
constexpr int kBroadbandNarrowTable = 46552;
constexpr int kLowGainLevels = 47392;
constexpr int kHighGainLevels = 47476;
constexpr int kLowGainReadings = 47540;
constexpr int kHighGainReadings = 47582;
constexpr int kGain1Offset = 47614;
constexpr int kCorrections30BlockTemperature = 47618;
// The lookups interpolate between two of blocks 4..10.
constexpr int kFirstLookupBlock = 4;
constexpr int kLastLookupBlock = 10;
constexpr int kTrailerOcxoDac = 12 * kBlockBytes;
constexpr int kTrailerTimebaseWord = kTrailerOcxoDac + 2;

// Broadband levels made relative to the detector curve at Initialize: the
// wide table only up to here (its last six entries stay as measured).
constexpr int kAdjustedBroadbandPoints = 1280;

// One of the nine IF-clip tables: where it sits among a block's rows, and its
// frequency grid.
struct IFClipRegion {
  int firstRow;
  int rows;
  double firstFreq;  // Hz
  double step;       // Hz
};

// The 8.25 and 9.25 GHz starts are single-precision values, used exactly.
constexpr IFClipRegion kRegions[] = {
    {0, 6, 100.0e3, 50.0e3},               // band 0, below 375 kHz
    {6, 6, 400.0e3, 100.0e3},              // band 0, 375 kHz to below 975 kHz
    {12, 30, 1.0e6, 1.0e6},                // band 0, 975 kHz to below 32.5 MHz
    {42, 24, 35.0e6, 5.0e6},               // band 0, from 32.5 MHz
    {66, 401, 150.0e6, 10.0e6},            // band 1
    {467, 351, 4.0e9, 10.0e6},             // band 2
    {818, 351, 5.0e9, 10.0e6},             // band 3
    {1169, 376, double(8.25e9f), 10.0e6},  // band 4
    {1545, 376, double(9.25e9f), 10.0e6},  // band 5 and any other
};
constexpr int kBand3Region = 6;
constexpr int kBand4Region = 7;

const IFClipRegion& RegionOf(double freq, int band) {
  switch (band) {
    case 0:
      if (freq < 375.0e3) return kRegions[0];
      if (freq < 975.0e3) return kRegions[1];
      if (freq < 32.5e6) return kRegions[2];
      return kRegions[3];
    case 1:
    case 2:
    case 3:
    case 4:
      return kRegions[3 + band];
    default:
      return kRegions[8];
  }
}

float LoadFloat(const uint8_t* p) { return std::bit_cast<float>(instrument::LoadLE32(p)); }

// The engines' attenuation index, limited to what the five columns encode.
int Corrections30AttenStep(int atten) { return std::clamp(atten, 0, 3); }

}  // namespace

Corrections30::Corrections30(uint8_t* block, uint8_t* eeprom, kqDeviceType type)
    : DeviceCorr(block, eeprom, type), tables_(std::make_unique<Tables>()) {}

Corrections30::~Corrections30() = default;

kqStatus Corrections30::Initialize(CalibrationLink& link) {
  ParseKQ30Bin();
  link.AdjustOcxo(tables_->ocxoDac);
  RemoveDetectorLevels();
  FindCrossover();
  link.SetBandCrossover(crossoverCode_);
  // A locked reference is exact: the stored timebase correction no longer applies.
  if (link.TimebaseLocked()) timebaseRatio = 1.0;
  return kqNoError;
}

void Corrections30::ParseKQ30Bin() {
  static_assert(kRegions[8].firstRow + kRegions[8].rows ==
                static_cast<int>(std::tuple_size_v<decltype(TemperatureBlock::clipRows)>));
  for (int t = 0; t < kBlocks; ++t) {
    const uint8_t* base = blockImage + t * kBlockBytes;
    TemperatureBlock& b = tables_->blocks[t];
    for (size_t k = 0; k < b.ifResponse0.size(); ++k) {
      b.ifResponse0[k] = LoadFloat(base + 8 * k);
      b.ifResponse1[k] = LoadFloat(base + 8 * k + 4);
    }
    for (int column = 0; column < kColumns; ++column) {
      const uint8_t* sub = base + kClipSubBlocks + kClipSubBlockBytes * column;
      for (size_t r = 0; r < b.clipRows.size(); ++r) b.clipRows[r][column] = LoadFloat(sub + 4 * r);
    }
    auto loadPairs = [](const uint8_t* p, auto& points) {
      for (size_t i = 0; i < points.size(); ++i, p += 6)
        points[i] = {instrument::LoadLE16(p), LoadFloat(p + 2)};
    };
    loadPairs(base + kBroadbandTable, b.broadband);
    loadPairs(base + kBroadbandNarrowTable, b.broadbandNarrow);
    for (size_t p = 0; p < b.lowGainCurve.size(); ++p) {
      b.lowGainCurve[p] = {instrument::LoadLE16(base + kLowGainReadings + 2 * p),
                           LoadFloat(base + kLowGainLevels + 4 * p)};
    }
    for (size_t p = 0; p < b.highGainCurve.size(); ++p) {
      b.highGainCurve[p] = {instrument::LoadLE16(base + kHighGainReadings + 2 * p),
                            LoadFloat(base + kHighGainLevels + 4 * p)};
    }
    b.gain1Offset = LoadFloat(base + kGain1Offset);
    b.temperature = LoadFloat(base + kCorrections30BlockTemperature);
  }
  FillErasedEntries();
  tables_->ocxoDac = instrument::LoadLE16(blockImage + kTrailerOcxoDac);
  tables_->timebaseWord = instrument::LoadLE16(blockImage + kTrailerTimebaseWord);
  timebaseRatio = TimebaseRatioFromWord(tables_->timebaseWord);
}

bool Corrections30::BlockPlausible() {
  ParseKQ30Bin();
  auto levelsPlausible = [](std::span<const LevelPoint> points) {
    return std::all_of(points.begin(), points.end(),
                       [](const LevelPoint& p) { return p.Erased() || instrument::IsPlausibleDb(p.level); });
  };
  // Erased entries are filled by now, but for the broadband levels (filled
  // once made relative). Only the blocks the lookups read are judged: a
  // unit may keep anything in the others.
  const auto first = tables_->blocks.begin() + kFirstLookupBlock;
  return std::all_of(first, tables_->blocks.begin() + kLastLookupBlock + 1, [&](const TemperatureBlock& b) {
    return AllRatiosPlausible<float>(b.ifResponse0) && AllRatiosPlausible<float>(b.ifResponse1) &&
           AllDbPlausible<float>(b.clipRows) && instrument::IsPlausibleDb(b.gain1Offset) &&
           levelsPlausible(b.broadband) && levelsPlausible(b.broadbandNarrow) && levelsPlausible(b.lowGainCurve) &&
           levelsPlausible(b.highGainCurve) && TemperaturePlausible(b.temperature);
  });
}

void Corrections30::FillErasedEntries() {
  auto& blocks = tables_->blocks;
  auto fill = [](auto neutral, auto entryOfBlock) {
    instrument::FillErasedEntry(kBlocks, kReferenceBlock, neutral, entryOfBlock);
  };
  // IF responses are linear ratios (no correction: 1.0); the IF-clip levels
  // and the gain-1 offset are in dB.
  for (size_t k = 0; k < blocks[0].ifResponse0.size(); ++k) {
    fill(1.0f, [&, k](int t) -> float& { return blocks[t].ifResponse0[k]; });
    fill(1.0f, [&, k](int t) -> float& { return blocks[t].ifResponse1[k]; });
  }
  for (size_t r = 0; r < blocks[0].clipRows.size(); ++r) {
    for (int column = 0; column < kColumns; ++column) {
      fill(0.0f, [&, r, column](int t) -> float& { return blocks[t].clipRows[r][column]; });
    }
  }
  fill(0.0f, [&](int t) -> float& { return blocks[t].gain1Offset; });
  // A detector point travels with its reading: an erased point takes the
  // reference block's whole point.
  for (size_t p = 0; p < blocks[0].lowGainCurve.size(); ++p)
    fill(LevelPoint{}, [&, p](int t) -> LevelPoint& { return blocks[t].lowGainCurve[p]; });
  for (size_t p = 0; p < blocks[0].highGainCurve.size(); ++p)
    fill(LevelPoint{}, [&, p](int t) -> LevelPoint& { return blocks[t].highGainCurve[p]; });
}

void Corrections30::RemoveDetectorLevels() {
  auto& blocks = tables_->blocks;
  for (TemperatureBlock& b : blocks) {
    auto relative = [&](LevelPoint& point) {
      point.level -= DetectorLevel(b.lowGainCurve, point.adc);
    };
    std::for_each(b.broadband.begin(), b.broadband.begin() + kAdjustedBroadbandPoints, relative);
    std::for_each(b.broadbandNarrow.begin(), b.broadbandNarrow.end(), relative);
  }
  // Now offsets in dB: an erased one brings no offset. Filled only here, so
  // that the reference block's offset (not its raw level) stands in.
  auto fill = [](auto entryOfBlock) {
    instrument::FillErasedEntry(kBlocks, kReferenceBlock, LevelPoint{}, entryOfBlock);
  };
  for (size_t i = 0; i < blocks[0].broadband.size(); ++i)
    fill([&, i](int t) -> LevelPoint& { return blocks[t].broadband[i]; });
  for (size_t k = 0; k < blocks[0].broadbandNarrow.size(); ++k)
    fill([&, k](int t) -> LevelPoint& { return blocks[t].broadbandNarrow[k]; });
}

void Corrections30::FindCrossover() {
  // Bands 3 and 4 overlap from 8.25 GHz: hand over where band 4's clip level
  // first rises above band 3's.
  const TemperatureBlock& reference = tables_->blocks[kReferenceBlock];
  const int band3Row = kRegions[kBand3Region].firstRow + 325;
  const int band4Row = kRegions[kBand4Region].firstRow;
  crossoverFreq_ = 8505.0 * kCorrections30MHz;
  for (int d = 0; d <= 25; ++d) {
    if (reference.clipRows[band4Row + d][2] > reference.clipRows[band3Row + d][2]) {
      crossoverFreq_ = 8245.0 * kCorrections30MHz + d * 10.0 * kCorrections30MHz;
      break;
    }
  }
  crossoverCode_ = static_cast<int>(std::floor(crossoverFreq_ / (12.8 * kCorrections30MHz) + 0.5)) * 64;
}

int Corrections30::GetFSCorrectionBand(double freq) const {
  if (freq < 150.0 * kCorrections30MHz) return 0;
  if (freq < 4006.4 * kCorrections30MHz) return 1;
  if (freq < 6502.4 * kCorrections30MHz) return 2;
  if (freq < crossoverCode_ * 200.0e3) return 3;
  if (freq < 9753.6 * kCorrections30MHz) return 4;
  return 5;
}

Corrections30::TemperaturePair Corrections30::TemperatureBlocks() const {
  const auto& blocks = tables_->blocks;
  int hi = 10;
  for (int k = 5; k <= 9; ++k) {
    if (blocks[k].temperature > temperature) {
      hi = k;
      break;
    }
  }
  const int lo = hi == 10 ? 9 : hi - 1;
  const float v = (static_cast<float>(temperature) - blocks[lo].temperature) /
                  (blocks[hi].temperature - blocks[lo].temperature);
  // A block of the pair holds no temperature (erased): the unit's temperature
  // cannot be placed between them, so the reference block stands alone.
  if (!std::isfinite(v)) return {kReferenceBlock, kReferenceBlock, 0.0f};
  return {lo, hi, v};
}

double Corrections30::CalcIFClip30SingleTemp(double freq, int gain, int atten, int band,
                                             IFFreqType ifType, int t) const {
  const TemperatureBlock& b = tables_->blocks[t];
  const double gainOffset = gain <= 0 ? 0.0 : gain == 1 ? b.gain1Offset : b.gain1Offset + 12.0;
  const IFClipRegion& region = RegionOf(freq, band);
  const GridPosition f = GridPositionOf((freq - region.firstFreq) / region.step, region.rows - 2);
  const int a = Corrections30AttenStep(atten);
  // Columns 0 and 1 hold the IF-type-1 levels of the first two steps, 2..4 the
  // IF-type-0 levels of steps 1..3; the others are made from differences.
  auto value = [&](const ClipRow& r) -> double {
    if (ifType == 0) return a == 0 ? r[0] - r[1] + r[2] : r[a + 1];
    return a <= 1 ? r[a] : r[1] - r[2] + r[a + 1];
  };
  const ClipRow& row = b.clipRows[region.firstRow + f.index];
  const ClipRow& next = b.clipRows[region.firstRow + f.index + 1];
  return -value(row) * (1.0 - f.fraction) - value(next) * f.fraction - gainOffset;
}

double Corrections30::CalcKQ30IFClip(double freq, int atten, int gain, IFFreqType ifType,
                                     int band) const {
  if (band < 0) band = GetFSCorrectionBand(freq);
  const TemperaturePair p = TemperatureBlocks();
  return CalcIFClip30SingleTemp(freq, gain, atten, band, ifType, p.lo) * (1.0 - p.v) +
         CalcIFClip30SingleTemp(freq, gain, atten, band, ifType, p.hi) * p.v;
}

double Corrections30::GetCorrectionAt(double freq, int atten, int gain, IFFreqType ifType,
                                      double ifOffset, int band) {
  // The tables end at 13 GHz; the last 20 MHz take the value at 12.98 GHz.
  return CalcKQ30IFClip(std::min(freq, 12.98e9), atten, gain, ifType, band) +
         GetIFCorrection(ifType, ifOffset) - 3.0;
}

double Corrections30::GetIFCorrection(IFFreqType ifType, double ifOffset) const {
  const TemperatureBlock& reference = tables_->blocks[kReferenceBlock];
  const auto& response = ifType == 0 ? reference.ifResponse0 : reference.ifResponse1;
  const GridPosition p = IFResponsePositionOf(ifOffset);
  const double linear = response[p.index] * (1.0 - p.fraction) + response[p.index + 1] * p.fraction;
  return 10.0 * std::log10(linear) + DecimatorFlatness(ifOffset);
}

float Corrections30::DetectorLevel(std::span<const LevelPoint> curve, int adc) {
  const int points = static_cast<int>(curve.size());
  int p = 0;
  while (p < points && curve[p].adc <= adc) ++p;
  // Below the first reading the first three points' ends, above the last the
  // last three points' ends, carry the line on.
  const int i0 = p == points ? points - 3 : p == 0 ? 0 : p - 1;
  const int i1 = p == points ? points - 1 : p == 0 ? 2 : p;
  // Points of one reading (a curve that was never programmed) give no slope:
  // the first of them stands.
  const float spread = static_cast<float>(curve[i1].adc) - curve[i0].adc;
  const float u = spread == 0.0f ? 0.0f : (static_cast<float>(adc) - curve[i0].adc) / spread;
  return curve[i1].level * u + curve[i0].level * (1.0f - u);
}

double Corrections30::GetBBFreqOfsSingleTemp(float freq, int t) const {
  const auto& blocks = tables_->blocks;
  if (freq > 8.3e9f && freq < 8.59e9f) {
    const int k = static_cast<int>(std::floor((freq - 8.3e9) / (3.0 * kCorrections30MHz) + 0.5));
    return blocks[kReferenceBlock].broadbandNarrow[k].level -
           blocks[kReferenceBlock].broadbandNarrow[1].level + blocks[t].broadbandNarrow[1].level;
  }
  const auto& wide = blocks[t].broadband;
  const float x = (freq - 200.0e6f) / 10.0e6f;
  if (x < 0.0f) return wide[0].level;
  // Past 13.05 GHz the last two entries extrapolate rather than read past the table.
  const GridPosition p = GridPositionOf(x, static_cast<int>(wide.size()) - 2);
  const float w = static_cast<float>(p.fraction);
  return wide[p.index].level * (1.0f - w) + wide[p.index + 1].level * w;
}

double Corrections30::CalcBBAmp(double freq, int atten, int gainCode, int adc, bool) {
  const TemperaturePair p = TemperatureBlocks();
  const auto& blocks = tables_->blocks;
  const bool highGain = gainCode >= 15;
  auto detector = [&](int t) {
    return highGain ? DetectorLevel(blocks[t].highGainCurve, adc)
                    : DetectorLevel(blocks[t].lowGainCurve, adc);
  };
  const double level = detector(p.lo) * (1.0 - p.v) + detector(p.hi) * p.v;
  const double referenceClip = CalcKQ30IFClip(freq, highGain ? 3 : 1, 1, 1, -1);
  const double clip = CalcKQ30IFClip(freq, atten, 1, 1, -1);
  const float f = static_cast<float>(freq);
  const double offset =
      GetBBFreqOfsSingleTemp(f, p.lo) * (1.0 - p.v) + GetBBFreqOfsSingleTemp(f, p.hi) * p.v;
  return std::pow(10.0, (clip + level - referenceClip + offset) / 10.0);
}

void Corrections30::GetBestGainAtten(double correction, double refLevel, int* atten, int* gain) {
  static constexpr GainAttenChoice kRows[] = {{-32, 0, 2}, {-20, 0, 1}, {-10, 1, 1},
                                              {0, 2, 1},   {10, 3, 1},  {16, 2, 0}};
  const GainAttenChoice choice = ChooseGainAtten(refLevel + 3.0 - correction, kRows, {0, 3, 0});
  *atten = choice.atten;
  *gain = choice.gain;
}

}  // namespace kq
