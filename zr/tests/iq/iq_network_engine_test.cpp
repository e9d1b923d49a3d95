// IQNetworkEngine against a simulated ZR80C over loopback UDP,
// through a test host that feeds the real aux readers: tone frequency and
// level for stored raw samples (decimation up to 8) and host decimation
// (above 8) in both output types, and block time stamps.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <complex>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "sim/zr/iq_stream_synth.h"
#include "sim/zr/udp_unit.h"
#include "zr/core/transport/command_list.h"
#include "zr/core/transport/device_interface_networked.h"
#include "instrument/base/clock_test_hooks.h"
#include "zr/engines/iq/iq_network_engine.h"
#include "zr/tests/iq/iq_signal_measure.h"
#include "zr/tests/iq/iq_stream_checks.h"
#include "zr/tests/iq/iq_test_host.h"
#include "instrument/tests/support/scoped_data_folder.h"
#include "platform/sanitizers.h"

namespace zr_test {

using namespace zr;

namespace {

using sim::zr::IQStreamSynth;

constexpr const char* kHostIP = "127.0.0.1";
constexpr const char* kUnitIP = "127.0.0.2";
constexpr double kCenter = 100e6;
constexpr double kNetToneDbm = -10.0;

// The unit's 56-bit NCO word for `hz` in its low band, as the plan computes it.
uint64_t TuningWord(double hz) {
  auto w = static_cast<int64_t>(std::trunc(hz * (-288230376151711744.0 / 1e9)));
  if (w < 0) w += int64_t{1} << 56;
  return static_cast<uint64_t>(w);
}

class NetIQEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    instrument::UseFakeClockForTesting(1'700'000'000'000'000'000ull, 1000);
    sim::zr::UdpUnitOptions options;
    options.serial = 12340077;
    options.address = kUnitIP;
    unit_ = std::make_unique<sim::zr::UdpUnit>(options);
    link_ = std::make_unique<DeviceInterfaceNetworked>();
    ASSERT_EQ(link_->Connect(kHostIP, unit_->Address().c_str(), unit_->Port()), zrNoError);
    host_ = std::make_unique<TestIQHost>(*link_);
  }
  void TearDown() override {
    engine_.reset();
    host_.reset();
    link_.reset();
    unit_.reset();
    instrument::UseRealClockForTesting();
  }

  void Start(int decimation, ZrDataType type, double bandwidth, double toneOffset) {
    sim::zr::SignalScene scene;
    scene.tones = {{kCenter + toneOffset, kNetToneDbm}};
    unit_->Analyzer().SetScene(scene);
    settings_.center = kCenter;
    settings_.decimation = decimation;
    settings_.dataType = type;
    settings_.bandwidth = bandwidth;
    settings_.sampleRate = 200e6 / decimation;
    const int hw = std::min(decimation, 8);
    CommandList start;
    start.AddInitiateStreamingIQHiRes(static_cast<uint8_t>(hw), TuningWord(kCenter) * 256, false);
    CommandList fetch;
    fetch.AddStartLoopCommand(static_cast<uint16_t>(256 / hw));
    fetch.AddFetchStreamingIQ(256 / hw - 1);
    fetch.AddFetchAux();
    IQStreamTuning tuning;
    tuning.hwDecimation = hw;
    tuning.tunedFrequency = kCenter;
    engine_ = std::make_unique<IQNetworkEngine>(*host_, settings_, tuning, start, fetch, CommandList());
  }

  int BlockSamples() const { return engine_->SamplesPerTransfer() / std::max(settings_.decimation / 8, 1); }

  // The fetch of the shared stream checks (iq_stream_checks.h).
  auto Fetcher() {
    return [this](int n, ZrBool purge, IQPacket* out, std::vector<double>*) { return Fetch(n, purge, out); };
  }

  std::vector<std::complex<double>> Fetch(int n, ZrBool purge, IQPacket* out = nullptr) {
    IQPacket packet;
    packet.count = n;
    packet.purge = purge;
    std::vector<Cplx32f> f(static_cast<size_t>(n));
    std::vector<Cplx16s> s(static_cast<size_t>(n));
    packet.data = settings_.dataType == zrDataType16sc ? static_cast<void*>(s.data()) : f.data();
    EXPECT_GE(engine_->GetIQ(&packet), zrNoError);
    if (out != nullptr) *out = packet;
    return settings_.dataType == zrDataType16sc ? ToComplex(s) : ToComplex(f);
  }

  const instrument_test::ScopedDataFolder dataFolder_;
  std::unique_ptr<sim::zr::UdpUnit> unit_;
  std::unique_ptr<DeviceInterfaceNetworked> link_;
  std::unique_ptr<TestIQHost> host_;
  IQSettings settings_;
  std::unique_ptr<IQNetworkEngine> engine_;
};

struct NetToneCase {
  int decimation;
  ZrDataType type;
  double delta;
  double bandwidth;
};

void PrintTo(const NetToneCase& c, std::ostream* os) {
  *os << "net" << c.decimation << (c.type == zrDataType16sc ? "_16sc" : "_32fc");
}

class NetIQToneTest : public NetIQEngineTest, public ::testing::WithParamInterface<NetToneCase> {};

TEST_P(NetIQToneTest, ToneAtCentrePlusDeltaComesOutAtDeltaWithItsLevel) {
  const NetToneCase c = GetParam();
  // 800 MB/s of datagrams undecimated: a hundredth keeps a sanitizer build's
  // host and loopback clear of losses.
#if defined(VANTREL_THREAD_SANITIZER)
  // Its half-second ring is 400 MB, whose shadow alone outlasts the test's
  // time under the thread sanitizer; the engine's threads are the same at
  // every decimation, and the other cases run here.
  if (c.decimation == 1) GTEST_SKIP() << "full network rate under the thread sanitizer";
#endif
  if (c.decimation == 1) IQStreamSynth::SetPacing(0.01);
  Start(c.decimation, c.type, c.bandwidth, c.delta);
  Fetch(std::max(2 * BlockSamples(), 512), zrTrue);
  const auto x = FetchGapFree(Fetcher(), 4096);
  const double amplitude = ToneAmplitude(x, c.delta / settings_.sampleRate);
  EXPECT_NEAR(Db(amplitude), Db(std::pow(10.0, (kNetToneDbm - IQStreamSynth::kFullScaleDbm) / 20.0)), 0.1);
  EXPECT_LT(Db(ToneAmplitude(x, -c.delta / settings_.sampleRate)) - Db(amplitude), -60.0);
}

INSTANTIATE_TEST_SUITE_P(Decimations, NetIQToneTest,
                         ::testing::Values(NetToneCase{1, zrDataType32fc, 20e6, 165e6},
                                           NetToneCase{1, zrDataType16sc, -31e6, 165e6},
                                           NetToneCase{8, zrDataType32fc, 3e6, 20.6e6},
                                           NetToneCase{8, zrDataType16sc, -2e6, 20.6e6},
                                           NetToneCase{16, zrDataType32fc, 2e6, 10.3e6},
                                           NetToneCase{16, zrDataType16sc, -1.5e6, 10.3e6},
                                           NetToneCase{512, zrDataType32fc, 50e3, 322e3},
                                           NetToneCase{512, zrDataType16sc, -80e3, 322e3}));

TEST_F(NetIQEngineTest, BlocksAreStampedOneBlockDurationApart) {
  Start(16, zrDataType32fc, 10.3e6, 1e6);
  ExpectBlocksStampedOneBlockApart(Fetcher(), BlockSamples(), settings_.sampleRate);
}

TEST_F(NetIQEngineTest, ALostDatagramEndsTheStreamWithTheConnectionStatus) {
  // The transport closes its socket on a shortfall: every transfer after it
  // comes back without its aux block, which must not be read from before
  // the buffer. The fetch reports the loss of the link, and the engine
  // still stops and joins.
  Start(8, zrDataType16sc, 20.6e6, 1e6);
  Fetch(1000, zrTrue);
  unit_->InjectDatagramFault(sim::zr::DatagramFault::kDrop, 10);
  std::vector<Cplx16s> samples(4096);
  IQPacket packet;
  packet.data = samples.data();
  packet.count = static_cast<int>(samples.size());
  ZrStatus status = zrNoError;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (status >= zrNoError && std::chrono::steady_clock::now() < deadline) status = engine_->GetIQ(&packet);
  EXPECT_EQ(status, zrConnectionLostErr);
  engine_.reset();
}

}  // namespace

}  // namespace zr_test
