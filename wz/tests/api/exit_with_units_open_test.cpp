// A client that exits with an analyzer open, its I/Q stream running.

#include "instrument/tests/support/exit_with_units_open.h"

#include "wz/tests/api/unit_fixture.h"

namespace wz_test {
using namespace wz;
namespace {

class WzExitClient : public UnitTest {
 protected:
  void UseFreeHandle() { wzCloseDevice(7); }
  int Open() {
    Plug(sim::wz::Model::kWZ50C2, 10000001);
    int32_t device = -1;
    return wzOpenDevice(&device) >= wzNoError ? device : -1;
  }
  void Start(int handle) { wzInitiate(handle, 4, 0); }
  void Use(int handle) {
    int32_t serial = 0;
    wzGetSerialNumber(handle, &serial);
    int32_t serials[8];
    int32_t count = 8;
    wzGetSerialNumberList(serials, &count);
  }
  void LeaveNoFiles() {}
};

// INSTANTIATE_TYPED_TEST_SUITE_P names the shared suite unqualified.
using namespace instrument_test;

INSTANTIATE_TYPED_TEST_SUITE_P(Wz, ExitWithUnitsOpen, WzExitClient);

}  // namespace
}  // namespace wz_test
