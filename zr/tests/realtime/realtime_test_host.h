#pragma once

// What the real-time and narrow-sweep tests share: a simulated unit with its
// fixture, default settings, the outputs of a real-time frame, and TestHost.
//
// TestHost: what Device gives a plan (its plan record: calibration, front
// end, RF configuration) and an engine (aux handling, status and GPS
// readers), over a USB transport connected to a simulated unit, or over no
// unit at all for the plans. It can add status flags to the unit's aux blocks
// (the simulated unit raises none).
//
// TestHost's aux handling can hold an engine: after a set number of aux blocks the
// engine's transfer thread waits in UpdateAuxData until the test lets it go
// on, so that a test reads frames in step with the blocks that made them.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "sim/usb/bus.h"
#include "sim/zr/usb_unit.h"
#include "zr/core/aux/aux_data.h"
#include "zr/core/aux/aux_gps_reader.h"
#include "zr/core/aux/aux_status_reader.h"
#include "zr/core/calibration/cal_data.h"
#include "zr/core/transport/command_list.h"
#include "zr/core/calibration/corrections.h"
#include "zr/core/transport/device_interface_usb.h"
#include "zr/core/frontend/lorf.h"
#include "zr/core/settings/settings.h"
#include "instrument/base/clock_test_hooks.h"
#include "zr/core/settings/zr_models.h"
#include "zr/engines/realtime/realtime_engine_interface.h"
#include "instrument/engines/realtime/persistence_accumulator.h"
#include "zr/engines/sweep/sweep_engine_host.h"
#include "zr/engines/sweep/sweep_plan_device.h"
#include "instrument/tests/support/scoped_data_folder.h"

namespace zr_test {

using namespace zr;

constexpr int kSerial = 10000001;
constexpr int kCommandPacketBytes = 2048;

class TestHost final : public SweepEngineHost {
 public:
  // No unit: the plans only.
  explicit TestHost(ZrDeviceType type = zrDeviceTypeZR80A, bool preselector = false)
      : frontEnd_(corrections_, zr::IsZR90(type)) {
    corrections_.SetDeviceType(zr::IsZR90(type));
    FillPlanRecord(type, preselector);
  }
  // A connected ZR80 unit, with the calibration it carries.
  explicit TestHost(std::unique_ptr<DeviceInterfaceUSB> transport)
      : transport_(std::move(transport)), frontEnd_(corrections_, false) {
    const uint8_t* image = transport_->CalibrationImage().data();
    const auto* zr80 = reinterpret_cast<const ZR80CalData*>(image);
    frontEnd_.ZR80LOHelper().LoadLOTablesFromCal(zr80);
    if (zr::HasCorrections(image)) corrections_.ManualLoadCorrections(zr80);
    FillPlanRecord(transport_->GetDeviceType(), false);
    // As a configuration does: the temperature drift counts from now.
    auto block = std::make_unique<AuxData>();
    if (transport_->GetAuxData(block.get())) status_.Update(*block);
    status_.Reconfigure();
  }

  const SweepPlanDevice& PlanRecord() const { return plan_; }
  DeviceInterface& Transport() { return *transport_; }

  void UpdateAuxData(const AuxData& block, bool iqBlock, bool skipGPS) override {
    {
      std::unique_lock lock(mutex_);
      // Bounded, so that a test that forgot to let the engine go cannot hang.
      changed_.wait_for(lock, std::chrono::seconds(20), [&] { return handled_ < allowed_; });
      ++handled_;
    }
    changed_.notify_all();
    const bool inStep = block.magic == aux::kMagic;
    syncIssue_.store(!inStep);
    if (!inStep || block.statusWord == 0) return;
    // The simulated unit reports no loss or overflow of its own.
    AuxData flagged = block;
    flagged.statusFlags |= extraStatusFlags_.load();
    status_.Update(flagged);
    if (!skipGPS) gps_.Update(block, iqBlock);
  }
  bool HasSyncIssues() const override { return syncIssue_.load(); }
  AuxStatusReader& StatusReader() override { return status_; }
  AuxGPSReader& GPSReader() override { return gps_; }

  // The engine's transfer thread waits in its next UpdateAuxData once
  // `blocks` aux blocks have been handled, until AllowAuxBlocks says more.
  void AllowAuxBlocks(int blocks) {
    {
      std::lock_guard lock(mutex_);
      allowed_ = blocks;
    }
    changed_.notify_all();
  }
  void AllowAllAuxBlocks() { AllowAuxBlocks(INT_MAX); }
  // Status flag bits (aux::StatusFlag) added to every aux block from now on.
  void AddStatusFlags(uint32_t flags) { extraStatusFlags_.store(flags); }
  int AuxBlocksHandled() const {
    std::lock_guard lock(mutex_);
    return handled_;
  }

 private:
  void FillPlanRecord(ZrDeviceType type, bool preselector) {
    plan_.deviceType = type;
    plan_.preselector = preselector;
    plan_.gpioWord = &gpioWord_;
    plan_.corrections = &corrections_;
    plan_.frontEnd = &frontEnd_;
  }

  std::unique_ptr<DeviceInterfaceUSB> transport_;
  Corrections corrections_;
  FrontEnd frontEnd_;
  uint32_t gpioWord_ = 0;
  SweepPlanDevice plan_;
  AuxStatusReader status_;
  AuxGPSReader gps_;
  std::atomic<bool> syncIssue_{false};
  std::atomic<uint32_t> extraStatusFlags_{0};

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  int handled_ = 0;
  int allowed_ = INT_MAX;
};

// Default settings of either record (ZrSweepSettings, ZrRealTimeSettings)
// at a centre, span and RBW (Hz).
template <class Settings>
Settings SettingsAt(double center, double span, double rbw) {
  Settings s{};
  SetDefaults(s);
  s.center = center;
  s.span = span;
  s.rbw = rbw;
  return s;
}

// A simulated ZR80A plugged on the bus for the object's life; pauses run on
// the fake clock, the cache file goes to a temporary data folder.
class SimulatedUnit {
 public:
  explicit SimulatedUnit(int serial) {
    instrument::UseFakeClockForTesting(1700000000000000000ull, 0);
    sim::zr::UnitOptions options;
    options.serial = serial;
    unit_ = sim::zr::UsbUnit::Plug(options);
  }
  ~SimulatedUnit() {
    sim::usb::Bus::UnplugAll();
    instrument::UseRealClockForTesting();
  }
  SimulatedUnit(const SimulatedUnit&) = delete;
  SimulatedUnit& operator=(const SimulatedUnit&) = delete;

  sim::zr::UsbUnit& Unit() { return *unit_; }
  sim::zr::Instrument& Analyzer() { return unit_->Analyzer(); }

 private:
  instrument_test::ScopedDataFolder folder_;
  std::shared_ptr<sim::zr::UsbUnit> unit_;
};

// A SimulatedUnit and a TestHost over a transport connected to it.
class SimulatedUnitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    simulated_.emplace(kSerial);
    auto transport = std::make_unique<DeviceInterfaceUSB>(kCommandPacketBytes);
    ASSERT_EQ(transport->Connect(kSerial), zrNoError);
    host_ = std::make_unique<TestHost>(std::move(transport));
  }
  void TearDown() override {
    host_.reset();
    simulated_.reset();
  }

  sim::zr::UsbUnit& Unit() { return simulated_->Unit(); }
  sim::zr::Instrument& Analyzer() { return simulated_->Analyzer(); }

  std::optional<SimulatedUnit> simulated_;
  std::unique_ptr<TestHost> host_;
};

// The outputs of one real-time frame, all requested; number and time keep
// -1 until an engine writes them.
struct Frame {
  explicit Frame(const ZrRealTimeSettings& s)
      : density(static_cast<size_t>(s.frameWidth) * instrument::rtimage::kFrameHeight),
        persistence(density.size()),
        minTrace(static_cast<size_t>(s.sweepSize)),
        maxTrace(minTrace.size()) {}
  ZrStatus Get(RealTimeEngineInterface& engine) {
    RealTimeFrame f;
    f.frameNumber = number;
    f.timestamp = time;
    f.density = density.data();
    f.persistence = persistence.data();
    f.minTrace = minTrace.data();
    f.maxTrace = maxTrace.data();
    const ZrStatus status = engine.GetFrame(&f);
    number = f.frameNumber;
    time = f.timestamp;
    return status;
  }
  std::vector<float> density;
  std::vector<float> persistence;
  std::vector<float> minTrace;
  std::vector<float> maxTrace;
  int32_t number = -1;
  int64_t time = -1;
};

}  // namespace zr_test
