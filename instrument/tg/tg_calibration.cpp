#include "instrument/tg/tg_calibration.h"

#include <cmath>

#include "instrument/base/little_endian.h"

namespace instrument {

namespace tg {
namespace {

constexpr double kHintBonusDb = 0.7;

// floor(x) limited to 0 .. entries - 1 (NaN: 0).
int ClampedIndex(double x, int entries) {
  const double index = std::floor(x);
  if (!(index >= 0.0)) return 0;
  if (index > entries - 1) return entries - 1;
  return static_cast<int>(index);
}

std::int16_t Int16At(const CalImage& image, int offset, int index) {
  return static_cast<std::int16_t>(LoadLE16(image.data() + offset + 2 * index));
}

// ----------------------------------------------------------- narrow model

struct NarrowBand {
  double below;  // Hz; the band ends here
  int offset;
  int entries;
  double origin;  // Hz of entry 0
  double step;    // Hz
};

// The last band has no upper end.
constexpr NarrowBand kNarrowBands[] = {
    {28e6, 0x44, 28, 1e6, 1e6},          {140e6, 0x7C, 22, 30e6, 5e6},
    {275e6, 0xA8, 14, 140e6, 1e7},       {550e6, 0xC4, 28, 280e6, 1e7},
    {1.1e9, 0xFC, 56, 550e6, 1e7},       {2.2e9, 0x16C, 112, 1.1e9, 1e7},
    {INFINITY, 0x24C, 222, 2.2e9, 1e7},
};

constexpr int kBitTableOffsets[5] = {0x408, 0x5C4, 0x780, 0x93C, 0xAF8};
constexpr int kBitTableEntries = 222;
constexpr double kBitTableStep = 20e6;

// ------------------------------------------------------------- wide model

struct WideBand {
  double below;
  int offset;
  int entries;
  double origin;
  double step;
};

// Below 16 MHz the origin sits a hair under 1 MHz, as the accessory's own
// tables were measured.
constexpr WideBand kWideBands[] = {
    {16e6, 0x44, 16, 0.999999e6, 1e6},  {140e6, 0x54, 24, 20e6, 5e6},
    {275e6, 0x6C, 14, 140e6, 1e7},      {550e6, 0x7A, 28, 280e6, 1e7},
    {1.1e9, 0x96, 56, 550e6, 1e7},      {2.2e9, 0xCE, 112, 1.1e9, 1e7},
    {4e9, 0x13E, 182, 2.2e9, 1e7},      {7.2e9, 0x1F4, 322, 4e9, 1e7},
    {INFINITY, 0x336, 582, 7.2e9, 1e7},
};

constexpr int kErrorRecordsOffset = 0x57C;
constexpr int kErrorRecordBytes = 16;
constexpr int kErrorRecordsUsed = 9;
// Records that lie wholly inside the image.
constexpr int kErrorRecords =
    (static_cast<int>(kImageBytes) - kErrorRecordsOffset - kErrorRecordsUsed) / kErrorRecordBytes + 1;

template <class Band, std::size_t N>
const Band& BandOf(const Band (&bands)[N], double hz) {
  for (const Band& band : bands) {
    if (hz < band.below) return band;
  }
  return bands[N - 1];
}

// Offsets of the wide model's output below setting 0, by band.
double WideOffset(double hz) {
  if (hz >= 7.2e9) return -0.7;
  if (hz >= 3.2e9) return -0.3;
  if (hz >= 2.2e9) return -((3.2e9 - hz) * 0.4 / 1e9 + 0.3);
  if (hz >= 16e6) return -0.7;
  if (hz >= 250e3) return 0.0;
  if (hz >= 150e3) return 0.2;
  return 0.4;
}

// The setting whose attenuation is closest to `wanted`; a distance must fall
// below `bestDistance` to count at all.
template <class Attenuation>
int ClosestSetting(int settings, double wanted, int hint, double bestDistance,
                   Attenuation&& attenuation) {
  int best = 0;
  for (int k = 0; k < settings; ++k) {
    double distance = std::fabs(wanted - attenuation(k));
    if (k == hint) distance -= kHintBonusDb;
    if (distance < bestDistance) {
      bestDistance = distance;
      best = k;
    }
  }
  return best;
}

}  // namespace

bool ImageHasCalibration(const CalImage& image) { return image[4] != kUnreadFill; }

bool ImageIsWideModel(const CalImage& image) { return LoadLE16(image.data()) == 2; }

double ImageTimebaseFactor(const CalImage& image) {
  const int trim = LoadLE16(image.data() + 2);
  if (trim < 28768 || trim > 36768) return 1.0;
  return 1.0 + (trim - 32768) * 1e-9;
}

int UncalibratedAttenSetting(double level) { return static_cast<int>(std::trunc(-5.0 - level)); }

double NarrowLevelAtSettingZero(const CalImage& image, double hz) {
  const NarrowBand& band = BandOf(kNarrowBands, hz);
  const int index = ClampedIndex((hz - band.origin) / band.step + 0.5, band.entries);
  const double level = 0.01 * Int16At(image, band.offset, index);
  const double slope = hz >= 28e6 ? 0.7 - hz * 1e-10 : 0.0;
  return level - slope;
}

int NarrowAttenSetting(const CalImage& image, double hz, double level, int hint) {
  const int column = ClampedIndex(hz / kBitTableStep, kBitTableEntries);
  double bitAttenuation[5];
  for (int bit = 0; bit < 5; ++bit) {
    bitAttenuation[bit] = 0.01 * Int16At(image, kBitTableOffsets[bit], column);
  }
  const double needed = level - NarrowLevelAtSettingZero(image, hz);
  return ClosestSetting(32, needed, hint, INFINITY, [&](int setting) {
    double sum = 0.0;
    for (int bit = 0; bit < 5; ++bit) {
      if ((setting >> bit) & 1) sum += bitAttenuation[bit];
    }
    return sum;
  });
}

double WideLevelAtSettingZero(const CalImage& image, double hz) {
  const WideBand& band = BandOf(kWideBands, hz);
  // The position is taken in single precision, as the accessory's tables
  // were made; below the first entry the first two extrapolate.
  const float position = static_cast<float>((hz - band.origin) / band.step);
  const int lower = ClampedIndex(position, band.entries);
  const int upper = lower + 1 < band.entries ? lower + 1 : band.entries - 1;
  const float fraction = lower == upper ? 0.0f : position - static_cast<float>(lower);
  const std::uint8_t* table = image.data() + band.offset;
  const double value = table[lower] * (1.0 - fraction) + table[upper] * static_cast<double>(fraction);
  return -0.1 * value + WideOffset(hz);
}

double WideAttenuation(const CalImage& image, double hz, int setting) {
  const int record = ClampedIndex(hz / 1e8, kErrorRecords);
  const std::uint8_t* bytes = image.data() + kErrorRecordsOffset + kErrorRecordBytes * record;
  auto error = [&](int n) { return bytes[n] * 0.02 - 2.56; };
  double correction;
  if (setting == 0) {
    correction = error(0);
  } else if (setting < 8) {
    correction = error(1) * (7 - setting) / 6.0 + error(2) * (setting - 1) / 6.0;
  } else {
    const int block = setting / 8;
    const int step = setting % 8;
    if (block == 1) {
      correction = error(3);
    } else if (block == 2) {
      correction = error(3) * step / 7.0;  // fades in from 0 over the block
    } else {
      correction = error(block + 1);
    }
  }
  return -0.5 * setting + correction;
}

int WideAttenSetting(const CalImage& image, double hz, double level, int hint) {
  // Output of setting k = level at setting 0 + 8 dB of headroom + its attenuation.
  const double needed = level - WideLevelAtSettingZero(image, hz) - 8.0;
  return ClosestSetting(64, needed, hint, 100.0,
                        [&](int setting) { return WideAttenuation(image, hz, setting); });
}

}  // namespace tg

}  // namespace instrument
