#pragma once

// The client of either build that exits with an analyzer open and sweeping
// (instrument/tests/support/exit_with_units_open.h); each build attaches and
// opens its own unit.

#include "kq/core/kq_api_common.h"
#include "kq/tests/api/measure_e2e_fixture.h"

namespace kq_test {

template <class UnitFixtureBase>
class BasicKqExitClient : public BasicMeasureE2E<UnitFixtureBase> {
 protected:
  void UseFreeHandle() { kqCloseDevice(7); }
  void Start(int device) { kqInitiate(device, 0, 0); }
  void Use(int device) {
    int serial = 0;
    kqGetSerialNumber(device, &serial);
    int serials[8];
    int count = 0;
    kqGetSerialNumberList(serials, &count);
  }
};

}  // namespace kq_test
