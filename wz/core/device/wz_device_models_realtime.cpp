// The WZ50A's and WZ50C/50D's real-time plans: one FFT at a fixed LO on the
// model's grid near the centre, the streaming command, the IF correction of
// the output bins and the engine.

#include <cmath>
#include <exception>
#include <vector>

#include "wz/core/device/wz_device_50a.h"
#include "wz/core/device/wz_device_50c.h"
#include "wz/engines/realtime/realtime_plan.h"

namespace wz {
namespace {

// Log scale keeps the corrections in dB; linear scale multiplies by them.
void ToScale(const Settings& s, std::vector<double>& corrections) {
  if (s.logScale) return;
  for (double& c : corrections) c = std::pow(10.0, c / 20.0);
}

}  // namespace

wzStatus Device50A::ConfigureRealTime(uint32_t) {
  const Settings& s = *settings_;
  SweepInfo& info = sweepInfo_;
  const double grid = FillRealTimeFrame(s, oscRatio_, kRealTime50A, info);
  if (grid < 0) return wzInvalidParameterErr;
  residuals_ = ResidualInfo{};
  std::vector<double> corrections;
  try {
    corrections_->Configure(decoder_.GetDiagnostics().temperature, s, info);
    SetupRealTimeCommand(grid);
    corrections_->BuildIFCorrectionArray(&s, &info, corrections);
  } catch (const std::exception&) {
    return wzAllocationLimitErr;
  }
  ToScale(s, corrections);
  return InstallRealTimeEngine(corrections, false);
}

wzStatus Device50C::ConfigureRealTime(uint32_t) {
  const Settings& s = *settings_;
  SweepInfo& info = sweepInfo_;
  const double grid = FillRealTimeFrame(s, oscRatio_, kRealTime50CD, info);
  if (grid < 0) return wzInvalidParameterErr;
  std::vector<double> corrections;
  try {
    corrections_->Configure(decoder_.GetDiagnostics().temperature, s, info);
    SetupRealTimeCommand(grid, false);
    corrections_->BuildIFCorrectionArray(&s, &info, corrections);
  } catch (const std::exception&) {
    return wzAllocationLimitErr;
  }
  ToScale(s, corrections);
  return InstallRealTimeEngine(corrections, true);
}

}  // namespace wz
