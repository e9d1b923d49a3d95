// Corrections50C: the model's tables, the two image parsers and the lists
// written back to flash.

#include "wz/core/calibration/corrections_50c.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "dsp/statistics.h"
#include "wz/core/calibration/cal_image.h"
#include "wz/core/settings/lo_tables.h"
#include "instrument/base/little_endian.h"

namespace wz {
namespace {

// Sizes the tables of one model, fills them from a flash image, and serves the rough gains,
// trigger delays and flash-backed lists. The constructor fixes the band layout, and ReadTables
// walks the image by those sizes, so band tables and offsets must agree. Initialize picks a
// parser, which ends with FindMinCorrections because SolveGainAtten50C reads the locations it
// stores. RF, IF and temperature values are then checked and zeroed if damaged. Rough-gain and
// trigger lookups depend on the gain and temperature pair that Configure sets, so it has to run
// before them.
constexpr int kAttenSteps50C = 4;
constexpr int kGains50C = 4;
// 4 x 4 x 12 gives 192 arrays per band, so a band of 105 points holds 20160 floats.
constexpr int kArrays50C = kAttenSteps50C * kGains50C * Corrections50C::kTemperatures;
constexpr double kMHz50C = 1e6;
constexpr double kStep = 20 * kMHz50C;

// Both ends count as points: 20 to 1880 MHz in 20 MHz steps is 94. The first row's step is in
// decades instead of Hz, because GetRFCorrection looks band 0 up logarithmically.
struct RfParams {
  int32_t points;
  double start;
  double stop;
  double step;
};

constexpr RfParams kRfParams50C1[] = {
    {105, 9e3, 27 * kMHz50C, 1.0 / 30.0},    {94, 20 * kMHz50C, 1880 * kMHz50C, kStep},
    {31, 1900 * kMHz50C, 2500 * kMHz50C, kStep}, {32, 2520 * kMHz50C, 3140 * kMHz50C, kStep},
    {58, 3160 * kMHz50C, 4300 * kMHz50C, kStep}, {40, 4320 * kMHz50C, 5100 * kMHz50C, kStep},
    {24, 5120 * kMHz50C, 5580 * kMHz50C, kStep}, {1, 5600 * kMHz50C, 5600 * kMHz50C, kStep},
    {10, 5620 * kMHz50C, 5800 * kMHz50C, kStep}, {30, 5820 * kMHz50C, 6400 * kMHz50C, kStep},
};
// Some band edges differ from revision 1, but the points again add up to 425, so one set of image
// offsets serves both revisions.
constexpr RfParams kRfParams50C2[] = {
    {105, 9e3, 27 * kMHz50C, 1.0 / 30.0},    {94, 20 * kMHz50C, 1880 * kMHz50C, kStep},
    {31, 1900 * kMHz50C, 2500 * kMHz50C, kStep}, {32, 2520 * kMHz50C, 3140 * kMHz50C, kStep},
    {53, 3160 * kMHz50C, 4200 * kMHz50C, kStep}, {45, 4220 * kMHz50C, 5100 * kMHz50C, kStep},
    {20, 5120 * kMHz50C, 5500 * kMHz50C, kStep}, {5, 5520 * kMHz50C, 5600 * kMHz50C, kStep},
    {10, 5620 * kMHz50C, 5800 * kMHz50C, kStep}, {30, 5820 * kMHz50C, 6400 * kMHz50C, kStep},
};
constexpr RfParams kRfParams50D[] = {
    {105, 9e3, 27 * kMHz50C, 0.033732},       {6, 20 * kMHz50C, 120 * kMHz50C, kStep},
    {4, 140 * kMHz50C, 200 * kMHz50C, kStep},    {5, 220 * kMHz50C, 300 * kMHz50C, kStep},
    {7, 320 * kMHz50C, 440 * kMHz50C, kStep},    {10, 460 * kMHz50C, 640 * kMHz50C, kStep},
    {15, 660 * kMHz50C, 940 * kMHz50C, kStep},   {20, 960 * kMHz50C, 1340 * kMHz50C, kStep},
    {23, 1360 * kMHz50C, 1800 * kMHz50C, kStep}, {7, 1820 * kMHz50C, 1940 * kMHz50C, kStep},
    {53, 1960 * kMHz50C, 3000 * kMHz50C, kStep}, {60, 3020 * kMHz50C, 4200 * kMHz50C, kStep},
    {69, 4220 * kMHz50C, 5580 * kMHz50C, kStep}, {41, 5600 * kMHz50C, 6400 * kMHz50C, kStep},
};
// The constructor pairs these with the RF rows by index, so each list needs an entry for every
// band of its model.
constexpr double kIfCenters50C[] = {15, 900, 2240, 2800, 3700, 4800, 5500, 5600, 5700, 6100};
constexpr double kIfBandCenters50D[] = {15, 80, 180, 260, 380, 540, 800, 1100, 1600, 1880, 2400, 3600, 4900, 5800};

// WZ50C image.
constexpr size_t kCalMarkerOffset50C = 256;
// The marker shares its offset with rough table A: the blank test looks at the first 32 bytes of
// that table.
constexpr int kCalMarkerBytes50C = 32;
constexpr size_t kRoughA50C = 256;
constexpr size_t kRoughB50C = 566;
constexpr size_t kRf50C = 876;
constexpr size_t kIf50C = 327276;
constexpr size_t kSlope50C = 511596;
constexpr size_t kTemperature50C = 600876;
constexpr size_t kTrigger50C = 600924;
constexpr size_t kRatio50C = 601408;
constexpr size_t kTimebase50C = 601424;

// WZ50D image.
constexpr size_t kRoughA50D = 1170;
constexpr size_t kTuningOffsets50D = 1790;
constexpr size_t kRf50D = 1816;
constexpr size_t kIf50D = 328216;
constexpr size_t kSlope50D = 586264;
constexpr size_t kTemperature50D = 675544;
constexpr size_t kTrigger50D = 675592;

// Erased flash reads as all ones, so this value marks a free slot and cannot itself be stored as
// an entry.
constexpr uint16_t kErasedWord = 0xFFFF;

}  // namespace

const float* Corrections50C::RfTable::Array(int atten, int gain, int temperature) const {
  // Temperature varies fastest, then gain, then attenuation. Step 1, gain 3, temperature 2 gives
  // (1 * 4 + 3) * 12 + 2 = 86, so the array starts 86 * points floats in. Nothing is range-checked
  // here.
  const size_t index = static_cast<size_t>((atten * kGains50C + gain) * kTemperatures + temperature);
  return values.data() + index * static_cast<size_t>(points);
}

Corrections50C::Corrections50C(int32_t deviceType, int32_t revision)
    : deviceType_(deviceType), revision_(revision) {
  const bool wz50c = deviceType == 2;
  std::span<const RfParams> params = kRfParams50D;
  std::span<const double> centers = kIfBandCenters50D;
  if (wz50c) {
    params = revision == 1 ? std::span<const RfParams>(kRfParams50C1) : std::span<const RfParams>(kRfParams50C2);
    centers = kIfCenters50C;
  }
  for (size_t b = 0; b < params.size(); ++b) {
    const RfParams& p = params[b];
    rf_.push_back({static_cast<int32_t>(b), p.points, p.start, p.stop, p.step,
                   std::vector<float>(static_cast<size_t>(kArrays50C * p.points), 0.0f)});
    ifCenters_.push_back(centers[b] * kMHz50C);
  }
  if_.resize(rf_.size());
  // One flat block, indexed by temperature, then 20 MHz point, then coefficient, which is the
  // order ReadTables copies from the image and GetSlopeCorrection reads.
  slopes_.assign(static_cast<size_t>(kTemperatures * kGridPoints * kSlopeCoefficients), 0.0f);
  trigger_.assign(kTemperatures, {});
  for (int t = 0; t < kTemperatures; ++t) temps_[static_cast<size_t>(t)] = 5.0f + 10.0f * static_cast<float>(t);
  // Band 1, point 1 exists in each model, so the gain solver has a valid location even before an
  // image is read.
  for (auto& row : minLocations_) row.fill(1);
  roughA_.fill(0);
  roughB_.fill(8);
  // An erased double is a NaN, so a new object shows the same free slots as an image with an empty
  // list.
  timebase_.fill(std::numeric_limits<double>::quiet_NaN());
  tuningWords_.fill(kErasedWord);
  oscRatio_ = 1.0;
}

void Corrections50C::ZeroCorrections() {
  oscRatio_ = 1.0;
  for (RfTable& table : rf_) std::fill(table.values.begin(), table.values.end(), 0.0f);
  for (auto& table : if_) {
    for (auto& row : table) row.fill(0.0f);
  }
  // Puts back the constructor's ladder of 5, 15, up to 115, which keeps the temperatures ascending
  // and distinct.
  for (int t = 0; t < kTemperatures; ++t) temps_[static_cast<size_t>(t)] = 5.0f + 10.0f * static_cast<float>(t);
}

// The size is checked before a parser runs, because the parsers read at fixed offsets without
// checks of their own. False covers a null, short or uncalibrated image as well as damaged tables;
// discardedDamage_ is set only for the last. A device type other than 2 or 3 reads nothing.
bool Corrections50C::Initialize(const uint8_t* image, size_t size) {
  discardedDamage_ = false;
  if (image == nullptr) return false;
  bool read = false;
  if (deviceType_ == 2) read = size >= kImageSize50C && Initialize50C(image);
  if (deviceType_ == 3) read = size >= kImageSize50D && Initialize50D(image);
  if (!read || TablesReadPlausible()) return read;
  // Damaged tables would give every sweep NaN: they count as absent, even
  // under a checksum that matches (it was computed over the damage).
  ZeroCorrections();
  discardedDamage_ = true;
  return false;
}

bool Corrections50C::TablesReadPlausible() const {
  // Collects views, not copies: one span per RF band and one per IF temperature row. Trigger
  // delays are not among them; GetTriggerDelay guards its own result.
  std::vector<std::span<const float>> tables;
  for (const RfTable& table : rf_) tables.emplace_back(table.values);
  for (const auto& ifTable : if_) {
    for (const auto& row : ifTable) tables.emplace_back(row);
  }
  return TablesPlausible(tables, temps_);
}

// Each table's size, set in the constructor, decides how far the read position moves. For the
// WZ50C, 425 points * 192 arrays * 4 bytes is 326400, which leads from offset 876 exactly to the
// IF tables at 327276. A changed point count would shift every later band. storedTemperatures must
// be at least 1, since the fill below repeats the last stored value.
void Corrections50C::ReadTables(const uint8_t* image, size_t rfOffset, size_t ifOffset, size_t slopeOffset,
                                size_t temperatureOffset, int storedTemperatures, size_t triggerOffset) {
  size_t at = rfOffset;
  for (RfTable& table : rf_) {
    LoadFloats(image + at, table.values.data(), table.values.size());
    at += table.values.size() * sizeof(float);
  }
  at = ifOffset;
  for (auto& table : if_) {
    for (auto& row : table) {
      LoadFloats(image + at, row.data(), row.size());
      at += row.size() * sizeof(float);
    }
  }
  LoadFloats(image + slopeOffset, slopes_.data(), slopes_.size());
  LoadFloats(image + temperatureOffset, temps_.data(), static_cast<size_t>(storedTemperatures));
  // Runs before the sign conversion, so that the repeated value is converted along with the
  // others.
  for (int t = storedTemperatures; t < kTemperatures; ++t) {
    temps_[static_cast<size_t>(t)] = temps_[static_cast<size_t>(storedTemperatures - 1)];
  }
  // Temperatures are stored as 9-bit two's complement values.
  for (float& t : temps_) {
    // A stored 507 becomes -5.
    if (t > 256.0f) t -= 512.0f;
  }
  at = triggerOffset;
  for (auto& row : trigger_) {
    // The image holds one delay per band, while a row has room for 14. Reading whole rows on the
    // ten-band WZ50C would take in delays of the next temperature.
    LoadFloats(image + at, row.data(), rf_.size());
    at += rf_.size() * sizeof(float);
  }
}

bool Corrections50C::Initialize50C(const uint8_t* image) {
  // Tested first, so a blank image leaves the constructor's defaults untouched.
  if (IsFlashBlank(image + kCalMarkerOffset50C, kCalMarkerBytes50C)) return false;
  // SetRoughGains stores one table per call, hence the two calls.
  SetRoughGains(image + kRoughA50C, nullptr);
  SetRoughGains(nullptr, image + kRoughB50C);
  // The twelfth temperature is not stored reliably: the eleventh stands in.
  ReadTables(image, kRf50C, kIf50C, kSlope50C, kTemperature50C, kTemperatures - 1, kTrigger50C);
  oscRatio_ = LoadDouble(image + kRatio50C);
  LoadDoubles(image + kTimebase50C, timebase_.data(), timebase_.size());
  // Corrections added since the factory calibration replace its ratio: the
  // last used slot is the newest.
  if (!std::isnan(timebase_[0])) {
    const auto firstFree = std::find_if(timebase_.begin(), timebase_.end(), [](double v) { return std::isnan(v); });
    oscRatio_ = *(firstFree - 1);
  }
  TakeImageOscRatio(oscRatio_);
  FindMinCorrections();
  return true;
}

bool Corrections50C::Initialize50D(const uint8_t* image) {
  if (!CalDataExists50D(image)) return false;
  SetRoughGains(image + kRoughA50D, nullptr);
  SetRoughGains(nullptr, image + kRoughGainBOffset50D);
  ReadTables(image, kRf50D, kIf50D, kSlope50D, kTemperature50D, kTemperatures, kTrigger50D);
  // Band 1's first point lies below the band's filter edge: its neighbour
  // stands in.
  RfTable& band1 = rf_[1];
  // The stride is one array, so i is point 0 of each attenuation, gain and temperature. This must
  // come before FindMinCorrections, or a replaced value could be recorded as the smallest.
  for (size_t i = 0; i < band1.values.size(); i += static_cast<size_t>(band1.points)) {
    band1.values[i] = band1.values[i + 1];
  }
  oscRatio_ = 1.0;
  for (int i = 0; i < kTuningWordSlots; ++i) {
    tuningWords_[static_cast<size_t>(i)] = instrument::LoadLE16(image + kTuningWordsOffset50D + 2 * static_cast<size_t>(i));
  }
  const auto firstFree = std::find(tuningWords_.begin(), tuningWords_.end(), kErasedWord);
  // The newest word sits just before the first free slot. An empty list leaves baseTuningWord_ as
  // it was.
  if (firstFree != tuningWords_.begin()) baseTuningWord_ = *(firstFree - 1);
  for (int i = 0; i < kTuningOffsets; ++i) {
    tempTuningOffsets_[static_cast<size_t>(i)] =
        static_cast<int16_t>(instrument::LoadLE16(image + kTuningOffsets50D + 2 * static_cast<size_t>(i)));
  }
  FindMinCorrections();
  return true;
}

// For each temperature, scans attenuation step 1 for the smallest value at gain 3 and at gain 0,
// and keeps its band and point. SolveGainAtten50C then tests a setting at that one spot instead of
// searching all bands. With ten bands the scan covers 1 to 8, with fourteen 1 to 12.
void Corrections50C::FindMinCorrections() {
  // Band 0 and the last band lie outside the range the gain solver trusts.
  const int lastBand = static_cast<int>(rf_.size()) - 2;
  for (int t = 0; t < kTemperatures; ++t) {
    for (int which = 0; which < 2; ++which) {
      const int gain = which == 0 ? 3 : 0;
      // If no value is below 200, the earlier locations stay in place.
      float best = 200.0f;
      for (int b = 1; b <= lastBand; ++b) {
        const RfTable& table = rf_[static_cast<size_t>(b)];
        float min = 0.0f;
        int index = 0;
        DSP::MinIndx_32f(table.Array(1, gain, t), table.points, &min, &index);
        // The strict comparison keeps the lower band on a tie.
        if (min < best) {
          best = min;
          minLocations_[static_cast<size_t>(2 * which)][static_cast<size_t>(t)] = b;
          minLocations_[static_cast<size_t>(2 * which + 1)][static_cast<size_t>(t)] = index;
        }
      }
    }
  }
}

// Table A wins when both pointers are given, and two nulls change nothing. A non-null pointer must
// offer 310 bytes.
void Corrections50C::SetRoughGains(const uint8_t* tableA, const uint8_t* tableB) {
  if (tableA != nullptr) {
    std::copy_n(tableA, kGridPoints, roughA_.begin());
  } else if (tableB != nullptr) {
    std::copy_n(tableB, kGridPoints, roughB_.begin());
  }
}

// Rounds to the nearest 20 MHz point, with an exact half going down: 30 MHz gives 1, 31 MHz gives
// 2. Clamping happens before the cast, so a huge frequency cannot overflow the integer; everything
// above 6180 MHz shares point 309.
int32_t Corrections50C::GetRoughGainIndex(double f) {
  const double whole = std::trunc(f / kStep);
  const double index = whole + (f - whole * kStep > kStep / 2 ? 1.0 : 0.0);
  return static_cast<int32_t>(std::clamp(index, 0.0, static_cast<double>(kGridPoints - 1)));
}

uint8_t Corrections50C::GetRoughGain(double f) const {
  return (gain_ < 2 ? roughA_ : roughB_)[static_cast<size_t>(GetRoughGainIndex(f))];
}

// Run-length encodes the patches' rough gains. Consecutive patches share a pair while both band
// and value stay the same, so a band change starts a new pair even at an equal value. pairCount
// may be null and is written only on success.
bool Corrections50C::GetRoughGainArray(std::span<uint8_t, 2 * kMaxRoughGainPairs> out, const PatchInfo& patches,
                                       int* pairCount) const {
  const auto& table = (gain_ == 0 || gain_ == 1) ? roughA_ : roughB_;
  int pairs = 0;
  int32_t runBand = 0;
  const auto open = [&](uint8_t count, uint8_t value) {
    if (pairs == kMaxRoughGainPairs) return false;
    out[static_cast<size_t>(2 * pairs)] = count;
    out[static_cast<size_t>(2 * pairs + 1)] = value;
    ++pairs;
    return true;
  };
  for (const Patch& p : patches) {
    const uint8_t value = p.band == 0 ? table[0] : table[static_cast<size_t>(GetRoughGainIndex(p.center))];
    // The test for no pairs comes first because the last one reads the value byte of the previous
    // pair.
    if (pairs == 0 || p.band != runBand || value != out[static_cast<size_t>(2 * pairs - 1)]) {
      if (!open(1, value)) return false;
      runBand = p.band;
      continue;
    }
    uint8_t& count = out[static_cast<size_t>(2 * pairs - 2)];
    ++count;
    // A count byte cannot pass 255, so a follow-on pair opens at 0 and the next equal patch raises
    // it. 300 equal patches become (255, v), (45, v).
    if (count == 255 && !open(0, value)) return false;
  }
  if (pairCount != nullptr) *pairCount = pairs;
  return true;
}

// Changes only the copy in memory and the ratio in use; the returned offset says where the entry
// belongs in flash. Slot 3 gives 601424 + 24 = 601448. A full list changes nothing.
int32_t Corrections50C::AddTimebaseCorrection(double ratio) {
  for (int slot = 0; slot < kTimebaseSlots; ++slot) {
    if (std::isnan(timebase_[static_cast<size_t>(slot)])) {
      timebase_[static_cast<size_t>(slot)] = ratio;
      oscRatio_ = ratio;
      return static_cast<int32_t>(kTimebase50C + 8 * static_cast<size_t>(slot));
    }
  }
  return -1;
}

int32_t Corrections50C::GetTuningWordSlotsAvailable50D() const {
  const auto firstFree = std::find(tuningWords_.begin(), tuningWords_.end(), kErasedWord);
  if (firstFree == tuningWords_.end()) return 0;
  // Slots fill from the front, so everything from the first free one on counts as available: 5
  // words leave 251.
  return kTuningWordSlots - static_cast<int32_t>(firstFree - tuningWords_.begin());
}

bool Corrections50C::AddTuningWord50D(uint16_t word) {
  const auto firstFree = std::find(tuningWords_.begin(), tuningWords_.end(), kErasedWord);
  if (firstFree == tuningWords_.end()) return false;
  *firstFree = word;
  return true;
}

// The destination needs room for all 256 words, free slots included.
void Corrections50C::GetTuningWordArray50D(uint16_t* words) const {
  std::copy(tuningWords_.begin(), tuningWords_.end(), words);
}

// Interpolates the band's delay between the two rows of the current temperature pair. The added
// 0.5 makes the final truncation round a positive delay: 12.6 becomes 13.1, then 13.
int32_t Corrections50C::GetTriggerDelay(double f) const {
  const int32_t last = static_cast<int32_t>(rf_.size()) - 1;
  const size_t b = static_cast<size_t>(std::min(GetBand50CD(deviceType_, revision_, f), last));
  const double tf = tempFraction_;
  const double delay = (1.0 - tf) * trigger_[static_cast<size_t>(tempIndex_)][b] +
                       tf * trigger_[static_cast<size_t>(tempIndex_ + 1)][b] + 0.5;
  // An erased delay reads as a NaN: one that is not a number an int32 holds
  // leaves the trigger positions uncorrected instead of becoming an
  // undefined integer.
  if (!(std::abs(delay) < 2147483647.0)) return 0;
  return static_cast<int32_t>(delay);
}

void Corrections50C::ClearSelfCalConstants() { selfCal_.fill(0.0); }

void Corrections50C::SetSelfCalConstants(const double* constants) {
  // A null pointer keeps the present constants.
  if (constants != nullptr) std::copy_n(constants, selfCal_.size(), selfCal_.begin());
}

}  // namespace wz
