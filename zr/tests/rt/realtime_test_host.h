#pragma once

// A device for the real-time and narrow-sweep tests: what ZrDevice gives a
// plan (its plan record: calibration, front end, RF configuration) and an
// engine (aux handling, status and GPS readers), over a USB transport
// connected to a simulated unit, or over no unit at all for the plans. It can
// add status flags to the unit's aux blocks (the simulated unit raises none).
//
// Its aux handling can hold an engine: after a set number of aux blocks the
// engine's transfer thread waits in UpdateAuxData until the test lets it go
// on, so that a test reads frames in step with the blocks that made them.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "sim/usb/bus.h"
#include "sim/zr/usb_unit.h"
#include "zr/core/aux_data.h"
#include "zr/core/aux_gps_reader.h"
#include "zr/core/aux_status_reader.h"
#include "zr/core/cal_data.h"
#include "zr/core/command_list.h"
#include "zr/core/corrections.h"
#include "zr/core/device_interface_usb.h"
#include "zr/core/lorf.h"
#include "zr/core/settings.h"
#include "zr/core/shared/clock_test_hooks.h"
#include "zr/core/shared/data_folder_test_hooks.h"
#include "zr/core/zr_models.h"
#include "zr/engines/sweep_controller_device.h"
#include "zr/engines/sweep_plan_device.h"

namespace rt_test {

constexpr int kSerial = 10000001;
constexpr int kCommandPacketBytes = 2048;

class TestHost final : public SweepDevice {
 public:
  // No unit: the plans only.
  explicit TestHost(ZrDeviceType type = zrDeviceTypeZR80A, bool preselector = false)
      : frontEnd_(corrections_, ::IsZR90(type)) {
    corrections_.SetDeviceType(::IsZR90(type));
    FillPlanRecord(type, preselector);
  }
  // A connected ZR80 unit, with the calibration it carries.
  explicit TestHost(std::unique_ptr<DeviceInterfaceUSB> transport)
      : transport_(std::move(transport)), frontEnd_(corrections_, false) {
    const uint8_t* image = transport_->CalibrationImage().data();
    const auto* zr80 = reinterpret_cast<const ZR80CalData*>(image);
    frontEnd_.ZR80LOHelper().LoadLOTablesFromCal(zr80);
    if (zrcal::HasCorrections(image)) corrections_.ManualLoadCorrections(zr80);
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
  ZrCorrections corrections_;
  ZrFrontEnd frontEnd_;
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

// A simulated ZR80A on the bus and a transport connected to it; pauses run on
// the fake clock, the cache file goes to a temporary data folder.
class SimulatedUnitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char base[] = "/tmp/zrrt_dataXXXXXX";
    ASSERT_NE(mkdtemp(base), nullptr);
    base_ = base;
    OverrideProgramDataPathForTesting(base_ + "/vantrel/");
    UseFakeClockForTesting(1700000000000000000ull, 0);
    sim::zr::UnitOptions options;
    options.serial = kSerial;
    unit_ = sim::zr::UsbUnit::Plug(options);
    auto transport = std::make_unique<DeviceInterfaceUSB>(kCommandPacketBytes);
    ASSERT_EQ(transport->Connect(kSerial), zrNoError);
    host_ = std::make_unique<TestHost>(std::move(transport));
  }
  void TearDown() override {
    host_.reset();
    sim::usb::Bus::UnplugAll();
    UseRealClockForTesting();
    OverrideProgramDataPathForTesting("");
    std::error_code ignored;
    std::filesystem::remove_all(base_, ignored);
  }

  sim::zr::Instrument& Analyzer() { return unit_->Analyzer(); }

  std::string base_;
  std::shared_ptr<sim::zr::UsbUnit> unit_;
  std::unique_ptr<TestHost> host_;
};

}  // namespace rt_test
