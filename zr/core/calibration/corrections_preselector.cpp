#include "zr/core/calibration/corrections_preselector.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <iterator>

#include "zr/core/calibration/cal_data.h"
#include "zr/core/calibration/corrections.h"
#include "zr/core/model/frequency_range.h"

namespace zr {

namespace {

// Written by the admin export on the caller's thread and read while any
// device builds a plan, possibly on another thread; atomics keep that defined.
// The flag is named as the setters use it: true while a filter is forced.
std::atomic<bool> g_AutoPreselector{false};
std::atomic<int> g_ManualFilterSelection{0};

constexpr double kEdgeMarginHz = 3e6;  // a filter is used from 3 MHz above its low edge

constexpr PreselStep kPreselSteps40M[] = {
    {0, 0, 0, 32},   {1, 1, 0, 8},    {1, 2, 8, 14},   {1, 3, 14, 21},  {1, 4, 21, 32},
    {2, 5, 0, 32},   {3, 6, 0, 32},   {4, 7, 0, 32},   {5, 7, 0, 18},   {5, 8, 18, 32},
    {6, 8, 0, 32},   {7, 8, 0, 32},   {8, 9, 0, 32},   {9, 9, 0, 32},   {10, 9, 0, 32},
    {11, 10, 0, 32}, {12, 10, 0, 32}, {13, 10, 0, 32}, {14, 10, 0, 32}, {15, 10, 0, 32},
    {16, 10, 0, 32}};

// Position of `x` on a table of points 0..last: the point below and the
// fraction towards the next. Outside (or NaN) it pins to the ends.
struct TablePosition {
  int point;
  float frac;
};
TablePosition Locate(double x, int last) {
  if (!(x >= 0.0)) return {0, 0.0f};
  if (x >= last) return {last - 1, 1.0f};
  const int point = static_cast<int>(x);
  return {point, static_cast<float>(x - point)};
}

float ReadAt(const float* row, TablePosition at) {
  if (at.frac == 0.0f) return row[at.point];
  if (at.frac == 1.0f) return row[at.point + 1];
  return row[at.point] * (1.0f - at.frac) + row[at.point + 1] * at.frac;
}

float FiniteOrZero(float value) { return std::isfinite(value) ? value : 0.0f; }

}  // namespace

int GetBestPreselectorFilter(double freqHz, int step) {
  if (freqHz > kPreselectorTopHz) return 0;
  if (g_AutoPreselector.load()) return g_ManualFilterSelection.load();
  int filter = kPreselFilters - 1;
  for (int k = 0; k < kPreselFilters; ++k) {
    double low, high, width;
    zr::PreselectFilterInfo(k, low, high, width);
    if (low + kEdgeMarginHz >= freqHz) {
      filter = k < 2 ? 0 : k - 1;
      break;
    }
  }
  // Step 3 (125 MHz LO) sees its upper bins through filter 6 rather than 7.
  if (filter == 7 && step == 3) filter = 6;
  return filter;
}

std::list<PreselStep> GetPreselSteps(int step) {
  std::list<PreselStep> steps;
  const bool forced = g_AutoPreselector.load();
  const int manual = g_ManualFilterSelection.load();
  for (const PreselStep& entry : kPreselSteps40M) {
    if (entry.step != step) continue;
    steps.push_back(entry);
    if (forced) steps.back().filter = manual;
  }
  return steps;
}

bool SetPreselectorFilter(int filter) {
  if (filter < 0 || filter >= kPreselFilters) return false;
  g_ManualFilterSelection.store(filter);
  g_AutoPreselector.store(true);
  return true;
}

void SetAutoPreselector() { g_AutoPreselector.store(false); }

DSP::Vector<float> Corrections::GetPreselCorrection(int filter, double startHz, double binSizeHz,
                                                    int n) const {
  DSP::Vector<float> correction = GetLowFreqFlatness(startHz, binSizeHz, n);
  filter = std::clamp(filter, 0, kPreselFilters - 1);
  double low, high, width;
  zr::PreselectFilterInfo(filter, low, high, width);
  const auto& table = isZR90_ ? zr90_->preselCorrection : zr80_->preselCorrection;
  for (int i = 0; i < n; ++i) {
    const TablePosition at = Locate((startHz + binSizeHz * i - low) / width, kPreselPoints - 1);
    const float value = Interpolate([&](int t) { return ReadAt(table[t][filter], at); });
    correction[i] += FiniteOrZero(value);
  }
  return correction;
}

DSP::Vector<float> Corrections::GetLowFreqFlatness(double startHz, double binSizeHz, int n) const {
  constexpr double kFirstPointHz = 100000.0;
  constexpr double kPointSpacingHz = 10000.0;
  constexpr double kFlatnessTopHz = 500000.0;
  DSP::Vector<float> flatness;
  if (n < 1) return flatness;
  flatness.resize(n);
  const float* table = isZR90_ ? zr90_->lowFreqFlatness : zr80_->lowFreqFlatness;
  for (int i = 0; i < n; ++i) {
    float value = 0.0f;
    if (!(startHz > kFlatnessTopHz)) {
      const TablePosition at = Locate((startHz + binSizeHz * i - kFirstPointHz) / kPointSpacingHz,
                                      kFlatnessPoints - 1);
      value = FiniteOrZero(ReadAt(table, at));
    }
    flatness[i] = value;
  }
  return flatness;
}

}  // namespace zr
