#include "wz/fuzz/plan_checks.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>

#include "instrument/base/clock_test_hooks.h"
#include "instrument/base/plan_limits.h"
#include "platform/assert/always_assert.h"
#include "sim/usb/bus.h"
#include "sim/wz/calibrated_unit.h"
#include "wz/core/api/device_table.h"
#include "wz/core/calibration/corrections.h"
#include "wz/core/device/wz_device.h"
#include "wz/core/wz_api.h"

namespace wz_fuzz {
namespace {

constexpr const char* kSource = "wz_plans";
constexpr double kTopHz = 20e9;
constexpr double kWidestRBW = 10.1e6;
constexpr double kKnownCentre = 1e9;
constexpr double kKnownSpan = 20e6;
// Sweeps of up to this many RBWs a span (some 13,000 bins), of at most a
// millisecond, on RBWs whose transforms have at most 2^17 points: longer,
// wider or finer ones take seconds an input (the first transform of a size
// is measured for tens of seconds on a loaded machine), and only their sizes
// differ. The WZ50A's host-decimated sweeps (bins under 400 Hz) are left to
// the sweep tests.
constexpr double kFuzzedSweepRBWs = 2e3;
constexpr double kNarrowestFuzzedRBW = 4e3;

struct OpenUnit {
  std::shared_ptr<sim::wz::UsbUnit> unit;
  int32_t handle = -1;
};

// The unit of `model`, plugged and opened on first use and kept for the
// process; the library's pauses take no time.
int32_t HandleOf(sim::wz::Model model) {
  static std::map<sim::wz::Model, OpenUnit> units;
  auto found = units.find(model);
  if (found == units.end()) {
    instrument::UseFakeClockForTesting(0, 1000);
    const int32_t serial = 10000001 + static_cast<int32_t>(units.size());
    OpenUnit open;
    open.unit = sim::wz::PlugCalibratedUnit(model, serial);
    ALWAYS_ASSERT(kSource, wzOpenDeviceBySerialNumber(&open.handle, serial) >= wzNoError);
    found = units.emplace(model, std::move(open)).first;
  }
  return found->second.handle;
}

// A finite value: within the range (as a client would ask) or, when `wild`,
// any finite pattern (as a careless client might).
double Value(platform_fuzz::SettingsTail& in, bool wild, double low, double high, bool logScale) {
  if (wild) {
    const double v = in.AnyDouble();
    return std::isfinite(v) ? v : 0.0;
  }
  return logScale ? in.LogBetween(low, high) : in.Between(low, high);
}

void Configure(int32_t h, platform_fuzz::SettingsTail& in, bool wild) {
  // The span the RBW is fuzzed against: the one asked for, or the one set
  // before it when the export refused it (a clamped one lies nearer the
  // range's ends, which only shortens the sweep).
  double span = kKnownSpan;
  static_cast<void>(wzConfigureCenterSpan(h, kKnownCentre, kKnownSpan));
  const double asked = Value(in, wild, 1.0, kTopHz, true);
  if (wzConfigureCenterSpan(h, Value(in, wild, 0.0, kTopHz, false), asked) >= wzNoError) span = asked;
  const double narrowest = std::clamp(std::abs(span) / kFuzzedSweepRBWs, kNarrowestFuzzedRBW, kWidestRBW);
  const double rbw = in.LogBetween(kWidestRBW, narrowest);
  static_cast<void>(wzConfigureSweepCoupling(h, rbw, Value(in, wild, 1e3, 10.1e6, true), in.LogBetween(1e-5, 1e-3),
                                             in.Byte() % 3, in.Byte() % 2));
  static_cast<void>(wzConfigureAcquisition(h, in.Byte() % 2, in.Byte() % 4));
  static_cast<void>(wzConfigureGainAtten(h, static_cast<int8_t>(in.Byte()) % 5, static_cast<int8_t>(in.Byte()) % 35));
}

// A status the exports list (an error, a warning or 0).
bool Named(wzStatus status) { return std::strcmp(wzGetErrorString(status), "Unrecognized Status Code") != 0; }

void CheckSweep(int32_t h, wz::Device& device) {
  const wzStatus status = wzInitiate(h, wzModeSweeping, 0);
  ALWAYS_ASSERT(kSource, Named(status));
  if (status < wzNoError) return;
  uint32_t length = 0;
  double binSize = 0.0;
  double start = 0.0;
  ALWAYS_ASSERT(kSource, wzQueryTraceInfo(h, &length, &binSize, &start) == wzNoError);
  ALWAYS_ASSERT(kSource, length <= instrument::kMaxPlanPoints && std::isfinite(start));
  ALWAYS_ASSERT(kSource, std::isfinite(binSize) && binSize > 0.0);
  const std::vector<double>& corrections = device.GetCorrections().GetCorrectionArray();
  ALWAYS_ASSERT(kSource, std::all_of(corrections.begin(), corrections.end(), [](double v) { return std::isfinite(v); }));
}

}  // namespace

void CheckPlans(sim::wz::Model model, const std::vector<uint8_t>& image, platform_fuzz::SettingsTail& in) {
  const int32_t h = HandleOf(model);
  wz::Device& device = *wz::Devices().At(h);
  static_cast<void>(wzAbort(h));
  // As the open: the image's corrections, then the device's timebase ratio
  // from them (which the corrections keep only when plausible).
  wz::Corrections& corrections = device.GetCorrections();
  static_cast<void>(corrections.Initialize(image.data(), image.size()));
  if (!device.IsWZ50D()) {
    ALWAYS_ASSERT(kSource, wz::Corrections::IsPlausibleOscRatio(corrections.GetOscRatio()));
    ALWAYS_ASSERT(kSource, device.SetTimebaseCorrection(corrections.GetOscRatio()) == wzNoError);
  }
  const bool wild = in.Flag();
  // A client's own ratio, which the setter admits or refuses.
  if (in.Flag()) static_cast<void>(wzAdminSetTimebaseCorrection(h, Value(in, wild, 0.999, 1.001, false)));
  Configure(h, in, wild);
  CheckSweep(h, device);
}

}  // namespace wz_fuzz
