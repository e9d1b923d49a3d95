// A client that exits with an analyzer open: for measurement, its I/Q stream
// running, or held in its boot program for maintenance.

#include "instrument/tests/support/exit_with_units_open.h"

#include <filesystem>

#include "yq/tests/device/device_fixture.h"

namespace yq_test {
namespace {

class YqExitClient : public DeviceTest {
 protected:
  void UseFreeHandle() { yqCloseDevice(kSlots - 1); }
  int Open() { return OpenUnit(); }
  void Start(int handle) { yqConfigure(handle, yqModeIQStreaming); }
  void Use(int handle) {
    int serial = 0;
    yqGetSerialNumber(handle, &serial);
    int serials[kSlots];
    int count = kSlots;
    yqGetDeviceList(serials, &count);
  }
  void LeaveNoFiles() { std::filesystem::remove_all(dataFolder_.Path()); }
};

class YqBootExitClient : public UnitTest {
 protected:
  void UseFreeHandle() { yqBootCloseDevice(0); }
  int Open() {
    Plug(sim::yq::Program::kBoot);
    int handle = -1;
    return yqBootOpenDevice(&handle) == yqNoError ? handle : -1;
  }
  void Start(int) {}
  void Use(int handle) {
    int serial = 0;
    yqBootGetSerial(handle, &serial);
    int serials[8];
    int count = 8;
    yqGetDeviceList(serials, &count);
  }
  void LeaveNoFiles() { std::filesystem::remove_all(dataFolder_.Path()); }
};

// INSTANTIATE_TYPED_TEST_SUITE_P names the shared suite unqualified.
using namespace instrument_test;

INSTANTIATE_TYPED_TEST_SUITE_P(Yq, ExitWithUnitsOpen, YqExitClient);
INSTANTIATE_TYPED_TEST_SUITE_P(YqBoot, ExitWithUnitsOpen, YqBootExitClient);

}  // namespace
}  // namespace yq_test
