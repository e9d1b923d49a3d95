/*
 * Answers questions about raw calibration images (what is programmed, how new it is, whether the
 * checksum holds) and builds or edits images in place. Templates handle the fields that both
 * layouts share by name, and the overloads add what only one model has. The presence tests work on
 * raw bytes, because erased flash reads 0xFF whatever the field's type. All state lies in the
 * caller's image.
 */
#include "zr/core/calibration/cal_data.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace zr {

namespace {

constexpr float kNominalTemperatures[kTempCount] = {-44, -33, -22, -11, 0, 11, 22, 33, 44, 55, 66};

// Low-frequency roll-off of an uncalibrated unit (dB), points 100 kHz + 10 kHz * i.
constexpr float kNeutralFlatness[14] = {0.40f, 0.31f, 0.25f, 0.20f, 0.17f, 0.14f, 0.13f,
                                        0.12f, 0.11f, 0.10f, 0.08f, 0.06f, 0.04f, 0.02f};

// Neighbouring filters overlap: filter 1 reaches 31 MHz while filter 2 already starts at 23.8 MHz.
constexpr double kPreselectEdgesHz[kPreselFilters][2] = {
    {100000, 50000000},     {19000000, 31000000},   {23800000, 39000000},
    {33000000, 52000000},   {42000000, 68000000},   {59000000, 100000000},
    {85000000, 139000000},  {133000000, 214000000}, {185000000, 303000000},
    {271000000, 433000000}, {401000000, 644400000}};

// The ZR90 checksum treats these bytes as 0xFF: the timebase table changes in
// the field (new GPS or manual tuning values) without re-signing the image.
constexpr size_t kChecksumSkipBegin = offsetof(ZR90CalData, timebaseDac);
// The range runs from the first DAC value to the end of the times, 128 + 512 = 640 bytes, so it
// relies on the two tables lying next to each other.
constexpr size_t kChecksumSkipEnd = offsetof(ZR90CalData, timebaseTime) + sizeof(uint64_t) * kTimebaseEntries;
constexpr size_t kChecksumWord = offsetof(ZR90CalData, checksum);
static_assert(kChecksumSkipBegin % 4 == 0 && kChecksumSkipEnd - kChecksumSkipBegin == 640);

// One programmed byte is enough for true; a count of 0 gives false.
bool AnyByteNotErased(const uint8_t* bytes, size_t count) {
  return std::any_of(bytes, bytes + count, [](uint8_t b) { return b != 0xFF; });
}

// Copying the bytes avoids an aligned access, so any offset will do.
uint32_t ReadU32(const uint8_t* image, size_t offset) {
  uint32_t value;
  std::memcpy(&value, image + offset, sizeof(value));
  return value;
}

// The scan stops at the first empty DAC slot because the table fills from 0 upward. With calDate
// at kNoDate, no time that fits 32 bits exceeds it, so the result stays kNoDate.
template <typename Image>
uint32_t NewestDate(const Image& image) {
  uint32_t result = image.calDate;
  for (int k = 0; k < kTimebaseEntries && image.timebaseDac[k] != kEmptyTimebaseDac; ++k) {
    if (image.timebaseTime[k] > static_cast<uint64_t>(result)) {
      result = static_cast<uint32_t>(image.timebaseTime[k]);
    }
  }
  return result;
}

template <typename Image>
void FillCommonNeutral(Image& image) {
  // Must come first: whatever is not set afterwards reads as erased, which gives calDate the value
  // kNoDate and leaves the timebase table empty.
  std::memset(&image, 0xFF, sizeof(image));
  std::copy(std::begin(kNominalTemperatures), std::end(kNominalTemperatures), image.calTemperatures);
  std::fill(std::begin(image.freqTuneOffset), std::end(image.freqTuneOffset), int16_t{0});
  std::fill(std::begin(image.roughGain), std::end(image.roughGain), uint8_t{0});
  // All 40 points are cleared first, then the 14 roll-off values go over the start (100 to 230
  // kHz); from 240 kHz on the correction is 0 dB.
  std::fill(std::begin(image.lowFreqFlatness), std::end(image.lowFreqFlatness), 0.0f);
  std::copy(std::begin(kNeutralFlatness), std::end(kNeutralFlatness), image.lowFreqFlatness);
  // The tables are filled as one flat run of floats; for the ZR80 this one has 11 * 7 * 525 =
  // 40425.
  std::fill_n(&image.rfCorrection[0][0][0], sizeof(image.rfCorrection) / sizeof(float), 0.0f);
  std::fill_n(&image.ifMagnitude[0][0][0], sizeof(image.ifMagnitude) / sizeof(float), 1.0f);
  std::fill_n(&image.ifPhase[0][0][0], sizeof(image.ifPhase) / sizeof(float), 0.0f);
  std::fill_n(&image.ifGain[0][0][0], sizeof(image.ifGain) / sizeof(float), 1.0f);
  std::fill_n(&image.preselCorrection[0][0][0], sizeof(image.preselCorrection) / sizeof(float), 0.0f);
}

// Row is deduced as everything below the temperature axis, so a single copy moves a whole
// temperature: float[7][525] for the ZR80's rfCorrection.
template <typename Row>
void CopyRow(Row* table, int from, int to) {
  std::memcpy(&table[to], &table[from], sizeof(Row));
}

template <typename Image>
bool PropagateCommon(Image& image, int from, int to) {
  // Both indices are checked before anything is written, and the result tells the callers whether
  // to copy their model's own tables too.
  if (from < 0 || from >= kTempCount || to < 0 || to >= kTempCount) return false;
  // The temperature is shifted by the nominal spacing instead of copied: from index 4 at 1.5 degC,
  // index 6 becomes 23.5 degC.
  image.calTemperatures[to] = image.calTemperatures[from] + 11.0f * static_cast<float>(to - from);
  CopyRow(image.rfCorrection, from, to);
  CopyRow(image.ifMagnitude, from, to);
  CopyRow(image.ifPhase, from, to);
  CopyRow(image.ifGain, from, to);
  CopyRow(image.preselCorrection, from, to);
  return true;
}

}  // namespace

double TempFromIndex(int i) { return -44.0 + 11.0 * std::clamp(i, 0, kTempCount - 1); }

size_t CalSizeUsed(bool isZR90) { return isZR90 ? kZR90FlashBytes : kZR80FlashBytes; }

uint32_t NewestCalDate(const ZR80CalData& image) { return NewestDate(image); }
uint32_t NewestCalDate(const ZR90CalData& image) { return NewestDate(image); }

bool HasFlashHeader(const uint8_t* image) { return AnyByteNotErased(image, kFlashHeaderSize); }

// Looks only at the 1024 bytes after the header: the first core's VCO table on a ZR80, the start
// of coreBandBias on a ZR90.
bool HasPretestData(const uint8_t* image) { return AnyByteNotErased(image + kFlashHeaderSize, 1024); }

// The date word lies at the same offset in both layouts, so the caller need not know the model.
bool HasCorrections(const uint8_t* image) { return ReadU32(image, kCorrectionsOffset) != kNoDate; }

bool HasCBBData(const ZR90CalData& image) {
  return AnyByteNotErased(&image.pretest.coreBandBias[0][0], sizeof(image.pretest.coreBandBias));
}

// One programmed field of the three is enough. The floats are compared as bits because 0xFFFFFFFF
// is a NaN, which as a float differs even from itself.
bool HasLOFTData(const ZR90CalData& image) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(&image);
  return ReadU32(bytes, offsetof(ZR90CalData, pretest.gateBiasFallback)) != 0xFFFFFFFFu ||
         ReadU32(bytes, offsetof(ZR90CalData, pretest.vva)) != 0xFFFFFFFFu ||
         image.pretest.loftA[0] != -1;
}

// Both channels must be programmed, judged by their first entry alone; a stored -1 there counts as
// erased.
bool HasOptIFData(const ZR90CalData& image) {
  return static_cast<uint32_t>(image.pretest.ifOutputA[0]) != 0xFFFFFFFFu &&
         static_cast<uint32_t>(image.pretest.ifOutputB[0]) != 0xFFFFFFFFu;
}

// The sum wraps modulo 2^32. Each blanked word adds 0xFFFFFFFF, which is -1, so the 160 timebase
// words and the checksum word together subtract 161. Since the stored checksum never enters the
// sum, the result can be written into the image without changing it.
uint32_t ComputeChecksum(const ZR90CalData& image) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(&image);
  uint32_t sum = 0;
  for (size_t offset = 0; offset < sizeof(image); offset += 4) {
    const bool blanked = offset == kChecksumWord ||
                         (offset >= kChecksumSkipBegin && offset < kChecksumSkipEnd);
    sum += blanked ? 0xFFFFFFFFu : ReadU32(bytes, offset);
  }
  return sum;
}

bool IsValidChecksum(const ZR90CalData& image) { return ComputeChecksum(image) == image.checksum; }

void BuildNeutralImage(ZR80CalData& image) {
  FillCommonNeutral(image);
  std::memset(image.chargePump, 3, sizeof(image.chargePump));
}

// The specific values have to follow the common fill, which sets the whole image to 0xFF. The
// integer imbalance tables would otherwise read -1 instead of no correction.
void BuildNeutralImage(ZR90CalData& image) {
  FillCommonNeutral(image);
  image.pretest.gateBiasFallback = -1.5f;
  std::fill(std::begin(image.pretest.vva), std::end(image.pretest.vva), 25.0f);
  std::fill(std::begin(image.ampGateBias), std::end(image.ampGateBias), -1.5f);
  std::memset(image.band5Imbalance, 0, sizeof(image.band5Imbalance));
  std::memset(image.band6ImbalanceA, 0, sizeof(image.band6ImbalanceA));
  std::memset(image.band6ImbalanceB, 0, sizeof(image.band6ImbalanceB));
}

void PropagateSingleTemp(ZR80CalData& image, int from, int to) {
  if (PropagateCommon(image, from, to)) CopyRow(image.chargePump, from, to);
}

// band5Imbalance has no temperature axis, so there is no row of it to copy.
void PropagateSingleTemp(ZR90CalData& image, int from, int to) {
  if (!PropagateCommon(image, from, to)) return;
  image.ampGateBias[to] = image.ampGateBias[from];
  CopyRow(image.band6ImbalanceA, from, to);
  CopyRow(image.band6ImbalanceB, from, to);
}

// The buffer must hold size bytes. A short file may already have overwritten part of it when false
// is returned; bytes beyond size in a longer file are ignored.
bool LoadImageFromFile(const char* path, void* image, size_t size) {
  if (path == nullptr || image == nullptr) return false;
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path, "rb"), &std::fclose);
  if (!file) return false;
  return std::fread(image, 1, size, file.get()) == size;
}

bool PreselectFilterInfo(int filter, double& low, double& high, double& binWidth) {
  if (filter < 0 || filter >= kPreselFilters) return false;
  low = kPreselectEdgesHz[filter][0];
  high = kPreselectEdgesHz[filter][1];
  // 32 points enclose 31 intervals: filter 1 gets 12 MHz / 31, about 387 kHz, and point 31 falls
  // on the upper edge.
  binWidth = (high - low) / (kPreselPoints - 1);
  return true;
}

}  // namespace zr
