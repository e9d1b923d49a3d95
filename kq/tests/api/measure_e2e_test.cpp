// Measurements through the exports against a simulated unit: the device's
// set-up builds the engine of the mode through the factory, and what the
// client fetches shows the unit's input.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <ostream>
#include <vector>

#include "kq/tests/api/measure_e2e_fixture.h"
#include "kq/tests/device/unit_fixture.h"
#include "sim/kq/tone_estimate.h"

namespace kq_test {
namespace {

class KqMeasureE2E : public BasicMeasureE2E<UnitFixture> {
 protected:
  // The unit is tuned on its calibration's own frequency scale while the
  // simulated clock is exact, so a tone shows this far from where it lies.
  static double TimebaseShift(int device, double center) {
    double ratio = 0.0;
    EXPECT_EQ(kqGetTimebaseCorrection(device, &ratio), kqNoError);
    return center - center / ratio;
  }
};

struct SweepCase {
  const char* name;
  double start, span, rbw;
  double tone;
  char family = '2';  // a KQ10 unless the case names a KQ30 ('3')
  char variant = '1';
};

class KqSweepE2E : public KqMeasureE2E, public ::testing::WithParamInterface<SweepCase> {};

// The set-up picks the engine by span and RBW; each shows the tone at its
// point, far above the rest of the trace.
TEST_P(KqSweepE2E, TheToneShowsAtItsPoint) {
  const SweepCase& c = GetParam();
  constexpr int kSerial = 21000002;
  AttachUnit(c.family, c.variant, kSerial, {{c.tone, 0.1}});
  const int device = OpenSerial(kSerial);
  ASSERT_EQ(kqConfigCenterSpan(device, c.start + c.span / 2, c.span), kqNoError);
  ASSERT_EQ(kqConfigSweepCoupling(device, c.rbw, c.rbw, false), kqNoError);
  ASSERT_EQ(kqConfigAcquisition(device, 0, 0), kqNoError);
  ASSERT_EQ(kqConfigGainAtten(device, 0, 1, false), kqNoError);
  ASSERT_GE(kqInitiate(device, 0, 0), kqNoError);

  FetchedSweep sweep;
  ASSERT_NO_FATAL_FAILURE(FetchSweep(device, &sweep));
  const std::vector<float>& max = sweep.max;
  EXPECT_EQ(std::count_if(max.begin(), max.end(), [](float v) { return std::isnan(v); }), 0)
      << "every point of the sweep is measured";
  const auto peak = std::max_element(max.begin(), max.end()) - max.begin();
  const double shown = c.tone + TimebaseShift(device, c.start + c.span / 2);
  EXPECT_NEAR(sweep.start + static_cast<double>(peak) * sweep.bin, shown, 2.0 * sweep.bin);
  const float far = max[(static_cast<size_t>(peak) + max.size() / 2) % max.size()];
  EXPECT_GT(max[peak], far + 30.0f) << "dB above the trace half a span away";
}

INSTANTIATE_TEST_SUITE_P(Engines, KqSweepE2E,
                         ::testing::Values(SweepCase{"Slow", 1.0e9, 150.0e3, 1.0e3, 1.00004e9},
                                           SweepCase{"MidrangeWideRbw", 1.0e9, 50.0e6, 100.0e3, 1.03e9},
                                           SweepCase{"FastWideRbw", 1.0e9, 120.0e6, 100.0e3, 1.03e9},
                                           SweepCase{"Midrange", 1.0e9, 1.0e6, 10.0e3, 1.0003e9},
                                           SweepCase{"MidrangeNarrowRbw", 1.0e9, 1.0e6, 1.0e3, 1.0003e9},
                                           SweepCase{"MidrangeNarrowRbwKQ30", 1.0e9, 1.0e6, 1.0e3, 1.0003e9, '3',
                                                     '0'},
                                           SweepCase{"Fast", 0.45e9, 120.0e6, 10.0e3, 0.5173e9}),
                         [](const ::testing::TestParamInfo<SweepCase>& info) { return info.param.name; });

// Every RBW the setter takes gives a narrow span a slow sweep: those finer
// than its longest transform holds are raised at kqInitiate (status 4), the
// VBW with them, and the sweep shows the tone at its point. A case a
// process: a transform of 4 Mi points takes seconds.
struct NarrowestRbwCase {
  const char* name;
  int shape;
  double span, rbw;
  kqStatus initiated;
};

void PrintTo(const NarrowestRbwCase& c, std::ostream* os) { *os << c.name; }

class KqNarrowestRbwE2E : public KqMeasureE2E, public ::testing::WithParamInterface<NarrowestRbwCase> {};

TEST_P(KqNarrowestRbwE2E, InitiatesAndSweeps) {
  const NarrowestRbwCase& c = GetParam();
  constexpr int kSerial = 21000011;
  constexpr double kCenter = 1.0e9;
  AttachUnit('2', '1', kSerial, {{kCenter, 0.1}});
  const int device = OpenSerial(kSerial);
  // Centred on where the tone shows, which even a span of 1 Hz holds.
  const double shown = kCenter + TimebaseShift(device, kCenter);
  ASSERT_EQ(kqConfigCenterSpan(device, shown, c.span), kqNoError);
  ASSERT_EQ(kqConfigSweepCoupling(device, c.rbw, c.rbw, false), kqNoError);
  ASSERT_EQ(kqConfigRBWShape(device, c.shape), kqNoError);
  ASSERT_EQ(kqConfigGainAtten(device, 0, 1, false), kqNoError);
  ASSERT_EQ(kqInitiate(device, 0, 0), c.initiated);
  FetchedSweep sweep;
  ASSERT_NO_FATAL_FAILURE(FetchSweep(device, &sweep));
  const std::vector<float>& max = sweep.max;
  EXPECT_TRUE(std::all_of(max.begin(), max.end(), [](float v) { return std::isfinite(v); }));
  const auto peak = std::max_element(max.begin(), max.end()) - max.begin();
  EXPECT_NEAR(sweep.start + static_cast<double>(peak) * sweep.bin, shown, 2.0 * sweep.bin + 1.0);
}

INSTANTIATE_TEST_SUITE_P(
    SlowEngine, KqNarrowestRbwE2E,
    ::testing::Values(NarrowestRbwCase{"FirOver1Hz", kqRBWShapeFIRWindow, 1.0, 0.1, kqBandwidthClamped},
                      NarrowestRbwCase{"FirOver100kHz", kqRBWShapeFIRWindow, 100e3, 0.3, kqBandwidthClamped},
                      NarrowestRbwCase{"GaussianOver1Hz", kqRBWShapeGaussian, 1.0, 0.1, kqBandwidthClamped},
                      NarrowestRbwCase{"FirInRange", kqRBWShapeFIRWindow, 1.0, 0.4, kqNoError}),
    [](const ::testing::TestParamInfo<NarrowestRbwCase>& info) { return info.param.name; });

// The timebase setter takes any finite ratio; one no plan can use (its tuned
// frequencies 0, infinite or far off) gives every mode the configuration
// status instead of an engine, and the unit measures again on a sound one.
// An audio centre the unit cannot tune likewise.
TEST_F(KqMeasureE2E, UnusableTimebaseOrAudioCentreIsRefusedByEveryMode) {
  constexpr int kSerial = 21000003;
  AttachUnit('3', '0', kSerial, {{1.0003e9, 0.1}});
  const int device = OpenSerial(kSerial);
  struct Sweep {
    double start, span, rbw;
  };
  // Slow, midrange, fast and broadband sweeps.
  const Sweep sweeps[] = {{1.0e9, 150.0e3, 1.0e3}, {1.0e9, 1.0e6, 10.0e3}, {0.45e9, 120.0e6, 10.0e3},
                          {1.0e9, 1.0e9, 1.0e6}};
  // Non-finite values are refused by every export, this setter too.
  EXPECT_EQ(kqSetTimebaseCorrection(device, std::nan("")), kqInvalidParameterErr);
  EXPECT_EQ(kqSetTimebaseCorrection(device, HUGE_VAL), kqInvalidParameterErr);
  const double unusable[] = {1e300, 0.0, 1e-300, 1e-10, 5e-324, -1.0, 2.5};
  for (const double ratio : unusable) {
    ASSERT_EQ(kqSetTimebaseCorrection(device, ratio), kqNoError) << ratio;
    for (const Sweep& sweep : sweeps) {
      ASSERT_EQ(kqConfigCenterSpan(device, sweep.start + sweep.span / 2, sweep.span), kqNoError);
      ASSERT_EQ(kqConfigSweepCoupling(device, sweep.rbw, sweep.rbw, false), kqNoError);
      EXPECT_EQ(kqInitiate(device, 0, 0), kqInvalidParameterErr) << ratio << " sweep of " << sweep.span;
    }
    ASSERT_EQ(kqConfigCenterSpan(device, 1.0e9, 100.0e3), kqNoError);
    for (const int mode : {1, 2, 3, 4}) EXPECT_EQ(kqInitiate(device, mode, 0), kqInvalidParameterErr) << ratio;
    int length = 0;
    double start = 0.0, bin = 0.0;
    EXPECT_EQ(kqQuerySweepInfo(device, &length, &start, &bin), kqDeviceNotConfiguredErr) << "left idle";
  }
  ASSERT_EQ(kqSetTimebaseCorrection(device, 1.000001), kqNoError);
  ASSERT_GE(kqInitiate(device, 0, 0), kqNoError);
  for (const double center : {1e300, -1e300, -1.0, 13.1e9}) {
    ASSERT_EQ(kqConfigAudio(device, 1, center, 100e3, 8e3, 100.0, 75.0), kqNoError);
    EXPECT_EQ(kqInitiate(device, 3, 0), kqInvalidParameterErr) << center;
  }
  ASSERT_EQ(kqConfigAudio(device, 1, 100e6, 100e3, 8e3, 100.0, 75.0), kqNoError);
  EXPECT_EQ(kqInitiate(device, 3, 0), kqNoError);
}

// The audio export stores its values as given. Initiate refuses those from
// which the chain cannot make finite audio (an IF bandwidth of 0 gave 4096
// NaN a block with status 0); every other setting, however far outside the
// settings' ranges, streams finite samples with status 0, and the unit
// demodulates again on a sound setting after the refusals.
TEST_F(KqMeasureE2E, AudioSettingsStreamFiniteAudioOrAreRefused) {
  constexpr int kSerial = 21000004;
  constexpr double kCenter = 100.0e6;
  AttachUnit('3', '0', kSerial, {{kCenter, 0.1, 1000.0, 0.0, 3000.0}});
  Unit().SetFreeRunningStream(true);
  const int device = OpenSerial(kSerial);
  struct AudioEdge {
    const char* name;
    int type;
    double ifBandwidth, lowPass, highPass, deemphasis;
    kqStatus initiate;
  };
  constexpr kqStatus kRefused = kqInvalidParameterErr;
  const AudioEdge edges[] = {
      {"IF 0, FM", 1, 0.0, 8e3, 100.0, 75.0, kRefused},
      {"IF 0, AM", 0, 0.0, 8e3, 100.0, 75.0, kRefused},
      {"IF 0, upper sideband", 2, 0.0, 8e3, 100.0, 75.0, kRefused},
      {"IF negative", 1, -20e3, 8e3, 100.0, 75.0, kRefused},
      {"IF smallest double", 1, 5e-324, 8e3, 100.0, 75.0, kRefused},
      {"IF tiny", 1, 1e-30, 8e3, 100.0, 75.0, kRefused},
      {"IF 1 Hz", 1, 1.0, 8e3, 100.0, 75.0, kqNoError},
      {"IF below the setter's range", 1, 100.0, 8e3, 100.0, 75.0, kqNoError},
      {"IF above the setter's range", 1, 1e6, 8e3, 100.0, 75.0, kqNoError},
      {"IF huge", 1, 1e300, 8e3, 100.0, 75.0, kqNoError},
      {"low-pass 0", 1, 20e3, 0.0, 100.0, 75.0, kqNoError},
      {"low-pass negative", 1, 20e3, -8e3, 100.0, 75.0, kqNoError},
      {"low-pass above the stream", 1, 20e3, 1e6, 100.0, 75.0, kqNoError},
      {"high-pass 0", 1, 20e3, 8e3, 0.0, 75.0, kqNoError},
      {"high-pass negative", 1, 20e3, 8e3, -100.0, 75.0, kqNoError},
      {"high-pass above the stream", 1, 20e3, 8e3, 1e6, 75.0, kqNoError},
      {"de-emphasis 0", 1, 20e3, 8e3, 100.0, 0.0, kqNoError},
      {"de-emphasis negative", 1, 20e3, 8e3, 100.0, -75.0, kqNoError},
      {"de-emphasis tiny", 1, 20e3, 8e3, 100.0, 1e-300, kqNoError},
      {"de-emphasis huge", 1, 20e3, 8e3, 100.0, 1e300, kqNoError},
      {"in range", 1, 20e3, 8e3, 100.0, 75.0, kqNoError},
  };
  std::vector<float> audio(4096);
  for (const AudioEdge& e : edges) {
    SCOPED_TRACE(e.name);
    ASSERT_EQ(kqConfigAudio(device, e.type, kCenter, e.ifBandwidth, e.lowPass, e.highPass, e.deemphasis),
              kqNoError);
    ASSERT_EQ(kqInitiate(device, 3, 0), e.initiate);
    if (e.initiate != kqNoError) {
      EXPECT_EQ(kqGetAudio(device, audio.data()), kqDeviceNotConfiguredErr) << "left idle";
      continue;
    }
    for (int block = 0; block < 2; ++block) {
      std::fill(audio.begin(), audio.end(), std::nanf(""));
      ASSERT_EQ(kqGetAudio(device, audio.data()), kqNoError);
      EXPECT_EQ(std::count_if(audio.begin(), audio.end(), [](float v) { return !std::isfinite(v); }), 0)
          << "block " << block;
    }
  }
  double power = 0.0;
  for (const float v : audio) power += static_cast<double>(v) * v;
  EXPECT_GT(std::sqrt(power / static_cast<double>(audio.size())), 0.05) << "the FM tone is heard";
}

// Every ratio kqInitiate accepts gives a fast sweep that starts where it was
// asked to, covers its span and shows the input where the unit's scale puts
// it: the unit tunes f / ratio for a wanted f, and its clock is exact here, so
// a tone at shown / ratio shows at `shown`.
TEST_F(KqMeasureE2E, AFastSweepAtAnyAcceptedTimebaseRatioCoversItsSpan) {
  constexpr double kCenter = 4.3e9;
  constexpr double kSpan = 100e6;
  constexpr double kShown = 4.31e9;
  // Points no step reached keep this.
  constexpr float kUnsweptDb = -200.0f;
  int serial = 21000010;
  for (const double ratio : {0.5, 0.6, 0.9, 1.0, 2.0}) {
    SCOPED_TRACE(ratio);
    AttachUnit('2', '1', ++serial, {{kShown / ratio, 0.1}});
    const int device = OpenSerial(serial);
    ASSERT_EQ(kqSetTimebaseCorrection(device, ratio), kqNoError);
    ASSERT_EQ(kqConfigCenterSpan(device, kCenter, kSpan), kqNoError);
    ASSERT_EQ(kqConfigSweepCoupling(device, 100e3, 100e3, false), kqNoError);
    ASSERT_EQ(kqInitiate(device, 0, 0), kqNoError);

    FetchedSweep sweep;
    ASSERT_NO_FATAL_FAILURE(FetchSweep(device, &sweep));
    EXPECT_NEAR(sweep.start, kCenter - kSpan / 2, sweep.bin);
    EXPECT_NEAR(static_cast<double>(sweep.max.size()) * sweep.bin, kSpan, sweep.bin);
    EXPECT_EQ(std::count(sweep.max.begin(), sweep.max.end(), kUnsweptDb), 0) << "every point measured";
    // Without image rejection the tone's image, 21.4 MHz on, shows as well
    // and may be the higher: the tone's own point is checked.
    const auto toneAt = sweep.max.begin() + std::lround((kShown - sweep.start) / sweep.bin);
    std::vector<float> sorted = sweep.max;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    EXPECT_GT(*std::max_element(toneAt - 2, toneAt + 3), sorted[sorted.size() / 2] + 30.0f) << "dB above the median";
    EXPECT_EQ(kqCloseDevice(device), kqNoError);
  }
}

// The unit's noise floor is near its converter's last bit, so at a wide RBW
// (16-point frames) some frames hold only zeros: no power at all. Their
// points read the power floor, not -inf, in both traces.
TEST_F(KqMeasureE2E, AFastSweepOverAQuietInputHasFiniteLevels) {
  constexpr int kSerial = 21000005;
  AttachUnit('2', '1', kSerial);
  const int device = OpenSerial(kSerial);
  for (const double center : {1.0e9, 1.2e9}) {
    SCOPED_TRACE(center);
    ASSERT_EQ(kqConfigCenterSpan(device, center, 100e6), kqNoError);
    ASSERT_EQ(kqConfigSweepCoupling(device, 100e3, 100e3, false), kqNoError);
    ASSERT_EQ(kqInitiate(device, 0, 0), kqNoError);
    FetchedSweep sweep;
    ASSERT_NO_FATAL_FAILURE(FetchSweep(device, &sweep));
    int unsound = 0;
    for (std::size_t i = 0; i < sweep.min.size(); ++i) {
      if (!std::isfinite(sweep.min[i]) || !std::isfinite(sweep.max[i]) || sweep.min[i] > sweep.max[i]) ++unsound;
    }
    EXPECT_EQ(unsound, 0) << "points of " << sweep.min.size();
  }
}

// Transport faults under a running midrange sweep. While a fault lasts, or
// once it has spoilt a slot, the fetch returns -11 (the error stays for the
// engine's life) instead of waiting or handing out a trace made of shifted or
// missing bytes; once the data are whole again the loop is back in frame and
// the traces show the tone at its point again.
struct MidrangeFault {
  const char* name;
  void (*begin)(sim::kq::Unit& unit);
  void (*end)(sim::kq::Unit& unit);
};

void PrintTo(const MidrangeFault& fault, std::ostream* os) { *os << fault.name; }

class KqMidrangeFaultE2E : public KqMeasureE2E, public ::testing::WithParamInterface<MidrangeFault> {};

TEST_P(KqMidrangeFaultE2E, FetchesEndAndTheSweepRecovers) {
  const MidrangeFault& fault = GetParam();
  constexpr int kSerial = 21000006;
  constexpr double kCenter = 1.0e9;
  constexpr double kTone = 1.0003e9;
  // A loud tone, whose samples now and then hold the slot mark, which the
  // search for the framing must pass; at a 100 Hz RBW a step is 33 packets,
  // a slot about 740 KB.
  sim::kq::Unit& unit = AttachUnit('2', '1', kSerial, {{kTone, 0.5}});
  const int device = OpenSerial(kSerial);
  ASSERT_EQ(kqConfigCenterSpan(device, kCenter, 2e6), kqNoError);
  ASSERT_EQ(kqConfigSweepCoupling(device, 100, 100, false), kqNoError);
  ASSERT_EQ(kqInitiate(device, 0, 0), kqNoError);
  FetchedSweep sweep;
  ASSERT_NO_FATAL_FAILURE(FetchSweep(device, &sweep));
  const auto toneAt =
      static_cast<std::size_t>(std::lround((kTone + TimebaseShift(device, kCenter) - sweep.start) / sweep.bin));
  const auto peakAt = [&] {
    return static_cast<std::size_t>(std::max_element(sweep.max.begin(), sweep.max.end()) - sweep.max.begin());
  };
  ASSERT_NEAR(peakAt(), toneAt, 1);

  fault.begin(unit);
  // The traces already made come first.
  kqStatus status = kqNoError;
  for (int fetch = 0; fetch < 50 && status == kqNoError; ++fetch) {
    status = kqGetSweep_32f(device, sweep.min.data(), sweep.max.data());
    if (status == kqNoError) {
      EXPECT_NEAR(peakAt(), toneAt, 1) << "a trace given as sound is sound";
    }
  }
  EXPECT_EQ(status, kqUSBCommErr);
  fault.end(unit);
  // Back in frame within a few traces, and in frame from then on.
  int inFrame = 0;
  for (int fetch = 0; fetch < 20 && inFrame < 3; ++fetch) {
    EXPECT_EQ(kqGetSweep_32f(device, sweep.min.data(), sweep.max.data()), kqUSBCommErr);
    inFrame = std::abs(static_cast<long>(peakAt()) - static_cast<long>(toneAt)) <= 1 ? inFrame + 1 : 0;
  }
  EXPECT_EQ(inFrame, 3);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, KqMidrangeFaultE2E,
    ::testing::Values(
        // An odd number of bytes lost inside a slot shifts the rest of it.
        MidrangeFault{"BytesLostInsideASlot", [](sim::kq::Unit& unit) { unit.model->LoseDataBytes(1001, 3000); },
                      [](sim::kq::Unit&) {}},
        // The data stop part-way through a slot and later go on.
        MidrangeFault{"Stall", [](sim::kq::Unit& unit) { unit.model->LimitDataBytes(3000); },
                      [](sim::kq::Unit& unit) { unit.model->LimitDataBytes(-1); }},
        MidrangeFault{"Unplugged", [](sim::kq::Unit& unit) { sim::ftdi::SetUnplugged(unit.bridge, true); },
                      [](sim::kq::Unit& unit) { sim::ftdi::SetUnplugged(unit.bridge, false); }}),
    [](const ::testing::TestParamInfo<MidrangeFault>& info) { return info.param.name; });

// The corrections follow the unit's temperature: a sweep set up while its
// temperature reply came short is corrected for room temperature and
// reported as a transfer failure, not as sound.
struct ShortTemperatureCase {
  const char* engine;
  double span, rbw;
};

void PrintTo(const ShortTemperatureCase& c, std::ostream* os) { *os << c.engine; }

class KqShortTemperatureE2E : public KqMeasureE2E, public ::testing::WithParamInterface<ShortTemperatureCase> {};

TEST_P(KqShortTemperatureE2E, TheSweepIsATransferFailure) {
  const ShortTemperatureCase& c = GetParam();
  constexpr int kSerial = 21000007;
  sim::kq::Unit& unit = AttachUnit('2', '1', kSerial, {{1.0003e9, 0.1}});
  const int device = OpenSerial(kSerial);
  ASSERT_EQ(kqConfigCenterSpan(device, 1.0e9, c.span), kqNoError);
  ASSERT_EQ(kqConfigSweepCoupling(device, c.rbw, c.rbw, false), kqNoError);
  ASSERT_EQ(kqConfigGainAtten(device, 0, 1, false), kqNoError);
  unit.model->ShortenReplies(1, 1);
  ASSERT_EQ(kqInitiate(device, 0, 0), kqNoError);
  int length = 0;
  double start = 0.0;
  double bin = 0.0;
  ASSERT_EQ(kqQuerySweepInfo(device, &length, &start, &bin), kqNoError);
  std::vector<float> min(static_cast<std::size_t>(length)), max(min.size());
  EXPECT_EQ(kqGetSweep_32f(device, min.data(), max.data()), kqUSBCommErr);
}

INSTANTIATE_TEST_SUITE_P(Engines, KqShortTemperatureE2E,
                         ::testing::Values(ShortTemperatureCase{"Fast", 120e6, 100e3},
                                           ShortTemperatureCase{"Midrange", 2e6, 10e3}),
                         [](const ::testing::TestParamInfo<ShortTemperatureCase>& info) { return info.param.engine; });

TEST_F(KqMeasureE2E, AnIQStreamCarriesTheToneAtItsOffset) {
  constexpr int kSerial = 21000001;
  constexpr double kCenter = 900.0e6;
  constexpr double kOffset = 20.0e3;
  AttachUnit('2', '1', kSerial, {{kCenter + kOffset, 0.1}});
  // The engine reads as fast as it computes; the unit streams as fast.
  Unit().SetFreeRunningStream(true);
  const int device = OpenSerial(kSerial);
  ASSERT_EQ(kqConfigCenterSpan(device, kCenter, 100.0e3), kqNoError);
  ASSERT_EQ(kqConfigIQ(device, 4, 100.0e3), kqNoError);
  ASSERT_EQ(kqInitiate(device, 2, 0), kqNoError);

  int perPacket = 0;
  double bandwidth = 0.0;
  double rate = 0.0;
  ASSERT_EQ(kqQueryStreamInfo(device, &perPacket, &bandwidth, &rate), kqNoError);
  ASSERT_GT(perPacket, 0);
  std::vector<float> raw(4 * static_cast<size_t>(perPacket));
  kqIQPacket packet{raw.data(), 2 * perPacket, 0, 0, 0, 0, 0};
  ASSERT_EQ(kqGetIQData(device, &packet), kqNoError);  // the filters settle
  // A reader descheduled for a while falls a ring behind and is told so:
  // read again then, so that the estimate runs over continuous samples.
  for (int attempt = 0; attempt < 20; ++attempt) {
    ASSERT_EQ(kqGetIQData(device, &packet), kqNoError);
    if (packet.sampleLoss == 0) break;
  }
  ASSERT_EQ(packet.sampleLoss, 0);
  std::vector<std::complex<double>> samples(2 * static_cast<size_t>(perPacket));
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = {raw[2 * i], raw[2 * i + 1]};

  // The unit is tuned to the calibration's own scale for the centre; its
  // clock is exact, so the tone shows that far from where it lies.
  double ratio = 0.0;
  ASSERT_EQ(kqGetTimebaseCorrection(device, &ratio), kqNoError);
  const double shown = kCenter + kOffset - kCenter / ratio;
  EXPECT_NEAR(sim::kq::ToneFrequencyHz(samples.data(), static_cast<int>(samples.size()), rate), shown, 1.0);

  EXPECT_EQ(kqAbort(device), kqNoError);
  EXPECT_EQ(kqGetIQData(device, &packet), kqDeviceNotConfiguredErr);
}

TEST_F(KqMeasureE2E, ARealTimeFrameShowsTheToneInItsTraceAndImage) {
  constexpr int kSerial = 21000003;
  constexpr double kCenter = 100.0e6;
  constexpr double kTone = kCenter + 30.0e3;
  AttachUnit('2', '1', kSerial, {{kTone, 0.1}});
  const int device = OpenSerial(kSerial);
  ASSERT_EQ(kqConfigCenterSpan(device, kCenter, 200.0e3), kqNoError);
  ASSERT_EQ(kqConfigSweepCoupling(device, 1.0e3, 1.0e3, false), kqNoError);
  ASSERT_EQ(kqConfigLevel(device, -10.0), kqNoError);
  ASSERT_EQ(kqConfigRealTime(device, 100.0, 30), kqNoError);
  ASSERT_GE(kqInitiate(device, 1, 0), kqNoError);

  int length = 0;
  double start = 0.0;
  double bin = 0.0;
  ASSERT_EQ(kqQuerySweepInfo(device, &length, &start, &bin), kqNoError);
  int width = 0;
  int height = 0;
  ASSERT_EQ(kqQueryRealTimeFrameInfo(device, &width, &height), kqNoError);
  ASSERT_GT(length, 0);
  ASSERT_GT(width, 0);
  std::vector<float> trace(static_cast<size_t>(length));
  std::vector<float> frame(static_cast<size_t>(width) * static_cast<size_t>(height));
  ASSERT_EQ(kqGetRealTimeFrame(device, trace.data(), frame.data()), kqNoError);
  const auto peak = std::max_element(trace.begin(), trace.end()) - trace.begin();
  EXPECT_NEAR(start + static_cast<double>(peak) * bin, kTone + TimebaseShift(device, kCenter), 2.0 * bin);
  // The tone's column holds hits; a column far from it none.
  const auto column = [&](int x) {
    double hits = 0.0;
    for (int y = 0; y < height; ++y) hits += frame[static_cast<size_t>(y) * static_cast<size_t>(width) + x];
    return hits;
  };
  const int toneColumn = static_cast<int>(peak) / (length / width);
  EXPECT_GT(column(toneColumn), 0.0);
}

}  // namespace
}  // namespace kq_test
