// What the WZ50A and WZ50C/50D do with the audio plan: the streaming
// command at a fixed LO on the model's grid near the audio record's centre,
// and the engine that demodulates the record's channel out of the 20 MHz
// around it.

#include <exception>

#include "wz/core/device/wz_device_50a.h"
#include "wz/core/device/wz_device_50c.h"
#include "wz/engines/audio/audio_plan.h"
#include "wz/core/model/tuning.h"

namespace wz {
namespace {


}  // namespace

wzStatus Device50A::ConfigureAudioDemod() {
  Settings& s = *settings_;
  FillAudioFrame(s, oscRatio_, kLOGrid50A, sweepInfo_);
  residuals_ = ResidualInfo{};
  try {
    corrections_->Configure(decoder_.GetDiagnostics().temperature, s, sweepInfo_);
  } catch (const std::exception&) {
    return wzAllocationLimitErr;
  }
  SetupRealTimeCommand(s.center);
  return InstallAudioEngine(s.center, false, false);
}

wzStatus Device50C::ConfigureAudioDemod() {
  Settings& s = *settings_;
  FillAudioFrame(s, oscRatio_, kLOGrid50CD, sweepInfo_);
  try {
    corrections_->Configure(decoder_.GetDiagnostics().temperature, s, sweepInfo_);
  } catch (const std::exception&) {
    return wzAllocationLimitErr;
  }
  SetupRealTimeCommand(s.center, false);
  const bool inverted = !sweepInfo_.patches.Empty() && sweepInfo_.patches[0].inversion != 0;
  const bool bandZero = s.center < (IsWZ50D() ? kBandZeroTop50D : kBandZeroTop50C);
  return InstallAudioEngine(s.center, inverted, bandZero);
}

}  // namespace wz
