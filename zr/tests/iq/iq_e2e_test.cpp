// I/Q streaming end to end through the exported functions against the
// simulated units: zrConfigure in I/Q mode runs the plan, which tunes the
// unit's front end and NCO; the unit streams the scene at the frequency it
// decodes from those words; zrGetIQ delivers it. A tone at centre + delta
// comes out at delta with the level zrGetIQCorrection predicts, over USB and
// the network in both data types; VITA-49 packets decode, with a parser of
// this test's own, to those samples and to the values the device reports,
// the GPS fix and the reference lock included.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "sim/zr/iq_stream_synth.h"
#include "sim/zr/udp_unit.h"
#include "sim/zr/usb_unit.h"
#include "zr/core/settings/device_records.h"
#include "zr/core/zr_api.h"
#include "zr/tests/device/usb_device_fixture.h"
#include "zr/tests/iq/iq_signal_measure.h"
#include "zr/tests/iq/iq_stream_checks.h"
#include "platform/sanitizers.h"

namespace zr_test {

using namespace zr;

namespace {

using sim::zr::IQStreamSynth;

constexpr int kIqSerial = 10004242;
constexpr double kIqCenter = 1e9;
constexpr double kIqToneDbm = -10.0;
constexpr const char* kHostIP = "127.0.0.1";
constexpr const char* kUnitIP = "127.0.0.2";

// 16-bit full-scale amplitude of a tone of the scene, before any correction.
double RawAmplitude(double dbm) { return std::pow(10.0, (dbm - IQStreamSynth::kFullScaleDbm) / 20.0); }

struct StreamCase {
  double center;  // Hz
  bool networked;
  int decimation;
  ZrDataType type;
  double delta;      // Hz
  double bandwidth;  // Hz
};

void PrintTo(const StreamCase& c, std::ostream* os) {
  *os << (c.networked ? "net" : "usb") << c.decimation << (c.type == zrDataType16sc ? "_16sc" : "_32fc");
}

class IQEndToEnd : public UsbDeviceTest {
 protected:
  void TearDown() override {
    if (handle_ >= 0) zrCloseDevice(handle_);
    udp_.reset();
    IQStreamSynth::SetPacing(0.0);
    UsbDeviceTest::TearDown();
  }

  sim::zr::Instrument& OpenUnit(bool networked) {
    if (networked) {
      sim::zr::UdpUnitOptions options;
      options.serial = kIqSerial;
      options.address = kUnitIP;
      options.calibrationImage = CalibrationImage(false, kIqSerial);
      udp_.emplace(options);
      EXPECT_EQ(zrOpenNetworkedDevice(&handle_, kHostIP, kUnitIP, udp_->Port()), zrNoError);
      return udp_->Analyzer();
    }
    usb_ = Plug(sim::zr::Model::kZR80A, kIqSerial);
    EXPECT_EQ(zrOpenDeviceBySerial(&handle_, kIqSerial), zrNoError);
    return usb_->Analyzer();
  }

  void Configure(int decimation, ZrDataType type, double bandwidth, double center = kIqCenter) {
    ASSERT_EQ(zrSetIQCenterFreq(handle_, center), zrNoError);
    ASSERT_EQ(zrSetIQSampleRate(handle_, decimation), zrNoError);
    ASSERT_EQ(zrSetIQDataType(handle_, type), zrNoError);
    ASSERT_GE(zrSetIQBandwidth(handle_, zrFalse, bandwidth), zrNoError);
    ASSERT_EQ(zrConfigure(handle_, zrModeIQStreaming), zrNoError);
    ASSERT_EQ(zrGetIQParameters(handle_, &rate_, nullptr), zrNoError);
    ASSERT_EQ(zrGetIQCorrection(handle_, &scale_), zrNoError);
    type_ = type;
  }

  // n samples through zrGetIQ as complex doubles in full-scale units, with
  // its outputs in *out and the trigger buffer *triggers when given.
  std::vector<std::complex<double>> Fetch(int n, ZrBool purge, IQPacket* out = nullptr,
                                          std::vector<double>* triggers = nullptr) {
    std::vector<Cplx32f> f(static_cast<size_t>(n));
    std::vector<Cplx16s> s(static_cast<size_t>(n));
    IQPacket packet;
    int loss = 0, remaining = 0;
    void* data = type_ == zrDataType16sc ? static_cast<void*>(s.data()) : f.data();
    const ZrStatus status =
        zrGetIQ(handle_, data, n, triggers != nullptr ? triggers->data() : nullptr,
                triggers != nullptr ? static_cast<int>(triggers->size()) : 0, &packet.timestamp, purge, &loss,
                &remaining);
    EXPECT_EQ(status, zrNoError) << zrGetErrorString(status);
    packet.sampleLoss = loss != 0 ? zrTrue : zrFalse;
    packet.samplesRemaining = remaining;
    if (out != nullptr) *out = packet;
    return type_ == zrDataType16sc ? ToComplex(s) : ToComplex(f);
  }

  // The fetch of the shared stream checks (iq_stream_checks.h).
  auto Fetcher() {
    return [this](int n, ZrBool purge, IQPacket* out, std::vector<double>* triggers) {
      return Fetch(n, purge, out, triggers);
    };
  }

  std::shared_ptr<sim::zr::UsbUnit> usb_;
  std::optional<sim::zr::UdpUnit> udp_;
  int handle_ = -1;
  double rate_ = 0.0;
  float scale_ = 0.0f;
  ZrDataType type_ = zrDataType32fc;
};

class IQToneEndToEnd : public IQEndToEnd, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(IQToneEndToEnd, ToneAtCentrePlusDeltaAtTheCorrectedLevel) {
  const StreamCase c = GetParam();
  // 800 MB/s of datagrams at the full network rate: a hundredth of it keeps
  // loopback clear of drops on a loaded machine in a sanitizer build.
#if defined(VANTREL_THREAD_SANITIZER) || defined(VANTREL_ADDRESS_SANITIZER)
  // Its half-second ring is 400 MB, whose shadow memory and the sanitizer's
  // slower datagram path on a loaded machine outlast a transfer's time-out;
  // the optimised build runs these cases, and the engine's own test runs the
  // full rate under the address sanitizer.
  if (c.networked && c.decimation == 1) GTEST_SKIP() << "full network rate under a sanitizer";
#endif
  IQStreamSynth::SetPacing(c.networked && c.decimation == 1 ? 0.01 : kStreamPacing);
  OpenUnit(c.networked).SetScene({{{c.center + c.delta, kIqToneDbm}}, -165.0});
  Configure(c.decimation, c.type, c.bandwidth, c.center);
  Fetch(8192, zrTrue);
  const auto x = FetchGapFree(Fetcher(), 4096);
  const double amplitude = ToneAmplitude(x, c.delta / rate_);
  // Float samples carry the correction; 16-bit ones leave it to the client.
  const double expected = RawAmplitude(kIqToneDbm) * (c.type == zrDataType32fc ? scale_ : 1.0);
  EXPECT_NEAR(Db(amplitude), Db(expected), 0.1);
  EXPECT_LT(Db(ToneAmplitude(x, -c.delta / rate_)) - Db(amplitude), -60.0);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, IQToneEndToEnd,
    ::testing::Values(StreamCase{kIqCenter, false, 1, zrDataType32fc, 5e6, 40e6},
                      StreamCase{kIqCenter, false, 1, zrDataType16sc, -8e6, 40e6},
                      StreamCase{kIqCenter, false, 16, zrDataType32fc, 400e3, 2.4e6},
                      StreamCase{kIqCenter, false, 16, zrDataType16sc, -700e3, 2.4e6},
                      StreamCase{kIqCenter, false, 4096, zrDataType32fc, 1500.0, 9e3},
                      StreamCase{kIqCenter, false, 4096, zrDataType16sc, -1000.0, 9e3},
                      // The full network rate below 250 MHz: the LO on the 39.0625 MHz grid.
                      StreamCase{200e6, true, 1, zrDataType32fc, 30e6, 160e6},
                      StreamCase{200e6, true, 1, zrDataType16sc, -45e6, 160e6},
                      StreamCase{kIqCenter, true, 8, zrDataType32fc, 4e6, 20e6},
                      StreamCase{kIqCenter, true, 8, zrDataType16sc, -6e6, 20e6},
                      StreamCase{kIqCenter, true, 16, zrDataType32fc, 2e6, 10e6},
                      StreamCase{kIqCenter, true, 16, zrDataType16sc, -3e6, 10e6},
                      StreamCase{kIqCenter, true, 512, zrDataType32fc, 60e3, 300e3},
                      StreamCase{kIqCenter, true, 512, zrDataType16sc, -90e3, 300e3}));

// Host decimation behind the unit's 8, over each transport: filtering,
// time stamps, trigger positions and sample loss as zrGetIQ delivers them.
struct HostDecimationCase {
  bool networked;
  double bandwidth;       // Hz
  double inBand;          // Hz from the centre
  double outOfBand;       // Hz from the centre: inside the unit's band, outside the output's
  int blockSamples;       // delivered per transfer
  double ticksPerOutput;  // 250 MHz ticks per delivered sample
};

void PrintTo(const HostDecimationCase& c, std::ostream* os) { *os << (c.networked ? "net16" : "usb16"); }

class IQHostDecimationEndToEnd : public IQEndToEnd, public ::testing::WithParamInterface<HostDecimationCase> {
 protected:
  static constexpr int kDecimation = 16;

  sim::zr::Instrument& Start(std::vector<sim::zr::Tone> tones) {
    const HostDecimationCase c = GetParam();
    IQStreamSynth::SetPacing(kStreamPacing);
    sim::zr::Instrument& unit = OpenUnit(c.networked);
    unit.SetScene({std::move(tones), -165.0});
    // Two transfers in flight keep the unit's clock close to what the
    // host has received (the trigger check reads it).
    EXPECT_EQ(zrSetIQQueueSize(handle_, 5.0f), zrNoError);
    Configure(kDecimation, zrDataType32fc, c.bandwidth);
    return unit;
  }
  double ToneAt(double dbm) const { return RawAmplitude(dbm) * scale_; }
};

TEST_P(IQHostDecimationEndToEnd, OutOfBandToneIsSuppressed) {
  const HostDecimationCase c = GetParam();
  Start({{kIqCenter + c.inBand, kIqToneDbm}, {kIqCenter + c.outOfBand, kIqToneDbm}});
  Fetch(2 * c.blockSamples, zrTrue);
  const auto x = FetchGapFree(Fetcher(), 8192);
  const double inBand = ToneAmplitude(x, c.inBand / rate_);
  // Where it would alias to without the host's filter.
  const double alias = ToneAmplitude(x, (c.outOfBand - rate_) / rate_);
  EXPECT_NEAR(Db(inBand), Db(ToneAt(kIqToneDbm)), 0.1);
  EXPECT_LT(Db(alias) - Db(inBand), -60.0);
}

TEST_P(IQHostDecimationEndToEnd, BlocksAreStampedOneBlockDurationApart) {
  Start({{kIqCenter + GetParam().inBand, kIqToneDbm}});
  ExpectBlocksStampedOneBlockApart(Fetcher(), GetParam().blockSamples, rate_);
}

TEST_P(IQHostDecimationEndToEnd, TriggerAtAKnownTickComesOutAtItsSample) {
  const HostDecimationCase c = GetParam();
  sim::zr::Instrument& unit = Start({{kIqCenter + c.inBand, kIqToneDbm}});
  ExpectTriggerAtTheBurstItMarks(Fetcher(), unit, c.blockSamples, c.ticksPerOutput, ToneAt(kIqToneDbm));
}

TEST_P(IQHostDecimationEndToEnd, SlowClientSeesLossAndPurgeRestartsCleanly) {
  const HostDecimationCase c = GetParam();
  sim::zr::Instrument& unit = Start({{kIqCenter + c.inBand, kIqToneDbm}});
  ExpectSlowReaderSeesLossAndPurgeRestarts(Fetcher(), unit, c.inBand / rate_, ToneAt(kIqToneDbm));
}

INSTANTIATE_TEST_SUITE_P(Transports, IQHostDecimationEndToEnd,
                         ::testing::Values(
                             // 6.25 MS/s from the unit, 3.125 MS/s delivered: 2 MHz would land at -1.125 MHz.
                             HostDecimationCase{false, 2.4e6, 400e3, 2e6, 7168, 5.0 * 16},
                             // 25 MS/s from the unit, 12.5 MS/s delivered: 8 MHz would land at -4.5 MHz.
                             HostDecimationCase{true, 10e6, 2e6, 8e6, 31744, 1.25 * 16}));

// A parser of VITA-49 words written from the standard's layout: big-endian
// words, header, stream id, integer and fractional time, payload, trailer.
uint32_t BigEndian(const uint32_t& word) {
  const auto* b = reinterpret_cast<const uint8_t*>(&word);
  return uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
}
int64_t Fixed64(const uint32_t* w) { return static_cast<int64_t>(uint64_t{BigEndian(w[0])} << 32 | BigEndian(w[1])); }
// Appends the n payload samples of the data packet at w (I in the upper, Q
// in the lower 16 bits of a word), divided by `fullScale`.
void AppendPayload(const uint32_t* w, int n, double fullScale, std::vector<std::complex<double>>& samples) {
  for (int k = 0; k < n; ++k) {
    const uint32_t s = BigEndian(w[5 + k]);
    samples.emplace_back(static_cast<int16_t>(s >> 16) / fullScale, static_cast<int16_t>(s & 0xFFFF) / fullScale);
  }
}

TEST_F(IQEndToEnd, VitaPacketsCarryTheStreamAndTheDeviceContext) {
  // Paced like the checked streams (iq_stream_checks.h): a unit that delivers
  // as fast as transfers are posted outruns a loaded host in every run.
  IQStreamSynth::SetPacing(kStreamPacing);
  OpenUnit(false).SetScene({{{kIqCenter + 400e3, kIqToneDbm}}, -165.0});
  Configure(16, zrDataType32fc, 2.4e6);
  constexpr uint16_t kSamples = 4000;
  ASSERT_EQ(zrSetVrtStreamID(handle_, 0xCAFE0001), zrNoError);
  ASSERT_EQ(zrSetVrtPacketSize(handle_, kSamples), zrNoError);

  // A host that falls behind loses samples, which a trailer then reports;
  // what follows checks a run of three packets without a loss.
  std::vector<uint32_t> words(3 * (kSamples + 6));
  auto anyLoss = [&] {
    for (int p = 0; p < 3; ++p) {
      if ((BigEndian(words[static_cast<size_t>(p) * (kSamples + 6) + kSamples + 5]) & (1u << 12)) != 0) return true;
    }
    return false;
  };
  bool clean = false;
  for (int attempt = 0; attempt < kGapFreeTries && !clean; ++attempt) {
    Fetch(8192, zrTrue);
    uint32_t total = 0;
    ASSERT_EQ(zrGetVrtPackets(handle_, words.data(), &total, 3, zrFalse), zrNoError);
    ASSERT_EQ(total, words.size());
    clean = !anyLoss();
  }
  ASSERT_TRUE(clean) << "every run of packets had a loss";
  double refLevel = 0.0;
  ASSERT_EQ(zrGetRefLevel(handle_, &refLevel), zrNoError);
  const double toInt = 32768.0 / std::sqrt(std::pow(10.0, refLevel / 10.0));
  std::vector<std::complex<double>> samples;
  // Packet time as whole seconds and picoseconds (their product with 1e12
  // would overflow 64 bits).
  int64_t previousSeconds = -1, previousPicos = 0;
  for (int p = 0; p < 3; ++p) {
    const uint32_t* w = words.data() + p * (kSamples + 6);
    const uint32_t header = BigEndian(w[0]);
    EXPECT_EQ(header >> 28, 1u);  // IF data with stream id
    // Counted per handle for the life of the process, 4 bits wide.
    EXPECT_EQ((header >> 16) & 0xF, ((BigEndian(words[0]) >> 16) + p) & 0xF);
    EXPECT_EQ(header & 0xFFFF, kSamples + 6u);
    EXPECT_EQ(BigEndian(w[1]), 0xCAFE0001u);
    const int64_t seconds = BigEndian(w[2]);
    const int64_t picos = Fixed64(w + 3);
    EXPECT_LT(picos, 1'000'000'000'000);
    if (previousSeconds >= 0) {
      const double step = static_cast<double>(seconds - previousSeconds) * 1e12 + static_cast<double>(picos - previousPicos);
      EXPECT_NEAR(step, kSamples * 1e12 / rate_, 1e3);
    }
    previousSeconds = seconds;
    previousPicos = picos;
    AppendPayload(w, kSamples, toInt, samples);
    const uint32_t trailer = BigEndian(w[kSamples + 5]);
    EXPECT_EQ(trailer & 0xFF000000u, 0xE3000000u);
    EXPECT_NE(trailer & (1u << 18), 0u);  // valid data
    EXPECT_EQ(trailer & (1u << 12), 0u);  // no sample loss
  }
  EXPECT_NEAR(Db(ToneAmplitude(samples, 400e3 / rate_)), Db(RawAmplitude(kIqToneDbm) * scale_), 0.1);

  uint32_t context[28];
  uint32_t n = 0;
  // The context of the handle outlives the device: a packet, then a changed
  // setting, so that the next one must announce the change.
  ASSERT_EQ(zrGetVrtContextPkt(handle_, context, &n), zrNoError);
  refLevel -= 1.0;
  ASSERT_EQ(zrSetRefLevel(handle_, refLevel), zrNoError);
  ASSERT_EQ(zrGetVrtContextPkt(handle_, context, &n), zrNoError);
  ASSERT_EQ(n, 28u);
  EXPECT_EQ(BigEndian(context[0]) >> 28, 4u);
  EXPECT_EQ(BigEndian(context[1]), 0xCAFE0001u);
  const uint32_t indicator = BigEndian(context[5]);
  EXPECT_NE(indicator & (1u << 31), 0u);  // changed
  EXPECT_EQ(indicator & (1u << 14), 0u);  // no GPS fix
  double bandwidth = 0.0, center = 0.0;
  ZrDeviceDiagnostics diagnostics{};
  ASSERT_EQ(zrGetIQParameters(handle_, nullptr, &bandwidth), zrNoError);
  ASSERT_EQ(zrGetIQCenterFreq(handle_, &center), zrNoError);
  ASSERT_EQ(zrGetFullDeviceDiagnostics(handle_, &diagnostics), zrNoError);
  EXPECT_DOUBLE_EQ(Fixed64(context + 6) / 1048576.0, std::trunc(bandwidth * 1048576.0) / 1048576.0);
  EXPECT_DOUBLE_EQ(Fixed64(context + 8) / 1048576.0, center);
  EXPECT_EQ(static_cast<int32_t>(BigEndian(context[10])), static_cast<int32_t>(refLevel * 128));
  EXPECT_DOUBLE_EQ(Fixed64(context + 12) / 1048576.0, rate_);
  EXPECT_EQ(static_cast<int32_t>(BigEndian(context[14])), static_cast<int32_t>(diagnostics.fpgaTemperature * 64));
  EXPECT_EQ(BigEndian(context[16]), (zrDeviceTypeZR80A + 1u) * 4096u);
  for (int k = 17; k < 28; ++k) EXPECT_EQ(BigEndian(context[k]), 0x7FFFFFFFu) << k;
  ASSERT_EQ(zrGetVrtContextPkt(handle_, context, &n), zrNoError);
  EXPECT_EQ(BigEndian(context[5]) & (1u << 31), 0u);  // unchanged since
}

// With a GPS fix the context packet carries the formatted-GPS field (bit 14
// of its indicator word): the packet's own time and the fix's position in
// the standard's fixed point. With the reference output on and the external
// reference selected, the data packets' trailers report a locked reference
// and a calibrated time.
TEST_F(IQEndToEnd, VitaPacketsCarryTheGPSFixAndTheReferenceLock) {
  sim::zr::Instrument& unit = OpenUnit(false);
  sim::zr::GpsScene scene;
  scene.present = true;
  unit.SetGps(scene);
  AdvanceUnitClock(unit, 250000000);  // a second: a complete NMEA text
  ZrGPSState state = zrGPSStateNotPresent;
  ASSERT_EQ(zrGetGPSState(handle_, &state), zrNoError);
  ASSERT_NE(state, zrGPSStateNotPresent);
  ASSERT_EQ(zrSetExternalReference(handle_, zrTrue), zrNoError);
  ASSERT_EQ(zrSetReference(handle_, zrReferenceExternal), zrNoError);
  unit.SetScene({{{kIqCenter + 400e3, kIqToneDbm}}, -165.0});
  Configure(16, zrDataType32fc, 2.4e6);
  double latitude = 0.0, longitude = 0.0, altitude = 0.0;
  ASSERT_EQ(zrGetGPSInfo(handle_, zrFalse, nullptr, nullptr, &latitude, &longitude, &altitude, nullptr, nullptr),
            zrNoError);
  ASSERT_NEAR(latitude, scene.latitudeDeg, 1e-4);

  uint32_t context[28];
  uint32_t n = 0;
  ASSERT_EQ(zrGetVrtContextPkt(handle_, context, &n), zrNoError);
  ASSERT_EQ(n, 28u);
  EXPECT_NE(BigEndian(context[5]) & (1u << 14), 0u);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(BigEndian(context[18 + k]), BigEndian(context[2 + k])) << k;
  EXPECT_EQ(static_cast<int32_t>(BigEndian(context[21])), static_cast<int32_t>(std::trunc(latitude * 4194304.0)));
  EXPECT_EQ(static_cast<int32_t>(BigEndian(context[22])), static_cast<int32_t>(std::trunc(longitude * 4194304.0)));
  EXPECT_EQ(static_cast<int32_t>(BigEndian(context[23])), static_cast<int32_t>(std::trunc(altitude * 64.0)));

  constexpr uint16_t kSamples = 1000;
  ASSERT_EQ(zrSetVrtPacketSize(handle_, kSamples), zrNoError);
  std::vector<uint32_t> words(2 * (kSamples + 6));
  uint32_t total = 0;
  ASSERT_EQ(zrGetVrtPackets(handle_, words.data(), &total, 2, zrTrue), zrNoError);
  for (int p = 0; p < 2; ++p) {
    const uint32_t trailer = BigEndian(words[static_cast<size_t>(p) * (kSamples + 6) + kSamples + 5]);
    EXPECT_NE(trailer & (1u << 19), 0u) << p;  // calibrated time
    EXPECT_NE(trailer & (1u << 17), 0u) << p;  // reference locked
    EXPECT_NE(trailer & (1u << 18), 0u) << p;  // valid data
  }
}

// The packets scale samples to the reference level whatever type the stream
// was configured with: 16-bit samples are read as such, not through a float
// buffer they would fill half of with integer bit patterns.
TEST_F(IQEndToEnd, VitaPacketsOfEitherStreamTypeCarryTheCorrectedTone) {
  IQStreamSynth::SetPacing(kStreamPacing);  // as above
  OpenUnit(false).SetScene({{{kIqCenter + 400e3, kIqToneDbm}}, -165.0});
  constexpr uint16_t kSamples = 4096;
  ASSERT_EQ(zrSetVrtPacketSize(handle_, kSamples), zrNoError);
  double refLevel = 0.0;
  ASSERT_EQ(zrGetRefLevel(handle_, &refLevel), zrNoError);
  const double toInt = 32768.0 / std::sqrt(std::pow(10.0, refLevel / 10.0));
  for (const ZrDataType type : {zrDataType32fc, zrDataType16sc}) {
    SCOPED_TRACE(type);
    Configure(16, type, 2.4e6);
    // A loaded host may lose samples inside a packet (its trailer says so):
    // the level is read from one without a loss.
    std::vector<uint32_t> words(kSamples + 6);
    bool clean = false;
    for (int attempt = 0; attempt < kGapFreeTries && !clean; ++attempt) {
      Fetch(8192, zrTrue);
      uint32_t total = 0;
      ASSERT_EQ(zrGetVrtPackets(handle_, words.data(), &total, 1, zrFalse), zrNoError);
      clean = (BigEndian(words[kSamples + 5]) & (1u << 12)) == 0;
    }
    ASSERT_TRUE(clean) << "every packet had a loss";
    std::vector<std::complex<double>> samples;
    AppendPayload(words.data(), kSamples, toInt, samples);
    EXPECT_NEAR(Db(ToneAmplitude(samples, 400e3 / rate_)), Db(RawAmplitude(kIqToneDbm) * scale_), 0.1);
  }
}

TEST_F(IQEndToEnd, VitaSamplesAboveTheReferenceLevelStayAtTheRails) {
  // A tone 30 dB above the reference level is 31.6 times full scale in the
  // packets' 16 bits: clipped, its samples keep their signs and its
  // fundamental stays near full scale; kept to their low 16 bits they
  // would wrap into noise.
  OpenUnit(false).SetScene({{{kIqCenter + 400e3, kIqToneDbm}}, -165.0});
  ASSERT_EQ(zrSetRefLevel(handle_, kIqToneDbm - 30.0), zrNoError);
  Configure(16, zrDataType32fc, 2.4e6);
  constexpr uint16_t kSamples = 4096;
  ASSERT_EQ(zrSetVrtPacketSize(handle_, kSamples), zrNoError);
  Fetch(8192, zrTrue);
  std::vector<uint32_t> words(kSamples + 6);
  uint32_t total = 0;
  ASSERT_EQ(zrGetVrtPackets(handle_, words.data(), &total, 1, zrFalse), zrNoError);
  std::vector<std::complex<double>> samples;
  AppendPayload(words.data(), kSamples, 32768.0, samples);
  EXPECT_GT(ToneAmplitude(samples, 400e3 / rate_), 0.9);
}

}  // namespace

}  // namespace zr_test
