// IQUSBEngine against a simulated ZR80A over the simulated USB bus,
// through a test host that feeds the real aux readers: tone frequency and
// level after conversion, tuning and host decimation in both output types,
// the stop band of the host filters, block time stamps, trigger positions
// against the edge of a burst that starts at the trigger, and sample loss
// with purge.

#include <gtest/gtest.h>

#include <complex>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "sim/usb/bus.h"
#include "sim/zr/iq_stream_synth.h"
#include "sim/zr/usb_unit.h"
#include "zr/core/transport/command_list.h"
#include "zr/core/transport/device_interface_usb.h"
#include "instrument/base/clock_test_hooks.h"
#include "zr/engines/iq/iq_usb_engine.h"
#include "zr/tests/iq/iq_signal_measure.h"
#include "zr/tests/iq/iq_stream_checks.h"
#include "zr/tests/iq/iq_test_host.h"
#include "instrument/tests/support/scoped_data_folder.h"

namespace zr_test {

using namespace zr;

namespace {

using sim::zr::IQStreamSynth;

constexpr int kUsbSerial = 10000077;
constexpr double kNcoStep = 244140.625;
// With no LO words sent the unit sits in its low band: NCO word 1024 - k
// tunes to k steps.
constexpr int kUsbNcoSteps = 400;
constexpr double kUsbTuned = kUsbNcoSteps * kNcoStep;
// The requested centre is off the NCO grid, so the host's tuner has work.
constexpr double kUsbCenter = kUsbTuned + 150e3;
constexpr double kUsbToneDbm = -10.0;

double ExpectedAmplitude(double dbm) { return std::pow(10.0, (dbm - IQStreamSynth::kFullScaleDbm) / 20.0); }

class UsbIQEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A wall clock of 0 would read as "not anchored yet" to the time base.
    instrument::UseFakeClockForTesting(1'700'000'000'000'000'000ull, 0);
    sim::zr::UnitOptions options;
    options.serial = kUsbSerial;
    options.program = sim::zr::Program::kRun;
    unit_ = sim::zr::UsbUnit::Plug(options);
    transport_ = std::make_unique<DeviceInterfaceUSB>(2048);
    ASSERT_EQ(transport_->Connect(kUsbSerial), zrNoError);
    host_ = std::make_unique<TestIQHost>(*transport_);
  }
  void TearDown() override {
    engine_.reset();
    host_.reset();
    transport_.reset();
    sim::usb::Bus::UnplugAll();
    IQStreamSynth::SetPacing(0.0);
    instrument::UseRealClockForTesting();
  }

  void SetTones(std::vector<sim::zr::Tone> tones) {
    sim::zr::SignalScene scene;
    scene.tones = std::move(tones);
    unit_->Analyzer().SetScene(scene);
  }

  void Start(int decimation, ZrDataType type, double bandwidth) {
    IQStreamSynth::SetPacing(kStreamPacing);
    settings_.center = kUsbCenter;
    settings_.decimation = decimation;
    settings_.dataType = type;
    settings_.bandwidth = bandwidth;
    settings_.sampleRate = 50e6 / decimation;
    const int hw = std::min(decimation, 8);
    CommandList start;
    start.AddInitiateStreamingIQ(static_cast<uint8_t>(hw), static_cast<uint16_t>(1024 - kUsbNcoSteps), false);
    CommandList fetch;
    fetch.AddUpdateAuxFromFX3Hack();
    fetch.AddFetchStreamingIQ(64 / hw - 1);
    fetch.AddFetchAux();
    IQStreamTuning tuning;
    tuning.hwDecimation = hw;
    tuning.tunedFrequency = kUsbTuned;
    engine_ = std::make_unique<IQUSBEngine>(*host_, settings_, tuning, start, fetch);
  }

  int BlockSamples() const { return engine_->SamplesPerTransfer() / std::max(settings_.decimation / 8, 1); }

  // The fetch of the shared stream checks (iq_stream_checks.h).
  auto Fetcher() {
    return [this](int n, ZrBool purge, IQPacket* out, std::vector<double>* triggers) {
      return Fetch(n, purge, out, triggers);
    };
  }

  // n samples as complex doubles (16-bit samples divided by full scale).
  std::vector<std::complex<double>> Fetch(int n, ZrBool purge, IQPacket* out = nullptr,
                                          std::vector<double>* triggers = nullptr) {
    IQPacket packet;
    packet.count = n;
    packet.purge = purge;
    std::vector<Cplx32f> f;
    std::vector<Cplx16s> s;
    if (settings_.dataType == zrDataType16sc) {
      s.resize(static_cast<size_t>(n));
      packet.data = s.data();
    } else {
      f.resize(static_cast<size_t>(n));
      packet.data = f.data();
    }
    if (triggers != nullptr) {
      packet.triggers = triggers->data();
      packet.triggerBufSize = static_cast<int>(triggers->size());
    }
    EXPECT_GE(engine_->GetIQ(&packet), zrNoError);
    if (out != nullptr) *out = packet;
    return settings_.dataType == zrDataType16sc ? ToComplex(s) : ToComplex(f);
  }

  const instrument_test::ScopedDataFolder dataFolder_;
  std::shared_ptr<sim::zr::UsbUnit> unit_;
  std::unique_ptr<DeviceInterfaceUSB> transport_;
  std::unique_ptr<TestIQHost> host_;
  IQSettings settings_;
  std::unique_ptr<IQUSBEngine> engine_;
};

struct UsbToneCase {
  int decimation;
  ZrDataType type;
  double delta;      // Hz from the centre
  double bandwidth;  // Hz
};

void PrintTo(const UsbToneCase& c, std::ostream* os) {
  *os << "usb" << c.decimation << (c.type == zrDataType16sc ? "_16sc" : "_32fc");
}

class UsbIQToneTest : public UsbIQEngineTest, public ::testing::WithParamInterface<UsbToneCase> {};

TEST_P(UsbIQToneTest, ToneAtCentrePlusDeltaComesOutAtDeltaWithItsLevel) {
  const UsbToneCase c = GetParam();
  SetTones({{kUsbCenter + c.delta, kUsbToneDbm}});
  Start(c.decimation, c.type, c.bandwidth);
  // Past the filters' start-up.
  Fetch(std::max(2 * BlockSamples(), 256), zrTrue);
  const auto x = FetchGapFree(Fetcher(), 4096);
  const double rate = settings_.sampleRate;
  const double amplitude = ToneAmplitude(x, c.delta / rate);
  EXPECT_NEAR(Db(amplitude), Db(ExpectedAmplitude(kUsbToneDbm)), 0.1);
  // Nothing of it at the mirror frequency or at the centre.
  EXPECT_LT(Db(ToneAmplitude(x, -c.delta / rate)) - Db(amplitude), -60.0);
  EXPECT_LT(Db(ToneAmplitude(x, 0.0)) - Db(amplitude), -60.0);
  EXPECT_FLOAT_EQ(engine_->GetIQScalar(), 1.0f);
}

INSTANTIATE_TEST_SUITE_P(Decimations, UsbIQToneTest,
                         ::testing::Values(UsbToneCase{1, zrDataType32fc, 5e6, 41.5e6},
                                           UsbToneCase{1, zrDataType16sc, -7e6, 41.5e6},
                                           UsbToneCase{16, zrDataType32fc, 400e3, 2.4e6},
                                           UsbToneCase{16, zrDataType16sc, -600e3, 2.4e6},
                                           UsbToneCase{4096, zrDataType32fc, 1000.0, 9375.0},
                                           UsbToneCase{4096, zrDataType16sc, -2000.0, 9375.0}));

TEST_F(UsbIQEngineTest, HostDecimationSuppressesWhatWouldAlias) {
  // 2 MHz lies inside the unit's 6.25 MS/s band but beyond the 3.125 MS/s
  // output's: without the host filter it would land at -1.125 MHz.
  SetTones({{kUsbCenter + 400e3, kUsbToneDbm}, {kUsbCenter + 2e6, kUsbToneDbm}});
  Start(16, zrDataType32fc, 2.4e6);
  Fetch(2 * BlockSamples(), zrTrue);
  const auto x = FetchGapFree(Fetcher(), 8192);
  const double inBand = ToneAmplitude(x, 400e3 / settings_.sampleRate);
  const double alias = ToneAmplitude(x, (2e6 - settings_.sampleRate) / settings_.sampleRate);
  EXPECT_LT(Db(alias) - Db(inBand), -60.0);
}

TEST_F(UsbIQEngineTest, BlocksAreStampedOneBlockDurationApart) {
  SetTones({{kUsbCenter, kUsbToneDbm}});
  Start(16, zrDataType32fc, 2.4e6);
  ExpectBlocksStampedOneBlockApart(Fetcher(), BlockSamples(), settings_.sampleRate);
}

TEST_F(UsbIQEngineTest, TriggerComesOutAtTheBurstItMarks) {
  // Host decimation 2 behind the unit's 8: the trigger position counts the
  // unit's filter, the pipeline and the host filter's 1024 input samples.
  settings_.queueSizeMs = 5.0f;  // two transfers in flight: the unit stays close
  SetTones({{kUsbCenter + 100e3, kUsbToneDbm}});
  Start(16, zrDataType32fc, 2.4e6);
  ExpectTriggerAtTheBurstItMarks(Fetcher(), unit_->Analyzer(), BlockSamples(), 5.0 * 16,
                                          ExpectedAmplitude(kUsbToneDbm));
}

TEST_F(UsbIQEngineTest, SlowReaderSeesLossAndPurgeRestartsCleanly) {
  SetTones({{kUsbCenter + 400e3, kUsbToneDbm}});
  Start(16, zrDataType32fc, 2.4e6);
  ExpectSlowReaderSeesLossAndPurgeRestarts(Fetcher(), unit_->Analyzer(), 400e3 / settings_.sampleRate,
                                                    ExpectedAmplitude(kUsbToneDbm));
}

}  // namespace

}  // namespace zr_test
