// Calibration blocks with entries that were never programmed (erased memory:
// all bytes 0xFF, a NaN as a double or a float). Built from the images with
// known tables (cal_image_builder.h) with chosen entries erased: every level
// stays finite; where an entry is erased it brings no temperature change, or
// no correction at all where the reference block (6) lacks it too; elsewhere
// the level is the intact image's.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "kq/core/calibration/corrections10.h"
#include "kq/core/calibration/corrections30.h"
#include "kq/tests/calibration/cal_image_builder.h"
#include "kq/tests/calibration/scripted_link.h"

namespace kq_test {
namespace {

using namespace kq;


using Image = std::vector<uint8_t>;
using Eraser = void (*)(Image&);

void Erase(Image& image, std::size_t offset, std::size_t bytes) {
  for (std::size_t i = 0; i < bytes; ++i) image.at(offset + i) = 0xFF;
}

// ---------------------------------------------------------------- KQ10

constexpr std::size_t kKQ10BlockDoubles = 3581;

void EraseKQ10Double(Image& image, int block, int index) {
  Erase(image, 8 * (kKQ10BlockDoubles * block + index), 8);
}
void EraseKQ10Block(Image& image, int block) {
  Erase(image, 8 * kKQ10BlockDoubles * block, 8 * kKQ10BlockDoubles);
}
// Every table's entry at low-band point i (i MHz), in every block: the
// amplitude tables of the four attenuation steps, the preamplifier table
// (read at the low-band index too) and the IF-type-1 table.
void EraseKQ10LowBandPoint(Image& image, int i) {
  for (int t = 0; t < 16; ++t) {
    for (int a = 0; a < 4; ++a) EraseKQ10Double(image, t, 104 + 576 * a + i);
    EraseKQ10Double(image, t, 2558 + i);
    EraseKQ10Double(image, t, 2984 + i);
  }
}
// The same at high-band point i (150 MHz + i x 10 MHz).
void EraseKQ10HighBandPoint(Image& image, int i) {
  for (int t = 0; t < 16; ++t) {
    for (int a = 0; a < 4; ++a) EraseKQ10Double(image, t, 254 + 576 * a + i);
    EraseKQ10Double(image, t, 2558 + i);
    EraseKQ10Double(image, t, 3134 + i);
  }
}

// What the erased image's level must equal.
enum class Expect {
  kIntact,       // the intact image's at the same temperature
  kReference,    // the intact image's at the reference block's 28 degrees C
  kUncorrected,  // no temperature correction at all: a wholly erased block's
};

struct KQ10Case {
  const char* what;
  Eraser erase;
  double freq;
  int atten;
  IFFreqType ifType;
  bool preamp;
  double temperature;  // blocks sit at 10 + 3t degrees C
  Expect expect;
};

const KQ10Case kKQ10Cases[] = {
    {"low-band point never programmed", [](Image& b) { EraseKQ10LowBandPoint(b, 10); }, 10e6, 1, 1, true, 40,
     Expect::kUncorrected},
    {"low-band point never programmed, next points", [](Image& b) { EraseKQ10LowBandPoint(b, 10); }, 12e6, 1, 1,
     true, 40, Expect::kIntact},
    {"high-band point never programmed", [](Image& b) { EraseKQ10HighBandPoint(b, 85); }, 1e9, 2, 1, true, 40,
     Expect::kUncorrected},
    {"high-band point never programmed, other points", [](Image& b) { EraseKQ10HighBandPoint(b, 85); }, 1.2e9, 2,
     1, true, 40, Expect::kIntact},
    // Block 8 (34 degrees C) has no temperature: 35.5 cannot be placed
    // between blocks 8 and 9, so block 6 stands alone.
    {"block never programmed", [](Image& b) { EraseKQ10Block(b, 8); }, 10e6, 1, 1, true, 35.5,
     Expect::kReference},
    {"block never programmed, other blocks", [](Image& b) { EraseKQ10Block(b, 8); }, 10e6, 1, 1, true, 40,
     Expect::kIntact},
    {"reference block never programmed", [](Image& b) { EraseKQ10Block(b, 6); }, 1e9, 0, 1, true, 40,
     Expect::kUncorrected},
    {"reference block never programmed, bracket on it", [](Image& b) { EraseKQ10Block(b, 6); }, 10e6, 3, 1, true,
     29.5, Expect::kUncorrected},
    // Block 8's amplitude entry at 10 MHz, step 1, alone: at block 8's own
    // temperature it reads as the reference's.
    {"one entry damaged in one block", [](Image& b) { EraseKQ10Double(b, 8, 104 + 576 + 10); }, 10e6, 1, 0, false,
     34, Expect::kReference},
    {"one entry damaged in one block, other step", [](Image& b) { EraseKQ10Double(b, 8, 104 + 576 + 10); }, 10e6,
     2, 0, false, 34, Expect::kIntact},
};

double KQ10Level(Image& block, Image& eeprom, const KQ10Case& c, double temperature) {
  ScriptedLink link;
  Corrections10 model(block.data(), eeprom.data(), 2);
  EXPECT_EQ(model.Initialize(link), kqNoError);
  model.temperature = temperature;
  model.preamp = c.preamp;
  return model.GetCorrectionAt(c.freq, c.atten, 0, c.ifType, 0.0, -1);
}

TEST(ErasedCalibrationEntriesTest, KQ10LevelsStayFiniteAndUncorrectedWhereErased) {
  Image eeprom = BuildKQ10Eeprom();
  Image intact = BuildKQ10Block();
  Image blank(intact.size(), 0xFF);
  // The uncorrected level is the EEPROM image's alone: at 10 MHz, step 1,
  // gain 0 the same as the intact unit at the reference temperature.
  const KQ10Case pin{"", nullptr, 10e6, 1, 0, false, 40, Expect::kUncorrected};
  EXPECT_NEAR(KQ10Level(blank, eeprom, pin, 40), 13.00875, 1e-9);

  for (const KQ10Case& c : kKQ10Cases) {
    SCOPED_TRACE(c.what);
    Image erased = intact;
    c.erase(erased);
    const Image image = erased;
    const double level = KQ10Level(erased, eeprom, c, c.temperature);
    EXPECT_EQ(erased, image);  // the image itself (what is cached) stays as read
    ASSERT_TRUE(std::isfinite(level));
    const double expected = c.expect == Expect::kUncorrected ? KQ10Level(blank, eeprom, c, c.temperature)
                            : c.expect == Expect::kReference ? KQ10Level(intact, eeprom, c, 28)
                                                             : KQ10Level(intact, eeprom, c, c.temperature);
    EXPECT_NEAR(level, expected, 1e-9);
    if (c.expect != Expect::kIntact) {
      EXPECT_GT(std::fabs(level - KQ10Level(intact, eeprom, c, c.temperature)), 0.01);
    }
  }
}

// ---------------------------------------------------------------- KQ30

constexpr std::size_t kKQ30BlockBytes = 47634;

void EraseKQ30Block(Image& image, int block) { Erase(image, kKQ30BlockBytes * block, kKQ30BlockBytes); }
// IF-clip row r (global, 0..1920), all five columns, of one block.
void EraseKQ30ClipRow(Image& image, int block, int r) {
  for (int j = 0; j < 5; ++j) Erase(image, kKQ30BlockBytes * block + 416 + 7684 * j + 4 * r, 4);
}
// 1 GHz is band 1's row 85: global row 66 + 85.
constexpr int kRowAt1GHz = 151;

enum class Lookup { kCorrection, kBroadband };

struct KQ30Case {
  const char* what;
  Eraser erase;
  Lookup lookup;
  double freq;
  int atten;
  IFFreqType ifType;
  double ifOffset;
  double temperature;  // blocks sit at 5t degrees C
  Expect expect;       // kUncorrected: the value below
  double uncorrected;  // dBm (correction) or linear (broadband)
};

const KQ30Case kKQ30Cases[] = {
    // Block 7 (35 degrees C) has no temperature: 32.5 falls between blocks 7
    // and 8 and cannot be placed there, so block 6 stands alone.
    {"block never programmed", [](Image& b) { EraseKQ30Block(b, 7); }, Lookup::kCorrection, 1e9, 1, 0, 0, 32.5,
     Expect::kReference, 0},
    {"block never programmed, other blocks", [](Image& b) { EraseKQ30Block(b, 7); }, Lookup::kCorrection, 1e9, 1,
     0, 0, 20, Expect::kIntact, 0},
    {"block never programmed, broadband", [](Image& b) { EraseKQ30Block(b, 7); }, Lookup::kBroadband, 1e9, 1, 0, 0,
     32.5, Expect::kReference, 0},
    {"clip row damaged in one block", [](Image& b) { EraseKQ30ClipRow(b, 7, kRowAt1GHz); }, Lookup::kCorrection,
     1e9, 1, 0, 0, 32.5, Expect::kReference, 0},
    {"clip row damaged in one block, other rows", [](Image& b) { EraseKQ30ClipRow(b, 7, kRowAt1GHz); },
     Lookup::kCorrection, 1.2e9, 1, 0, 0, 32.5, Expect::kIntact, 0},
    // The clip row brings nothing: the gain-1 offset (2 dB) and -3 dB remain.
    {"clip row never programmed",
     [](Image& b) {
       for (int t = 0; t < 12; ++t) EraseKQ30ClipRow(b, t, kRowAt1GHz);
     },
     Lookup::kCorrection, 1e9, 1, 0, 0, 32.5, Expect::kUncorrected, -5.0},
    // IF type 1 response point 26 (-5 kHz) of block 6: ratio 1.0 in place of
    // 1.02; the clip -13.11 - 2 dB, the decimator 0.007 dB, -3 dB.
    {"IF response point erased", [](Image& b) { Erase(b, 6 * kKQ30BlockBytes + 8 * 26 + 4, 4); },
     Lookup::kCorrection, 1e9, 1, 1, -5000, 30, Expect::kUncorrected, -18.117},
    {"IF response point erased, other points", [](Image& b) { Erase(b, 6 * kKQ30BlockBytes + 8 * 26 + 4, 4); },
     Lookup::kCorrection, 1e9, 1, 1, 5000, 30, Expect::kIntact, 0},
    // The reference block's gain-1 offset: no offset in any block.
    {"gain-1 offset never programmed", [](Image& b) { Erase(b, 6 * kKQ30BlockBytes + 47614, 4); },
     Lookup::kCorrection, 1e9, 1, 0, 0, 30, Expect::kUncorrected, -17.11},
    {"whole block never programmed", [](Image& b) { Erase(b, 0, b.size()); }, Lookup::kCorrection, 1e9, 1, 0, 0,
     30, Expect::kUncorrected, -3.0},
    {"whole block never programmed, broadband", [](Image& b) { Erase(b, 0, b.size()); }, Lookup::kBroadband, 1e9,
     1, 0, 0, 30, Expect::kUncorrected, 1.0},
};

double KQ30Level(Image& block, const KQ30Case& c, double temperature) {
  ScriptedLink link;
  Image eeprom(4096, 0);
  Corrections30 model(block.data(), eeprom.data(), 4);
  EXPECT_EQ(model.Initialize(link), kqNoError);
  model.temperature = temperature;
  if (c.lookup == Lookup::kBroadband) return model.CalcBBAmp(c.freq, c.atten, 10, 550, false);
  return model.GetCorrectionAt(c.freq, c.atten, 1, c.ifType, c.ifOffset, -1);
}

TEST(ErasedCalibrationEntriesTest, KQ30LevelsStayFiniteAndUncorrectedWhereErased) {
  Image intact = BuildKQ30Block();
  for (const KQ30Case& c : kKQ30Cases) {
    SCOPED_TRACE(c.what);
    Image erased = intact;
    c.erase(erased);
    const Image image = erased;
    const double level = KQ30Level(erased, c, c.temperature);
    EXPECT_EQ(erased, image);
    ASSERT_TRUE(std::isfinite(level));
    const double expected = c.expect == Expect::kUncorrected ? c.uncorrected
                            : c.expect == Expect::kReference ? KQ30Level(intact, c, 30)
                                                             : KQ30Level(intact, c, c.temperature);
    EXPECT_NEAR(level, expected, 1e-4 * std::max(1.0, std::fabs(expected)));
    // (The fixture's broadband amplitude does not change with temperature.)
    if (c.expect != Expect::kIntact && c.lookup == Lookup::kCorrection) {
      EXPECT_GT(std::fabs(level - KQ30Level(intact, c, c.temperature)), 1e-3);
    }
  }
}

}  // namespace
}  // namespace kq_test
