// A client of the ARM build that exits with an analyzer open and sweeping.

#include "instrument/tests/support/exit_with_units_open.h"

#include "kq/arm/tests/device/arm_unit_fixture.h"
#include "kq/tests/api/exit_client.h"

namespace kqarm_test {
namespace {

class KqArmExitClient : public kq_test::BasicKqExitClient<ArmUnitFixture> {
 protected:
  int Open() {
    AttachUnit(kKQ10);
    int device = -1;
    return kqOpenDevice(&device) == kqNoError ? device : -1;
  }
  void LeaveNoFiles() {}
};

// INSTANTIATE_TYPED_TEST_SUITE_P names the shared suite unqualified.
using namespace instrument_test;

INSTANTIATE_TYPED_TEST_SUITE_P(KqArm, ExitWithUnitsOpen, KqArmExitClient);

}  // namespace
}  // namespace kqarm_test
