/*
 * Resizes, indexes and edits a sweep list's steps, answering a bad count with false and a bad
 * index with null.
 */
#include "instrument/settings/iq_sweep_list_steps.h"

#include "instrument/settings/setting_clamp.h"

namespace instrument {

namespace {

constexpr double kSweepListMinRef = -100.0;  // dBm
constexpr double kSweepListMaxRef = 20.0;
constexpr int kSweepListMaxAtten = 6;

}  // namespace

bool ResizeIQSweepList(std::vector<IQSweepListStep>& steps, int count, int maxCount) {
  if (count < 1 || count > maxCount) return false;
  // Growing appends default steps after the existing ones and may move them all, so pointers from
  // IQSweepListStepAt can go stale.
  steps.resize(static_cast<size_t>(count));
  return true;
}

IQSweepListStep* IQSweepListStepAt(std::vector<IQSweepListStep>& steps, int index) {
  if (index < 0 || static_cast<size_t>(index) >= steps.size()) return nullptr;
  return &steps[static_cast<size_t>(index)];
}

bool SetIQSweepListRef(IQSweepListStep& step, double refLevel) {
  const bool clamped = ClampSetting(refLevel, kSweepListMinRef, kSweepListMaxRef);
  step.refLevel = refLevel;
  step.atten = IQSweepListStep::kAutoAtten;
  return clamped;
}

bool SetIQSweepListAtten(IQSweepListStep& step, int atten) {
  // The lower bound is kAutoAtten (-1), so automatic passes unchanged, while 9 becomes 6 and -5
  // becomes automatic.
  const bool clamped = ClampSetting(atten, IQSweepListStep::kAutoAtten, kSweepListMaxAtten);
  step.atten = atten;
  return clamped;
}

}  // namespace instrument
