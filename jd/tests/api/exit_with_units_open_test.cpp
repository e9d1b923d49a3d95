// A client that exits with a device open and its output enabled.

#include "instrument/tests/support/exit_with_units_open.h"

#include "jd/tests/support/jd_test_device.h"

namespace jd_test {
namespace {

class JdExitClient : public JdDeviceTest {
 protected:
  void UseFreeHandle() { jdCloseDevice(7); }
  void Start(int device) { jdEnableOutput(device, true); }
  void Use(int device) {
    double d1 = 0, d2 = 0, d3 = 0, d4 = 0;
    jdGetDiagnostics(device, &d1, &d2, &d3, &d4);
  }
  void LeaveNoFiles() {}
};

// INSTANTIATE_TYPED_TEST_SUITE_P names the shared suite unqualified.
using namespace instrument_test;

INSTANTIATE_TYPED_TEST_SUITE_P(Jd, ExitWithUnitsOpen, JdExitClient);

}  // namespace
}  // namespace jd_test
