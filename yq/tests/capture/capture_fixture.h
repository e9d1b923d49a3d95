#pragma once

// A simulated YQ70 opened through the exports and made ready for engines
// that no configuration path builds yet: a sweep is configured and aborted,
// so that the unit is powered on and the corrections and aux readers know
// its temperature, as the configuration gate leaves them. The tests then
// build the engines through the factory on the open Device.

#include <gtest/gtest.h>

#include <complex>
#include <memory>
#include <numbers>
#include <vector>

#include "sim/yq/signal_source.h"
#include "yq/core/api/device_table.h"
#include "yq/core/device/yq_device.h"
#include "yq/tests/device/device_fixture.h"

namespace yq_test {

inline constexpr double kToneDbm = -20.0;
using Samples = std::vector<std::complex<double>>;

// Complex amplitude of the component at `cycles` per sample.
inline double AmplitudeAt(const Samples& x, double cycles) {
  std::complex<double> sum = 0.0;
  for (size_t n = 0; n < x.size(); ++n) {
    sum += x[n] * std::polar(1.0, -2.0 * std::numbers::pi * cycles * static_cast<double>(n));
  }
  return std::abs(sum) / static_cast<double>(x.size());
}

inline double Dbfs(double amplitude) { return 20.0 * std::log10(amplitude); }

class CaptureTest : public DeviceTest {
 protected:
  void SetUp() override {
    handle_ = OpenUnit();
    ASSERT_GE(handle_, 0);
    Analyzer().SetSampleSource(source_);
    ASSERT_EQ(yqConfigure(handle_, yqModeSweeping), yqNoError);
    ASSERT_EQ(yqAbort(handle_), yqNoError);
  }

  yq::Device& Device() { return *yq::Devices().At(handle_); }
  yq::SweepPlanDevice PlanDevice() {
    yq::SweepPlanDevice plan;
    Device().GetRFConfig(plan.rf);
    return plan;
  }

  std::shared_ptr<sim::yq::SignalSource> source_ = std::make_shared<sim::yq::SignalSource>();
  int handle_ = -1;
};

}  // namespace yq_test
