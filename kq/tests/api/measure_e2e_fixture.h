#pragma once

// Measurements through either build's exports against simulated units: the
// units' streams keep coming while an engine's reads wait, as a real unit's
// would (some engines never sleep between reads), and a sweep is fetched as
// a client fetches it.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kq/core/kq_api_common.h"
#include "platform/ftd2xx/ftd2xx_test_hooks.h"

namespace kq_test {

// Over a unit fixture of either build (its units_ are the simulated units).
template <class UnitFixtureBase>
class BasicMeasureE2E : public UnitFixtureBase {
 protected:
  void SetUp() override {
    UnitFixtureBase::SetUp();
    SetFtd2xxReadPauseHookForTesting([this](std::uint64_t ms) {
      for (const auto& unit : this->units_) unit.model->Advance(ms);
    });
  }
  // The devices' engines read through the hook: they are closed first.
  void TearDown() override {
    for (int device = 0; device < 8; ++device) kqCloseDevice(device);
    SetFtd2xxReadPauseHookForTesting({});
    UnitFixtureBase::TearDown();
  }
};

// One sweep of a device in sweep mode, with its geometry.
struct FetchedSweep {
  double start = 0.0;  // Hz of point 0
  double bin = 0.0;    // Hz between points
  std::vector<float> min;
  std::vector<float> max;
};

// Queries the sweep's geometry and fetches one sweep (kqGetSweep_32f).
// Call through ASSERT_NO_FATAL_FAILURE.
inline void FetchSweep(int device, FetchedSweep* sweep) {
  int length = 0;
  ASSERT_EQ(kqQuerySweepInfo(device, &length, &sweep->start, &sweep->bin), kqNoError);
  ASSERT_GT(length, 0);
  sweep->min.assign(static_cast<std::size_t>(length), 0.0f);
  sweep->max.assign(sweep->min.size(), 0.0f);
  ASSERT_EQ(kqGetSweep_32f(device, sweep->min.data(), sweep->max.data()), kqNoError);
}

}  // namespace kq_test
