#pragma once

// What the sweep tests plan and run against: a unit's calibration turned into
// the corrections and front end a plan needs (as Device does at open), a
// SweepEngineHost over the real aux readers, and, for the engine tests, a
// simulated unit on the simulated USB bus behind a connected transport.
// Pauses run on the fake clock; the per-user data folder is a temporary one
// (ScopedFakeClock, ScopedDataFolder).

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

#include "sim/usb/bus.h"
#include "sim/zr/cal_image_builder.h"
#include "sim/zr/calibration_fixture.h"
#include "sim/zr/iq_stream_synth.h"
#include "sim/zr/udp_unit.h"
#include "sim/zr/usb_unit.h"
#include "zr/core/aux/aux_data.h"
#include "zr/core/aux/aux_gps_reader.h"
#include "zr/core/aux/aux_status_reader.h"
#include "zr/core/calibration/cal_data.h"
#include "zr/core/calibration/corrections.h"
#include "zr/core/transport/device_interface_networked.h"
#include "zr/core/transport/device_interface_usb.h"
#include "zr/core/frontend/lorf.h"
#include "zr/core/settings/settings.h"
#include "zr/core/settings/zr_models.h"
#include "zr/engines/sweep/sweep_engine.h"
#include "zr/engines/sweep/sweep_engine_host.h"
#include "zr/engines/fast_sweep/fast_sweep_engine.h"
#include "zr/engines/sweep/sweep_plan_device.h"
#include "zr/engines/sweep/sweep_plan_normal.h"
#include "instrument/tests/support/scoped_data_folder.h"
#include "instrument/tests/support/scoped_fake_clock.h"

namespace zr_test {

using namespace zr;

// The level the library reads for a tone of `dbm` at the input of a unit
// with the flat fixture calibration: the simulated converter reaches full
// scale at IQStreamSynth::kFullScaleDbm, and the flat calibration states a
// level offset of -20 log10|1 + 1j| (its IF filter's taps sum to 1 + 1j;
// RF corrections 0 dB). The constant is -3.01 dBm, so the two cancel.
inline double FlatReading(double dbm) {
  return dbm - sim::zr::IQStreamSynth::kFullScaleDbm - 20.0 * std::log10(std::sqrt(2.0));
}

inline bool IsZR90Model(sim::zr::Model model) { return sim::zr::IsZR90(model); }

// A flat fixture image as the unit would carry it, with every RF correction
// of the given LO steps raised by its offset (dB; all temperatures and
// attenuations).
struct StepOffset {
  int step;
  float db;
};
// The flat fixture image with `edit` applied to it, signed again for a ZR90.
template <typename Edit>
std::vector<uint8_t> EditedFixtureImage(sim::zr::Model model, int serial, Edit edit) {
  std::vector<uint8_t> bytes = sim::zr::FixtureCalibrationImage(model, serial);
  sim::zr::CalImageBuilder image(IsZR90Model(model) ? sim::zr::CalFamily::ZR90 : sim::zr::CalFamily::ZR80);
  std::memcpy(image.Data(), bytes.data(), bytes.size());
  edit(image);
  if (IsZR90Model(model)) image.Sign();
  return image.Bytes();
}

inline std::vector<uint8_t> ImageWithStepOffsets(sim::zr::Model model, int serial,
                                                 std::initializer_list<StepOffset> offsets) {
  return EditedFixtureImage(model, serial, [&](sim::zr::CalImageBuilder& image) {
    for (const StepOffset& offset : offsets) {
      for (int t = 0; t < zr::kTempCount; ++t) {
        for (int row = 0; row < zr::kAttenRows; ++row) image.RFCorrection(t, row, offset.step, offset.db);
      }
    }
  });
}

// The corrections and front end a plan reads, from a calibration image.
class PlanDevice {
 public:
  PlanDevice(ZrDeviceType type, const uint8_t* image)
      : type_(type), frontEnd_(corrections_, IsZR90(type)) {
    corrections_.SetDeviceType(IsZR90(type));
    if (IsZR90(type)) {
      const auto* zr90 = reinterpret_cast<const ZR90CalData*>(image);
      if (zr::HasPretestData(image)) {
        std::memcpy(&corrections_.MutableZR90Image(), image, zr::kFlashHeaderSize + zr::kZR90PretestRecordSize);
        frontEnd_.ZR90().SetCoreBandBias(zr90->pretest);
      }
      if (zr::HasCorrections(image)) corrections_.ManualLoadCorrections(zr90);
    } else {
      const auto* zr80 = reinterpret_cast<const ZR80CalData*>(image);
      frontEnd_.ZR80LOHelper().LoadLOTablesFromCal(zr80);
      if (zr::HasCorrections(image)) corrections_.ManualLoadCorrections(zr80);
    }
    corrections_.UpdateTempState(35.0f);
  }

  SweepPlanDevice Record() {
    SweepPlanDevice device;
    device.deviceType = type_;
    device.preselector = preselector;
    device.calLOOffset = calLOOffset;
    device.gpioSweep = gpioSweep;
    device.gpioWord = &gpioWord;
    device.corrections = &corrections_;
    device.frontEnd = &frontEnd_;
    return device;
  }

  bool preselector = false;
  uint32_t calLOOffset = 0;  // 7.8125 MHz units
  std::vector<ZrGPIOStep> gpioSweep;
  uint32_t gpioWord = 0;

 private:
  ZrDeviceType type_;
  Corrections corrections_;
  FrontEnd frontEnd_;
};

// The device side of the engines, fed the way Device feeds its readers: a
// block without the magic only marks the stream out of step; one with a zero
// status word carries no state.
class TestSweepEngineHost final : public SweepEngineHost {
 public:
  void UpdateAuxData(const AuxData& block, bool iqBlock, bool skipGPS) override {
    if (block.magic != aux::kMagic) {
      syncIssue_ = true;
      return;
    }
    syncIssue_ = false;
    if (block.statusWord == 0) return;
    status_.Update(block);
    if (!skipGPS) gps_.Update(block, iqBlock);
  }
  bool HasSyncIssues() const override { return syncIssue_; }
  AuxStatusReader& StatusReader() override { return status_; }
  AuxGPSReader& GPSReader() override { return gps_; }

 private:
  AuxStatusReader status_;
  AuxGPSReader gps_;
  std::atomic<bool> syncIssue_{false};
};

// Default sweep settings with the given span and resolution.
inline ZrSweepSettings Sweep(double center, double span, double rbw, double vbw) {
  ZrSweepSettings s{};
  SetDefaults(s);
  s.center = center;
  s.span = span;
  s.rbw = rbw;
  s.vbw = vbw;
  return s;
}

// A simulated unit in its run program (a ZR80A on the simulated USB bus, or
// a ZR80C on loopback UDP), connected, with its plan inputs.
class UnitFixture : public ::testing::Test {
 protected:
  static constexpr int kSerial = 10000042;

  void TearDown() override {
    // Engines before the transport their threads use.
    normal_.reset();
    fast_.reset();
    transport_.reset();
    udpUnit_.reset();
    sim::usb::Bus::UnplugAll();
  }

  // Plugs and connects a USB unit; an empty image: the flat fixture.
  void Connect(sim::zr::Model model, std::vector<uint8_t> image = {}) {
    sim::zr::UnitOptions options;
    options.model = model;
    options.serial = kSerial;
    options.program = sim::zr::Program::kRun;
    options.calibrationImage = std::move(image);
    unit_ = sim::zr::UsbUnit::Plug(options);
    Reconnect();
  }

  // A new USB transport to the same unit, as a reopen makes.
  void Reconnect() {
    transport_.reset();
    auto usb = std::make_unique<DeviceInterfaceUSB>(2048);
    ASSERT_EQ(usb->Connect(kSerial), zrNoError);
    transport_ = std::move(usb);
    plan_ = std::make_unique<PlanDevice>(transport_->GetDeviceType(), transport_->CalibrationImage().data());
  }

  // Starts a ZR80C on loopback UDP and connects to it.
  void ConnectNetworked() {
    sim::zr::UdpUnitOptions options;
    options.serial = kSerial;
    options.address = "127.0.0.2";
    udpUnit_ = std::make_unique<sim::zr::UdpUnit>(options);
    auto link = std::make_unique<DeviceInterfaceNetworked>();
    ASSERT_EQ(link->Connect("127.0.0.1", udpUnit_->Address().c_str(), udpUnit_->Port()), zrNoError);
    transport_ = std::move(link);
    plan_ = std::make_unique<PlanDevice>(transport_->GetDeviceType(), transport_->CalibrationImage().data());
  }

  sim::zr::Instrument& Analyzer() { return udpUnit_ ? udpUnit_->Analyzer() : unit_->Analyzer(); }

  // As the device does at every configuration: the unit's state from a fresh
  // aux block, and the temperature-drift reference taken from it.
  void RefreshStatus() {
    auto block = std::make_unique<AuxData>();
    ASSERT_TRUE(transport_->GetAuxData(block.get()));
    device_.UpdateAuxData(*block, false, false);
    device_.StatusReader().Reconfigure();
  }

  void SetScene(std::vector<sim::zr::Tone> tones, double noiseDbmPerHz = -165.0) {
    sim::zr::SignalScene scene;
    scene.tones = std::move(tones);
    scene.noiseFloorDbmPerHz = noiseDbmPerHz;
    Analyzer().SetScene(scene);
  }

  // First, so that they outlast everything that may still use them.
  instrument_test::ScopedDataFolder folder_;
  instrument_test::ScopedFakeClock clock_;
  std::shared_ptr<sim::zr::UsbUnit> unit_;
  std::unique_ptr<sim::zr::UdpUnit> udpUnit_;
  std::unique_ptr<DeviceInterface> transport_;
  std::unique_ptr<PlanDevice> plan_;
  TestSweepEngineHost device_;
  std::unique_ptr<SweepEngine> normal_;
  std::unique_ptr<FastSweepEngine> fast_;
};

}  // namespace zr_test
