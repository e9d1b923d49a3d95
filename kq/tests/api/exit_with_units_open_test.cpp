// A client that exits with an analyzer open and sweeping.

#include "instrument/tests/support/exit_with_units_open.h"

#include <filesystem>

#include "kq/tests/api/exit_client.h"
#include "kq/tests/device/unit_fixture.h"

namespace kq_test {
namespace {

class KqExitClient : public BasicKqExitClient<UnitFixture> {
 protected:
  int Open() {
    constexpr int kSerial = 21000003;
    AttachUnit('2', '1', kSerial);
    int device = -1;
    return kqOpenDeviceBySerialNumber(&device, kSerial) == kqNoError ? device : -1;
  }
  void LeaveNoFiles() { std::filesystem::remove_all(folder_.Path()); }
};

// INSTANTIATE_TYPED_TEST_SUITE_P names the shared suite unqualified.
using namespace instrument_test;

INSTANTIATE_TYPED_TEST_SUITE_P(Kq, ExitWithUnitsOpen, KqExitClient);

}  // namespace
}  // namespace kq_test
