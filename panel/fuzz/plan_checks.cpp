/*
 * Plans one sweep for each fuzz input and asserts that the resulting length and bin width are
 * usable. CheckPlans overwrites the corrections and settings of one controller that lives for the
 * whole process, sets centre and span, then has SetupForSweep derive the plan. Whatever it does
 * not overwrite carries over from one input to the next.
 */
#include "panel/fuzz/plan_checks.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "instrument/base/clock_test_hooks.h"
#include "panel/core/my_vantrel.h"
#include "panel/core/vt_corrections.h"
#include "panel/tests/calibration_files.h"
#include "panel/ui/control_limits.h"
#include "platform/assert/always_assert.h"
#include "sim/kq/simulated_kq.h"

namespace panel_fuzz {
namespace {

constexpr const char* kSource = "panel_plans";
constexpr int kSerial = 12345678;
constexpr int kRbwIndices = 23;  // 2 .. 24
constexpr int kAttenIndices = 4;
constexpr int kSweepQualities = 3;

// The name is relative, so the file lands in the current folder: "%.8d.qvx" becomes 12345678.qvx.
void WritePanelFile(const char* format, const std::vector<std::uint8_t>& bytes) {
  char name[32];
  std::snprintf(name, sizeof name, format, kSerial);
  std::ofstream file(name, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The controller of a simulated KQ10, opened once from intact calibration
// files in a scratch folder; host sleeps advance the unit's time.
panel::CMyVantrel& Controller() {
  // Static and declared ahead of the controller, so the captureless sleep hook can reach it and it
  // outlives the controller at exit.
  static std::shared_ptr<sim::kq::SimulatedKq> unit;
  static const std::unique_ptr<panel::CMyVantrel> controller = [] {
    instrument::UseFakeClockForTesting(0, 1000);
    instrument::SetFakeSleepHookForTesting([](std::uint64_t ms) {
      // The hook is installed before the unit is attached, so a sleep in between finds null and
      // passes.
      if (unit) unit->Advance(ms);
    });
    sim::kq::KqSetup setup;
    setup.serial = std::to_string(kSerial);
    unit = sim::kq::AttachKq(std::move(setup)).model;

    // The files are written and looked up by relative name, so the folder changes before both and
    // changes back before the scratch folder is removed.
    const std::filesystem::path previous = std::filesystem::current_path();
    char pattern[] = "/tmp/panel_fuzz_XXXXXX";
    ALWAYS_ASSERT(kSource, mkdtemp(pattern) != nullptr);
    std::filesystem::current_path(pattern);
    WritePanelFile("%.8d.qvx", panel_test::FlatQvxImage());
    WritePanelFile("D%.8d.bin", panel_test::ZeroTemperatureFile());
    auto opened = std::make_unique<panel::CMyVantrel>();
    ALWAYS_ASSERT(kSource, opened->Initialize() == 0);
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(pattern);
    return opened;
  }();
  return *controller;
}

}  // namespace

// The order of the reads decides which tail bytes drive which setting: reordering them changes
// what existing corpus inputs mean, and adding one affects kPlanSettingsBytes.
void CheckPlans(const panel::CVTCorrections& corrections, platform_fuzz::SettingsTail& in) {
  panel::CMyVantrel& controller = Controller();
  *panel::mp_corrections = corrections;
  controller.refLevel = panel::RefLevelInRange(in.Between(panel::kLowestRefLevel, panel::kHighestRefLevel));
  controller.attenIndex = in.Byte() % kAttenIndices;
  controller.autoRbw = in.Flag();
  controller.autoVbw = in.Flag();
  // A byte of 22 gives index 24, and 23 wraps round to 2.
  controller.rbwIndex = 2 + in.Byte() % kRbwIndices;
  controller.vbwIndex = 2 + in.Byte() % kRbwIndices;
  controller.sweepQuality = in.Byte() % kSweepQualities;
  controller.imageReject = in.Flag();
  // The span is settled before the centre because the centre's limits depend on it.
  const double span = panel::SpanInRange(in.LogBetween(panel::kNarrowestSpan, panel::kWidestSpan), controller.span);
  const double centre = panel::CentreInRange(in.Between(panel::kLowestFrequency, panel::kHighestFrequency), span);
  static_cast<void>(controller.SetCenterAndSpan(centre, span));
  static_cast<void>(controller.SetupForSweep());
  ALWAYS_ASSERT(kSource, controller.sweepLength >= 1 && controller.sweepLength <= panel::kTracePoints);
  // NaN already fails the comparison with zero; isfinite also rules out infinity.
  ALWAYS_ASSERT(kSource, std::isfinite(controller.binWidth) && controller.binWidth > 0.0);
}

}  // namespace panel_fuzz
