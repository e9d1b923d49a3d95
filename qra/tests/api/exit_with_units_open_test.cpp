// A client that exits with a generator open, its continuous wave running.

#include "instrument/tests/support/exit_with_units_open.h"

#include <filesystem>

#include "qra/tests/api/generator_fixture.h"

namespace qra_test {
namespace {

class QraExitClient : public GeneratorTest {
 protected:
  void UseFreeHandle() { qraCloseDevice(7); }
  int Open() {
    Plug(Model::QRA50, kSerial50)->SetCaptureSamples(false);
    int handle = -1;
    return qraOpenDevice(&handle) == qraNoError ? handle : -1;
  }
  void Start(int handle) { qraOutputCW(handle); }
  void Use(int handle) {
    double hz = 0;
    qraGetFrequency(handle, &hz);
    int serials[8];
    int count = 8;
    qraGetDeviceList(serials, &count);
  }
  void LeaveNoFiles() { std::filesystem::remove_all(folder_); }
};

// INSTANTIATE_TYPED_TEST_SUITE_P names the shared suite unqualified.
using namespace instrument_test;

INSTANTIATE_TYPED_TEST_SUITE_P(Qra, ExitWithUnitsOpen, QraExitClient);

}  // namespace
}  // namespace qra_test
