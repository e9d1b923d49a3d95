#include "qra/core/frontend/lmx2594.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "qra/core/model/frequency_bands.h"
#include "qra/core/model/synthesizer.h"

namespace qra {

namespace {

// Fractional denominator: 480e6 steps per 160 MHz, a third of a hertz of VCO.
constexpr uint32_t kDenominator = 480000000u;
constexpr double kVcoLowestMHz = 7500.0;

// The chip's run-time initialisation, in order.
constexpr uint32_t kInitFrames[] = {0x002516, 0x002494, 0x4B08C0, 0x2E07FC, 0x2DC0C2, 0x2C0F24, 0x2B0000,
                                    0x2A0000, 0x273800, 0x261C9C, 0x250504, 0x240032, 0x1F43EC, 0x0E1E70,
                                    0x091604, 0x0700B2, 0x010808, 0x002714, 0x00271C};
constexpr uint32_t kInitControlWord = 0x00B7002F;
constexpr uint32_t kInitWaitClocks = 2050;

// The seven VCO cores: frequency range (MHz) and, at its two ends, the
// capacitor and DAC-current codes to start the lock from.
struct VcoCore {
  double lowMHz, highMHz;
  int capAtLow, capAtHigh;
  int currentAtLow, currentAtHigh;
};
constexpr VcoCore kCores[8] = {{0, 0, 0, 0, 0, 0},  // cores count from 1
                               {7500, 8600, 164, 12, 299, 240},     {8600, 9800, 165, 16, 356, 247},
                               {9800, 10800, 158, 19, 324, 224},    {10800, 11960, 140, 0, 383, 244},
                               {11960, 12900, 183, 36, 205, 146},   {12900, 13900, 155, 6, 242, 163},
                               {13900, 15000, 175, 19, 323, 244}};
constexpr double kCoreBoundaries[] = {8600, 9800, 10800, 11960, 12900, 13900};
constexpr int kCoreCount = 7;

// Rows of the VCO table: row j at 7480 + 20 × j MHz; row 0 lies below the
// VCO's range and only marks whether a table exists.
constexpr double kTableStepMHz = 20.0;
constexpr int kLastTableRow = 395;

// Channel-divider code of each output divider: 2, 4, 6, 8, 12, 16, 24, 32,
// 48, 64, 72, 96, 128, 192, 256, 384, 512, 768. The plan never uses 72.
constexpr int kSkippedDividerCode = 10;

// Register values that depend on the plan.
constexpr uint16_t kOutputMuxDivided = 0xC0F2;  // register 0x2D
constexpr uint16_t kOutputMuxVcoDirect = 0xC8F2;

struct VcoStart {
  int core, capacitor, current;
};

// The synthesizer output F for an RF frequency f (MHz), and the factor that
// makes f of F (the lower paths halve a doubled output; the QRA80's top band
// doubles a halved one).
struct OutputPlan {
  double outputMHz;
  double rfPerOutput;
  bool qra80Band3;
};

OutputPlan PlanOutput(double f, bool isQRA80) {
  if (!isQRA80) {
    return IsUpperPath(f) ? OutputPlan{f, 1.0, false} : OutputPlan{2.0 * f, 0.5, false};
  }
  switch (GetBand80(f)) {
    case 1:
      return {2.0 * f, 0.5, false};
    case 2:
      return {f, 1.0, false};
    default:  // band 3
      return f > 14000.0 ? OutputPlan{f / 2.0, 2.0, true} : OutputPlan{f, 1.0, true};
  }
}

// VCO frequency, output divider and its channel-divider code for output F.
struct DividerPlan {
  double vcoMHz;
  double divider;  // 1 with the VCO routed straight to the output
  int code;
  bool vcoDirect;
};

DividerPlan PlanDivider(double F, bool qra80Band3) {
  if (qra80Band3) {
    // The top band runs the VCO itself or divided by two.
    return F >= kVcoLowestMHz ? DividerPlan{F, 1.0, 1, true} : DividerPlan{2.0 * F, 2.0, 0, false};
  }
  DividerPlan plan;
  if (F >= 3750.0) {
    plan = {2.0 * F, 2.0, 0, false};
  } else if (F >= 1875.0) {
    plan = {4.0 * F, 4.0, 1, false};
  } else if (F > 1400.0) {
    plan = {6.0 * F, 6.0, 2, false};
  } else {
    plan = {8.0 * F, 8.0, 3, false};
    while (plan.vcoMHz < 5000.0) {
      plan.vcoMHz *= 2.0;
      plan.divider *= 2.0;
      plan.code += 2;
    }
    if (plan.vcoMHz < kVcoLowestMHz) {
      plan.vcoMHz *= 1.5;
      plan.divider *= 1.5;
      plan.code += 1;
    }
  }
  if (plan.code >= kSkippedDividerCode) {
    plan.code += 1;
  }
  return plan;
}

VcoStart FromCoreTables(double vcoMHz) {
  const int core = 1 + static_cast<int>(std::count_if(std::begin(kCoreBoundaries), std::end(kCoreBoundaries),
                                                      [&](double b) { return b <= vcoMHz; }));
  const VcoCore& c = kCores[core];
  const double t = (vcoMHz - c.lowMHz) / (c.highMHz - c.lowMHz);
  return {core, static_cast<int>(c.capAtLow + 0.5 - t * (c.capAtLow - c.capAtHigh)),
          static_cast<int>(c.currentAtLow + 0.5 + t * (c.currentAtHigh - c.currentAtLow))};
}

VcoStart StartValues(double vcoMHz, const QraCBBData& table) {
  if (table.Present()) {
    const int i = static_cast<int>((vcoMHz - kVcoLowestMHz) / kTableStepMHz);
    const int row = i < 0 ? 1 : std::min(i, kLastTableRow - 1) + 1;
    // A core outside the chip's seven would spill into the neighbouring
    // bits of its register: such a row is not trusted.
    const int core = table.core[row];
    if (core >= 1 && core <= kCoreCount) {
      return {core, table.capacitor[row], table.dacCurrent[row]};
    }
  }
  return FromCoreTables(vcoMHz);
}

uint32_t Frame(uint32_t reg, uint32_t value) { return GetSynthFrameCommand(reg << 16 | (value & 0xFFFFu)); }

}  // namespace

void LMX2594::AddInitialize(CommandWords& words) {
  words.Add(kInitControlWord);
  words.Add(GetWaitCommand(kInitWaitClocks));
  for (const uint32_t frame : kInitFrames) {
    words.Add(GetSynthFrameCommand(frame));
  }
}

bool LMX2594::SetFrequency(CommandWords& words, double& mhz, bool digitalTuning, bool isQRA80,
                           const QraCBBData& table) {
  const double f = mhz;
  if (isQRA80 && GetBand80(f) == 0) {
    return false;
  }
  const OutputPlan output = PlanOutput(f, isQRA80);
  const DividerPlan divider = PlanDivider(output.outputMHz, output.qra80Band3);
  const double V = divider.vcoMHz;

  uint32_t n = static_cast<uint32_t>(V / kLmxPhaseDetectorMHz);
  uint32_t numerator =
      static_cast<uint32_t>((V - kLmxPhaseDetectorMHz * n) * kDenominator / kLmxPhaseDetectorMHz + 0.5);
  if (numerator == kDenominator) {
    numerator = 0;
    n += 1;
  }
  const VcoStart start = StartValues(V, table);
  const bool upper = IsUpperPath(f);
  const double F = output.outputMHz;

  words.Add(Frame(0x4E, 0x0001u | static_cast<uint32_t>(start.capacitor) << 1));
  words.Add(Frame(0x14, 0xC448u | static_cast<uint32_t>(start.core) << 11));
  words.Add(Frame(0x11, static_cast<uint32_t>(start.current)));
  words.Add(Frame(0x4B, 0x0800u | static_cast<uint32_t>(divider.code) << 6));
  words.Add(Frame(0x27, kDenominator & 0xFFFFu));
  words.Add(Frame(0x26, kDenominator >> 16));
  if (isQRA80) {
    words.Add(Frame(0x2D, divider.vcoDirect ? kOutputMuxVcoDirect : kOutputMuxDivided));
  }
  uint32_t reg2C;
  if (isQRA80) {
    reg2C = output.qra80Band3 ? 0x32A4 : 0x0064;
  } else if (F > 3400.0 && F <= 4380.0) {
    reg2C = upper ? 0x0FA4 : 0x0F64;
  } else {
    reg2C = upper ? 0x32A4 : 0x3264;
  }
  words.Add(Frame(0x2C, reg2C));
  words.Add(Frame(0x2B, numerator & 0xFFFFu));
  words.Add(Frame(0x2A, numerator >> 16));
  words.Add(Frame(0x25, V >= 10000.0 ? 0x0604 : 0x0504));
  words.Add(Frame(0x24, n));
  words.Add(Frame(0x1F, divider.code != 0 ? 0x43EC : 0x03EC));
  words.Add(Frame(0x00, 0x271C));

  const double vcoProgrammed = kLmxPhaseDetectorMHz * (n + static_cast<double>(numerator) / kDenominator);
  const double programmed = vcoProgrammed / divider.divider * output.rfPerOutput;
  if (digitalTuning) {
    mhz = programmed;
  }
  return programmed != f;
}

double LMX2594::GetHWFrequency(double hz, bool digitalTuning, bool isQRA80, const QraCBBData& table) {
  CommandWords scratch;
  double mhz = hz / 1e6;
  SetFrequency(scratch, mhz, digitalTuning, isQRA80, table);
  return digitalTuning ? mhz * 1e6 : hz;
}

}  // namespace qra
