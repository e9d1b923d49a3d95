// A sweep whose data transfer fails leaves the unit mid-stream: it still
// holds the rest of what the sweep asked for, out of step with the host's
// reads. Closing the handle and opening the unit again must bring it back in
// one open, and the first sweep after that must show the tone where it is.

#include <gtest/gtest.h>

#include <libusb-1.0/libusb.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <vector>

#include "sim/usb/bus.h"
#include "sim/yq/signal_source.h"
#include "yq/tests/device/device_fixture.h"

namespace yq_test {
namespace sweep_fault_reopen {

using sim::usb::Fault;

// RBW 30 kHz with the flat-top window: bins of 7.5 kHz.
constexpr double kRBW = 30000.0;
constexpr double kBin = 7500.0;
constexpr double kStart = 160000 * kBin;
constexpr double kStop = 1.25e9;
constexpr double kTone = 1.234e9;
constexpr double kToneDbm = -20.0;

class SweepFaultReopenTest : public DeviceTest {
 protected:
  void SetUp() override { source_->SetTones({{kTone, kToneDbm}}); }

  // Configures the sweep on `handle` and fetches one; the maximum trace.
  YqStatus Sweep(int handle, std::vector<float>& max) {
    EXPECT_EQ(yqSetSweepStartStop(handle, kStart, kStop), yqNoError);
    EXPECT_EQ(yqSetSweepCoupling(handle, kRBW, kRBW, 1e-6), yqNoError);
    EXPECT_EQ(yqSetSweepWindow(handle, yqWindowFlatTop), yqNoError);
    EXPECT_EQ(yqConfigure(handle, yqModeSweeping), yqNoError);
    int size = 0;
    EXPECT_EQ(yqGetSweepParameters(handle, nullptr, nullptr, nullptr, nullptr, &size), yqNoError);
    max.assign(static_cast<size_t>(std::max(size, 0)), -999.0f);
    return yqGetSweep(handle, nullptr, max.data(), nullptr);
  }

  // Opens a unit, fails its first sweep with `fault` on the data endpoint,
  // closes it, opens it again and sweeps.
  void FailSweepThenReopen(const Fault& fault) {
    int handle = OpenUnit();
    ASSERT_GE(handle, 0);
    Analyzer().SetSampleSource(source_);
    std::vector<float> max;
    // The sweep's packets are sent before its first data transfer ends, so
    // the unit is left holding the rest of what the sweep asked for.
    sim::usb::Bus::InjectFault(*unit_, sim::yq::kDataEndpoint, fault);
    EXPECT_EQ(Sweep(handle, max), yqConnectionLostErr);
    ASSERT_EQ(yqCloseDevice(handle), yqNoError);

    ASSERT_EQ(yqOpenDeviceBySerial(&handle, kSerial), yqNoError) << "the first open after the close";
    EXPECT_EQ(unit_->Requests().presets, 0) << "brought back without a restart";
    ASSERT_EQ(Sweep(handle, max), yqNoError);
    const auto peak = std::max_element(max.begin(), max.end());
    EXPECT_EQ(peak - max.begin(), static_cast<std::ptrdiff_t>(std::floor((kTone - kStart) / kBin + 0.5)));
    EXPECT_NEAR(*peak, kToneDbm, 0.3);
  }

  std::shared_ptr<sim::yq::SignalSource> source_ = std::make_shared<sim::yq::SignalSource>();
};

TEST_F(SweepFaultReopenTest, AFailedTransferMidSweepIsMendedByOneCloseAndOpen) {
  const struct {
    const char* name;
    Fault fault;
  } cases[] = {
      {"a data transfer cut to 100 bytes", Fault::Shorten(100)},
      {"a data transfer that times out", Fault::EndWithStatus(LIBUSB_TRANSFER_TIMED_OUT)},
      {"a data transfer that stalls", Fault::EndWithStatus(LIBUSB_TRANSFER_STALL)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FailSweepThenReopen(c.fault);
    yqCloseDevice(0);
    sim::usb::Bus::UnplugAll();
  }
}

}  // namespace sweep_fault_reopen
}  // namespace yq_test
