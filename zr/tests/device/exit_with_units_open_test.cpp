// A client that exits with an analyzer open: for measurement, its I/Q stream
// running, or for maintenance.

#include "instrument/tests/support/exit_with_units_open.h"

#include <filesystem>
#include <utility>

#include "instrument/tests/support/scoped_data_folder.h"
#include "instrument/tests/support/scoped_fake_clock.h"
#include "sim/zr/usb_unit.h"
#include "zr/core/zr_api.h"

namespace zr_test {

using namespace zr;

namespace {

// Both clients plug the same serial number and differ only in the program the unit runs.
void PlugUnit(sim::zr::Program program) {
  sim::zr::UnitOptions options;
  options.serial = 20240501;
  options.program = program;
  sim::zr::UsbUnit::Plug(std::move(options));
}

// Supplies the steps that the shared exit suite calls by name, here for a measuring client; the
// names and signatures must match those of the maintenance client below.
class ZrExitClient : public ::testing::Test {
 protected:
  void UseFreeHandle() { zrCloseDevice(15); }
  int Open() {
    PlugUnit(sim::zr::Program::kRun);
    int handle = -1;
    // Any status but zrNoError, a warning included, counts as a failed open and gives -1.
    return zrOpenDevice(&handle) == zrNoError ? handle : -1;
  }
  void Start(int handle) { zrConfigure(handle, zrModeIQStreaming); }
  // Makes one call on the open handle and one that lists devices. Statuses are ignored, since only
  // the calls themselves matter here.
  void Use(int handle) {
    ZrDeviceType type{};
    int serial = 0;
    zrGetDeviceInfo(handle, &type, &serial);
    int serials[16];
    // Capacity of the array on entry.
    int count = 16;
    zrGetDeviceList(serials, &count);
  }
  // A process that exits in the middle of a test never runs the destructor of folder_, so the
  // folder is removed by hand.
  void LeaveNoFiles() { std::filesystem::remove_all(folder_.Path()); }

 private:
  instrument_test::ScopedFakeClock clock_;
  instrument_test::ScopedDataFolder folder_;
};

// The maintenance session holds one unit in its boot program.
class ZrMaintenanceExitClient : public ::testing::Test {
 protected:
  void UseFreeHandle() { zrConfigUSBCloseDevice(0); }
  int Open() {
    PlugUnit(sim::zr::Program::kBoot);
    int handle = -1;
    // The maintenance calls have their own success status, zrInitNoError.
    return zrConfigUSBOpenDevice(&handle) == zrInitNoError ? handle : -1;
  }
  // No stream exists in a maintenance session, so there is nothing to start.
  void Start(int) {}
  void Use(int handle) {
    int serial = 0;
    zrConfigUSBGetSerialFromFlash(handle, &serial);
    int serials[16];
    int count = 16;
    zrConfigUSBGetDeviceList(serials, &count);
  }
  // This client sets up no data folder, so it has none to remove.
  void LeaveNoFiles() {}

 private:
  instrument_test::ScopedFakeClock clock_;
};

// INSTANTIATE_TYPED_TEST_SUITE_P names the shared suite unqualified.
using namespace instrument_test;

INSTANTIATE_TYPED_TEST_SUITE_P(Zr, ExitWithUnitsOpen, ZrExitClient);
INSTANTIATE_TYPED_TEST_SUITE_P(ZrMaintenance, ExitWithUnitsOpen, ZrMaintenanceExitClient);

}  // namespace

}  // namespace zr_test
