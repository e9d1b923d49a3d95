/*
 * Works out the synthesizer settings for a requested VCO frequency. GetLOSetupValues looks up N in
 * a table expanded at compile time and derives the dividers, the mixer side and the DDS offset.
 * GetVCOSetupValues reads the unit's own core, band and bias table, corrects for temperature and
 * then computes the charge pump. That table holds placeholder defaults until SetCoreBandBias
 * replaces it, so the pretest data should be loaded before tuning. The start-up register pairs are
 * served separately, by index.
 */
#include "zr/core/frontend/zr90_translation_loop.h"

#include <algorithm>
#include <cmath>

namespace zr {

namespace {

// Feedback divider N per 3.90625 MHz of VCO frequency from 8000 MHz, as runs:
// {first record of the run, N}; the run lasts until the next pair's record.
struct NRun {
  int first;
  uint16_t n;
};
// The first run must start at record 0 and the starts must rise, or BuildNTable leaves zeros or
// overwrites entries. As an example, {48, 60} followed by {56, 58} gives N = 60 to records 48..55.
constexpr NRun kNRuns[] = {
    {0, 92}, {4, 88}, {8, 84}, {13, 80}, {19, 76}, {25, 72}, {32, 68}, {40, 64}, {48, 60},
    {56, 58}, {57, 60}, {59, 56}, {67, 54}, {71, 52}, {80, 50}, {84, 48}, {98, 46}, {102, 44},
    {115, 42}, {120, 40}, {141, 38}, {148, 36}, {169, 34}, {175, 104}, {179, 100}, {183, 96},
    {188, 92}, {193, 88}, {197, 84}, {203, 80}, {209, 76}, {215, 72}, {222, 68}, {228, 65},
    {229, 70}, {240, 75}, {249, 80}, {258, 85}, {265, 90}, {272, 95}, {278, 100}, {285, 105},
    {291, 110}, {295, 35}, {301, 37}, {308, 38}, {315, 40}, {335, 42}, {342, 43}, {348, 45},
    {364, 47}, {368, 48}, {373, 50}, {387, 52}, {392, 53}, {395, 55}, {405, 57}, {409, 58},
    {413, 60}, {423, 62}, {425, 63}, {428, 65}, {437, 67}, {439, 70}, {440, 68}, {442, 70},
    {450, 75}, {461, 80}, {470, 85}, {479, 90}, {486, 95}, {493, 100}, {499, 105}, {504, 110},
    {509, 115}, {516, 110}, {521, 105}, {528, 100}, {535, 95}, {542, 90}, {551, 85}, {560, 80},
    {571, 75}, {584, 70}, {594, 68}, {598, 67}, {602, 65}, {611, 63}, {614, 62}, {618, 60},
    {631, 58}, {635, 57}, {639, 55}, {655, 53}, {661, 52}, {667, 50}, {683, 48}, {689, 47},
    {696, 45}, {722, 43}, {730, 130}, {733, 125}, {738, 120}, {744, 115}, {745, 120}, {753, 126},
    {760, 132}, {763, 42}, {766, 44}, {775, 45}, {783, 46}, {791, 48}, {811, 50}, {817, 51},
    {822, 52}, {828, 54}, {844, 56}, {850, 57}, {856, 58}, {860, 60}, {872, 62}, {876, 63},
    {880, 64}, {885, 66}, {896, 68}, {899, 69}, {902, 70}, {906, 72}, {916, 74}, {919, 75},
    {921, 76}, {924, 78}, {933, 80}, {936, 81}, {938, 84}, {939, 82}, {940, 84}, {950, 90},
    {962, 96}, {973, 102}, {983, 108}, {992, 114}, {1001, 120}, {1007, 126}, {1013, 132},
    {1019, 138}, {1024, 144}, {1025, 138}, {1029, 132}, {1036, 126}, {1043, 120}, {1051, 114},
    {1061, 108}, {1070, 102}, {1082, 96}, {1095, 90}, {1109, 84}, {1128, 78}, {1147, 72},
    {1173, 66}, {1203, 60}, {1236, 54}, {1286, 156}, {1291, 150}, {1299, 144}, {1305, 138},
    {1312, 132}, {1318, 126}, {1327, 120}, {1336, 114}, {1345, 108}, {1357, 102}, {1369, 96},
    {1384, 90}, {1400, 84}, {1420, 78}, {1440, 72}, {1489, 76}, {1498, 80}, {1519, 84},
    {1526, 88}, {1550, 92}, {1555, 96}, {1571, 100}, {1578, 104}, {1593, 112}, {1595, 108},
    {1597, 112}, {1611, 120}, {1626, 128}, {1639, 136}, {1652, 144}, {1663, 152}, {1673, 160},
    {1682, 168}, {1691, 176}, {1700, 56}, {1716, 60}, {1732, 64}, {1768, 68}, {1779, 72},
    {1812, 76}, {1823, 80}, {1850, 84}, {1857, 88}, {1879, 92}, {1887, 96}, {1906, 100},
    {1911, 104}, {1929, 108}, {1934, 112}, {1946, 120}, {1965, 128}, {1980, 136}, {1993, 144},
    {2004, 152}, {2015, 160}, {2025, 168}, {2034, 176}, {2042, 184}};

// 8000 MHz / 3.90625 MHz is 2048 steps, plus one record for the upper end itself.
constexpr int kNRecords = 2049;  // 8000 .. 16000 MHz in 3.90625 MHz records

constexpr std::array<uint16_t, kNRecords> BuildNTable() {
  std::array<uint16_t, kNRecords> table{};
  const int runs = static_cast<int>(std::size(kNRuns));
  for (int r = 0; r < runs; ++r) {
    // The last run has no successor and extends to the end of the table.
    const int end = r + 1 < runs ? kNRuns[r + 1].first : kNRecords;
    for (int i = kNRuns[r].first; i < end; ++i) table[i] = kNRuns[r].n;
  }
  return table;
}
constexpr std::array<uint16_t, kNRecords> kNTable = BuildNTable();

struct ADFPair {
  uint8_t reg;
  uint8_t value;
};

// ADF4372 start-up: the tracking-loop set, written in this order.
constexpr ADFPair kTrackingInit[] = {
    {0x00, 0x18}, {0x01, 0x00}, {0x7C, 0x00}, {0x73, 0x00}, {0x72, 0x32}, {0x71, 0x60},
    {0x70, 0x03}, {0x6F, 0x00}, {0x6E, 0x00}, {0x52, 0xF4}, {0x47, 0xC0}, {0x41, 0x28},
    {0x40, 0x50}, {0x3F, 0x80}, {0x3E, 0x0C}, {0x3D, 0x00}, {0x3A, 0x55}, {0x39, 0x07},
    {0x38, 0x12}, {0x37, 0xAF}, {0x36, 0x30}, {0x35, 0x4C}, {0x34, 0x3E}, {0x33, 0x0C},
    {0x32, 0x04}, {0x31, 0xA7}, {0x30, 0x3F}, {0x2F, 0x0A}, {0x2E, 0x0A}, {0x2D, 0x09},
    {0x2C, 0x24}, {0x2B, 0x01}, {0x2A, 0x00}, {0x28, 0x03}, {0x27, 0xC5}, {0x26, 0x32},
    {0x25, 0x0E}, {0x24, 0x80}, {0x23, 0x02}, {0x22, 0x00}, {0x20, 0x1C}, {0x1F, 0x01},
    {0x1E, 0xA8}, {0x1D, 0x00}, {0x1C, 0x00}, {0x1B, 0x00}, {0x1A, 0x03}, {0x19, 0xE8},
    {0x18, 0x00}, {0x17, 0x00}, {0x16, 0x00}, {0x15, 0x00}, {0x14, 0x00}, {0x12, 0x00},
    {0x11, 0x00}, {0x10, 0x64}};
static_assert(std::size(kTrackingInit) == ZR90TranslationLoop::kADFInitPairs);

// The calibration set differs from the tracking-loop set in these registers.
constexpr ADFPair kCalibrationChanges[] = {{0x00, 0x00}, {0x38, 0x00}, {0x37, 0x00}, {0x34, 0x9E},
                                           {0x2B, 0x00}, {0x23, 0x00}, {0x20, 0x04}, {0x1E, 0x18},
                                           {0x16, 0x80}, {0x12, 0x40}, {0x10, 0x28}};

// Copies the tracking set and patches values by register number, so both sets share one order and
// one length. A change whose register is not in the tracking set would have no effect.
constexpr std::array<ADFPair, ZR90TranslationLoop::kADFInitPairs> BuildCalibrationInit() {
  std::array<ADFPair, ZR90TranslationLoop::kADFInitPairs> table{};
  for (int i = 0; i < ZR90TranslationLoop::kADFInitPairs; ++i) {
    table[i] = kTrackingInit[i];
    for (const ADFPair& change : kCalibrationChanges) {
      if (change.reg == table[i].reg) table[i].value = change.value;
    }
  }
  return table;
}
constexpr auto kCalibrationInit = BuildCalibrationInit();

const ADFPair& InitPair(int i, bool cal) {
  i = std::clamp(i, 0, ZR90TranslationLoop::kADFInitPairs - 1);
  return cal ? kCalibrationInit[i] : kTrackingInit[i];
}

// Callers keep the VCO frequency inside 8000..16000 MHz; the clamps only keep
// a stray value from reading outside the tables.
int NRecord(double mhz) {
  // Subtracting 7999 rather than 8000 gives 1 MHz of margin, so a frequency rounded slightly below
  // a record's start still finds that record. 12000 MHz gives 4001 / 3.90625 = 1024.3, record
  // 1024, N = 144.
  return static_cast<int>(std::clamp(std::floor((mhz - 7999.0) / 3.90625), 0.0, static_cast<double>(kNRecords - 1)));
}

}  // namespace

ZR90TranslationLoop::ZR90TranslationLoop() {
  // Defaults: core 1, bias 3 and a band that counts 0..127 and repeats.
  for (int i = 0; i < kZR90VCOEntries; ++i) vco_[i] = {1, static_cast<uint32_t>(i & 127), 3};
}

void ZR90TranslationLoop::SetCoreBandBias(const ZR90PretestData& pretest) {
  // Rows 0, 1 and 2 of the pretest data are core, band and bias; every entry is replaced.
  for (int i = 0; i < kZR90VCOEntries; ++i) {
    vco_[i] = {pretest.coreBandBias[0][i], pretest.coreBandBias[1][i], pretest.coreBandBias[2][i]};
  }
}

uint32_t ZR90TranslationLoop::GetADFInitAddr(int i, bool cal) { return InitPair(i, cal).reg; }
uint32_t ZR90TranslationLoop::GetADFInitData(int i, bool cal) { return InitPair(i, cal).value; }

uint32_t ZR90TranslationLoop::GetNdiv(double mhz) { return kNTable[NRecord(mhz)]; }

// Divides the VCO down to a, near 1000 MHz, and mixes it with b, the same signal divided by the
// feedback divider; the DDS covers what is left to 1000. At 10000 MHz: N = 115, h = 5000, divider
// 5, a = 1000, b = 43.48, m = 956.52, so the offset is 43.48 MHz below the reference and mixerSide
// is set.
void ZR90TranslationLoop::GetLOSetupValues(double mhz, ZR90LOSetup* setup) {
  const uint32_t n = GetNdiv(mhz);
  const bool high = mhz > 12000.0;
  const double h = mhz * (high ? 0.25 : 0.5);
  // These limits keep h / divider between about 857 and 1143 MHz over the whole VCO range.
  const uint32_t divider = h < 3428.5714 ? 3 : h < 4444.4444 ? 4 : h < 5454.5455 ? 5 : 6;
  // N counts against half the VCO frequency, so it is halved where the VCO is quartered. The
  // table's entries above 12000 MHz are all even, so nothing is lost, and feedbackDivider below
  // restores the full N. A new odd entry there would break this.
  const uint32_t nLoop = high ? n / 2 : n;
  const double a = h / divider;
  const double b = h / nLoop;
  // With these limits, a below 1000 ends up as a + b and a from 1000 up as a - b. At 14000 MHz, a
  // = 875 and b = 79.55 give m = 954.55, the sum, with mixerSide 0.
  const double side = ((a > 915.0 && a < 1000.0) || a > 1085.0) ? 1042.5 : 957.5;
  const double m = side > a ? a + b : a - b;

  setup->highBand = high;
  setup->loopDivider = divider;
  setup->aboveReference = m > 1000.0;
  setup->mixerSide = a > m;
  setup->ddsOffsetMHz = std::fabs(1000.0 - m);
  setup->feedbackDivider = nLoop << (high ? 1 : 0);
}

void ZR90TranslationLoop::GetVCOSetupValues(double mhz, float temperature, int cpScale,
                                            ZR90VCOControl* control) const {
  // The VCO bands drift with temperature (about 60 ppm/degC from 33 degC);
  // near the ends of the range the shift is applied as a band offset instead.
  double lookup = mhz * (1.0 + (temperature - 33.0) * 6e-5);
  int bandCorrection = 0;
  // At 43 degC a request for 16000 MHz would look up 16009.6, past the end. The unshifted
  // frequency is used instead and the band moves by floor(-0.77 + 0.5) = -1.
  if (lookup > 16004.0 || lookup < 7996.0) {
    lookup = mhz;
    bandCorrection = static_cast<int>(std::floor((33.0 - temperature) * 0.077 + 0.5));
  }
  // Clamped before the conversion: a frequency far outside the VCO range
  // (an admin step, say) must not overflow the int.
  const int index = static_cast<int>(
      std::clamp(std::floor((lookup - 7992.2) / 15.625), 0.0, static_cast<double>(kZR90VCOEntries - 1)));
  const VCOEntry& entry = vco_[index];
  control->core = entry.core;
  // Added as signed values and clamped before the conversion back, since a band of 0 with a
  // negative correction would otherwise wrap to a huge number.
  control->band = static_cast<uint32_t>(std::clamp(static_cast<int>(entry.band) + bandCorrection, 0, 255));
  // One extra step of bias below 0 degC, but never from 15 to 16.
  control->bias = entry.bias + ((temperature < 0.0f && entry.bias < 15) ? 1 : 0);
  // Has to follow the band correction, because the result depends on the corrected band.
  control->chargePump = CalculateChargePump(static_cast<int>(control->core),
                                            static_cast<int>(control->band), cpScale);
}

uint32_t ZR90TranslationLoop::CalculateChargePump(int core, int band, int cpScale) {
  // These values serve every core other than 8, 4 and 2.
  float c1 = 0.14f, c2 = 40.0f;
  if (core == 8) {
    c1 = 0.15f, c2 = 50.0f;
  } else if (core == 4) {
    c1 = 0.215f, c2 = 45.0f;
  } else if (core == 2) {
    c1 = 0.175f, c2 = 40.0f;
  }
  // x stays positive for every band 0..255, even above 200 where the first term turns negative.
  // Core 8, band 100 and scale 5 give x = 65, then 96 / 13 = 7.38, truncated to 7, so the code is
  // 6. A larger scale raises the code.
  const float x = c1 * static_cast<float>(200 - band) + c2;
  const double k = std::trunc(96.0 / static_cast<double>(x / static_cast<float>(cpScale)));
  // Clamp in double: a zero scale makes k infinite, which no int holds.
  return static_cast<uint32_t>(std::clamp(k, 4.0, 16.0)) - 1;
}

}  // namespace zr
