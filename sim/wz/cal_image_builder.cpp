/*
 * Builds one model's calibration image as a byte vector, starting from erased bytes and
 * overwriting just the parts the options ask for. A per-model table of offsets and dimensions
 * drives one shared routine for the tables the models have in common, and small routines with
 * fixed offsets add what the WZ50C and WZ50D hold beyond those. On a WZ50D the checksum has to
 * come last, because it sums bytes that the earlier steps write.
 */
#include "sim/wz/cal_image_builder.h"

#include <bit>
#include <cstring>

namespace sim::wz {
namespace {

constexpr std::uint8_t kCalImageErasedByte = 0xFF;
constexpr int kAttenSteps = 4;
constexpr int kGains = 4;

constexpr std::size_t kImageSize50A = 398384;
constexpr std::size_t kImageSize50C = 603472;
constexpr std::size_t kImageSize50D = 676268;

constexpr std::size_t kSerialOffset = 0;
constexpr std::size_t kFirmwareOffset = 10;
constexpr std::size_t kHeaderBytes = 256;

struct Layout {
  std::vector<int> rfPoints;  // per table or band
  int temperatures = 0;       // calibration temperatures
  std::size_t rfOffset = 0;
  std::size_t ifOffset = 0;
  int ifTables = 0;
  int ifRowFloats = 0;
  std::size_t slopeOffset = 0;  // 0: none
  std::size_t temperatureOffset = 0;
  std::size_t triggerOffset = 0;
  int triggerBands = 0;
  std::size_t ratioOffset = 0;  // 0: none
};

// The RF, IF, slope, temperature and trigger regions lie back to back, so changing one count moves
// the offsets after it. On the WZ50A, 700 RF points x 16 x 8 temperatures x 4 bytes make 358400,
// which from byte 256 ends at 358656, where the IF tables start.
Layout LayoutOf(Model model) {
  switch (model) {
    case Model::kWZ50A:
      return {{41, 20, 197, 116, 166, 160}, 8, 256, 358656, 4, 301, 0, 397184, 397216, 4, 397344};
    case Model::kWZ50C1:
      return {{105, 94, 31, 32, 58, 40, 24, 1, 10, 30}, 12, 876, 327276, 10, 384, 511596, 600876,
              600924, 10, 601408};
    // This revision splits the bands differently from the C1, but both total 425 points, which is
    // why the offsets agree.
    case Model::kWZ50C2:
      return {{105, 94, 31, 32, 53, 45, 20, 5, 10, 30}, 12, 876, 327276, 10, 384, 511596, 600876,
              600924, 10, 601408};
    case Model::kWZ50D:
      return {{105, 6, 4, 5, 7, 10, 15, 20, 23, 7, 53, 60, 69, 41}, 12, 1816, 328216, 14, 384,
              586264, 675544, 675592, 14, 0};
  }
  return {};
}

// The argument's type decides how many bytes are written: an option changed from float to double
// would run over its neighbour. The caller must keep `at` plus that size within the image.
template <typename T>
void Put(std::vector<std::uint8_t>& image, std::size_t at, T value) {
  static_assert(std::endian::native == std::endian::little);
  std::memcpy(image.data() + at, &value, sizeof value);
}

// Gain 3 at attenuation step 1 gives 30 - 10 = 20 dB.
float DefaultRf(const RfCell& cell) {
  return 10.0f * static_cast<float>(cell.gain) - 10.0f * static_cast<float>(cell.attenuation);
}

// The factory's calibration temperatures: 15..85 degrees C in 10-degree
// steps on the WZ50A, 5..115 on the others.
float CalibrationTemperature(Model model, int index) {
  return (model == Model::kWZ50A ? 15.0f : 5.0f) + 10.0f * static_cast<float>(index);
}

void WriteTables(std::vector<std::uint8_t>& image, const Layout& l, const CalImageOptions& o) {
  // Calling an empty std::function throws, so an unset rfValue is replaced once, before the loops.
  const auto rf = o.rfValue ? o.rfValue : std::function<float(const RfCell&)>(DefaultRf);
  // `at` runs on through all five loops, so their nesting is the order in flash, with the point
  // varying fastest. On the WZ50A, table 1 starts at 256 + 41 x 16 x 8 x 4 = 21248.
  std::size_t at = l.rfOffset;
  for (int table = 0; table < static_cast<int>(l.rfPoints.size()); ++table) {
    for (int a = 0; a < kAttenSteps; ++a) {
      for (int g = 0; g < kGains; ++g) {
        for (int t = 0; t < l.temperatures; ++t) {
          for (int p = 0; p < l.rfPoints[table]; ++p, at += 4) Put(image, at, rf({table, a, g, t, p}));
        }
      }
    }
  }
  const int ifFloats = l.ifTables * l.temperatures * l.ifRowFloats;
  for (int i = 0; i < ifFloats; ++i) Put(image, l.ifOffset + 4 * static_cast<std::size_t>(i), o.ifValue);
  if (l.slopeOffset != 0) {
    // 22320 floats take 89280 bytes and end exactly where the temperatures start.
    constexpr int kSlopeFloats = 12 * 310 * 6;
    for (int i = 0; i < kSlopeFloats; ++i) Put(image, l.slopeOffset + 4 * static_cast<std::size_t>(i), 0.0f);
  }
  for (int t = 0; t < l.temperatures; ++t) {
    Put(image, l.temperatureOffset + 4 * static_cast<std::size_t>(t), CalibrationTemperature(o.model, t));
    // The band varies fastest: on the WZ50D, temperature 1 and band 2 is float 16, at byte 675656.
    for (int b = 0; b < l.triggerBands; ++b) {
      Put(image, l.triggerOffset + 4 * static_cast<std::size_t>(t * l.triggerBands + b), o.triggerDelay);
    }
  }
  if (l.ratioOffset != 0) Put(image, l.ratioOffset, o.oscillatorRatio);
}

void WriteRoughGains(std::vector<std::uint8_t>& image, std::size_t a, std::size_t b,
                     const CalImageOptions& o) {
  constexpr std::size_t kPoints = 310;
  std::memset(image.data() + a, o.roughGainA, kPoints);
  std::memset(image.data() + b, o.roughGainB, kPoints);
}

void Write50CExtras(std::vector<std::uint8_t>& image, const CalImageOptions& o) {
  constexpr std::size_t kTimebaseOffset = 601424;
  constexpr std::size_t kSlots = 256;
  WriteRoughGains(image, 256, 566, o);
  // Slot 255 ends at 601424 + 2048 = 603472, the image size, so further entries are dropped. Slots
  // without an entry stay erased.
  for (std::size_t i = 0; i < o.timebaseCorrections.size() && i < kSlots; ++i) {
    Put(image, kTimebaseOffset + 8 * i, o.timebaseCorrections[i]);
  }
}

void Write50DFront(std::vector<std::uint8_t>& image, const CalImageOptions& o) {
  constexpr std::size_t kTuningOffset = 256;
  constexpr std::size_t kSlots = 256;
  constexpr std::size_t kCbbOffset = 768;
  constexpr int kCbbWords = 201;
  // The slots end at byte 768, where the core band bias begins, so a longer list is cut off there.
  for (std::size_t i = 0; i < o.tuningWords.size() && i < kSlots; ++i) {
    Put(image, kTuningOffset + 2 * i, o.tuningWords[i]);
  }
  if (o.withCoreBandBias) {
    for (int i = 0; i < kCbbWords; ++i) Put(image, kCbbOffset + 2 * static_cast<std::size_t>(i), FixtureCoreBandBias(i));
  }
}

void Write50DCalibration(std::vector<std::uint8_t>& image, const CalImageOptions& o) {
  // The 12 offsets end at byte 1814, and the two bytes before the RF tables stay erased.
  constexpr std::size_t kOffsetsAt = 1790;
  WriteRoughGains(image, 1170, 1480, o);
  for (std::size_t i = 0; i < o.temperatureTuningOffsets.size(); ++i) {
    Put(image, kOffsetsAt + 2 * i, o.temperatureTuningOffsets[i]);
  }
}

// Header and tuning words lie below byte 768 and do not affect the sum, while an erased word
// counts as 0xFFFFFFFF. The corrupt variant differs for any sum, since unsigned addition wraps
// 0xFFFFFFFF to 0.
void Write50DChecksum(std::vector<std::uint8_t>& image, const CalImageOptions& o) {
  constexpr std::size_t kFirst = 768;
  constexpr std::size_t kChecksumAt = 676264;
  std::uint32_t sum = 0;
  for (std::size_t at = kFirst; at < kChecksumAt; at += 4) {
    std::uint32_t word = 0;
    std::memcpy(&word, image.data() + at, 4);
    sum += word;
  }
  Put(image, kChecksumAt, o.corruptChecksum ? sum + 1 : sum);
}

}  // namespace

std::size_t CalibrationImageSize(Model model) {
  switch (model) {
    case Model::kWZ50A: return kImageSize50A;
    case Model::kWZ50C1:
    case Model::kWZ50C2: return kImageSize50C;
    case Model::kWZ50D: return kImageSize50D;
  }
  return 0;
}

std::vector<std::uint8_t> BuildCalibrationImage(const CalImageOptions& o) {
  std::vector<std::uint8_t> image(CalibrationImageSize(o.model), kCalImageErasedByte);
  if (!o.blankHeader) {
    // A written header is zero outside its two fields; a blank one keeps the erased bytes.
    std::memset(image.data(), 0, kHeaderBytes);
    Put(image, kSerialOffset, o.serial);
    Put(image, kFirmwareOffset, o.firmware);
  }
  const bool wz50d = o.model == Model::kWZ50D;
  if (wz50d) Write50DFront(image, o);
  if (o.calibrated) {
    WriteTables(image, LayoutOf(o.model), o);
    if (wz50d) {
      Write50DCalibration(image, o);
    } else if (o.model != Model::kWZ50A) {
      Write50CExtras(image, o);
    }
  }
  // This runs for an uncalibrated unit too, whose erased tables then enter the sum.
  if (wz50d) Write50DChecksum(image, o);
  return image;
}

// Word 200, the last one written to an image, is 1600.
std::uint16_t FixtureCoreBandBias(int i) { return static_cast<std::uint16_t>(1000 + 3 * i); }

std::vector<std::uint8_t> FixtureBootImage() {
  std::vector<std::uint8_t> image(4096);
  image[0] = 'C';
  image[1] = 'Y';
  // The cast keeps the low byte: i = 37 gives 259 - 256 = 3.
  for (std::size_t i = 2; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7);
  return image;
}

}  // namespace sim::wz
