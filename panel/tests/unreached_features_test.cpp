// The features the program itself never reaches (zero span, phase noise,
// audio, measuring receiver), driven directly.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>
#include <vector>

#include "panel/core/audio_stream.h"
#include "panel/core/meas_receiver.h"
#include "panel/core/my_vantrel.h"
#include "panel/core/slow_sweep.h"
#include "panel/core/usb_interface.h"
#include "panel/core/zero_span_sweep.h"
#include "panel/tests/panel_fixture.h"
#include "sim/ftdi/bus.h"

namespace panel_test {
namespace {

using namespace panel;

constexpr double kUnreachedToneHz = 915e6;

class PanelUnreachedTest : public panel_test::PanelFixture {
 protected:
  CMyVantrel& Start(std::vector<sim::kq::Tone> tones = {{kUnreachedToneHz, 0.5}}) {
    sim::kq::KqSetup setup;
    setup.tones = std::move(tones);
    return StartWith(std::move(setup));
  }
  CMyVantrel& StartWith(sim::kq::KqSetup setup) {
    AttachUnit(std::move(setup));
    WriteCalibration();
    controller_ = std::make_unique<CMyVantrel>();
    EXPECT_EQ(controller_->Initialize(), 0);
    return *controller_;
  }
  // Zero span at decimation 1 (the simulated unit does not decimate).
  void ZeroSpan(int output) {
    controller_->SetCenterAndSpan(kUnreachedToneHz, 0.0);
    controller_->sweepMode = 3;
    controller_->rbwIndex = 1;
    controller_->vbwIndex = 1;
    controller_->zeroSpanMode = output;
    controller_->sweepTime = 0.01;
    controller_->SetupForSweep();
  }
  std::unique_ptr<CMyVantrel> controller_;
};

TEST_F(PanelUnreachedTest, ZeroSpanPowerIsTheTonesLevelOverTime) {
  Start();
  ZeroSpan(0);
  ASSERT_EQ(controller_->decimation, 1);
  EXPECT_EQ(controller_->sweepLength, 4861);  // 0.01 s at 486111 Hz
  EXPECT_EQ(controller_->DoSweep(), 0);
  const double expected = 20 * std::log10(0.5) - 5.0 * controller_->attenIndex +
                          mp_corrections->CalcIFClip(kUnreachedToneHz, mp_usbi->GetSensitivity(),
                                                     controller_->attenIndex, false, false);
  for (int k : {0, 1000, controller_->sweepLength - 1}) {
    EXPECT_NEAR(mW2dBm(controller_->minTrace[k]), expected, 0.1) << k;
    EXPECT_NEAR(mW2dBm(controller_->maxTrace[k]), expected, 0.1) << k;
  }
}

TEST_F(PanelUnreachedTest, ZeroSpanOfSilenceKeepsItsFloor) {
  // A unit without a noise floor sends zeros: the power's offset keeps the
  // trace finite.
  sim::kq::KqSetup silent;
  silent.noiseFloorDbfs = sim::kq::kNoiseOff;
  StartWith(std::move(silent));
  ZeroSpan(0);
  controller_->vbwIndex = 4;  // a moving average of 4 samples
  ASSERT_EQ(controller_->DoSweep(), 0);
  const double floor = 0.01 / 1073741824.0 *
                       std::pow(10.0, mp_corrections->CalcIFClip(kUnreachedToneHz, mp_usbi->GetSensitivity(),
                                                                  controller_->attenIndex, false, false) / 10);
  EXPECT_DOUBLE_EQ(controller_->minTrace[0], floor);
  EXPECT_DOUBLE_EQ(controller_->maxTrace[controller_->sweepLength - 1], floor);
}

TEST_F(PanelUnreachedTest, ZeroSpanFrequencyShowsTheOffsetOfTheTone) {
  Start({{kUnreachedToneHz + 1000.0, 0.5}});
  ZeroSpan(1);
  ASSERT_EQ(controller_->DoSweep(), 0);
  EXPECT_NEAR(controller_->maxTrace[100], 1000.0, 20.0);
  EXPECT_NEAR(controller_->minTrace[2000], 1000.0, 20.0);
}

// In zero span the RBW index is the decimation: below 1 it gives no sample
// rate, and the sweep is refused before the unit is told anything.
TEST_F(PanelUnreachedTest, ZeroSpanWithoutADecimationIsRefused) {
  Start();
  for (int decimation : {0, -1}) {
    ZeroSpan(0);
    controller_->rbwIndex = decimation;
    controller_->SetupForSweep();
    ASSERT_EQ(controller_->decimation, decimation);
    EXPECT_EQ(controller_->sweepLength, 0) << decimation;
    ClearCommands();
    EXPECT_EQ(controller_->DoSweep(), kSettingRefused) << decimation;
    EXPECT_TRUE(Commands().empty()) << decimation;
  }
}

TEST_F(PanelUnreachedTest, ZeroSpanTriggerFindsTheToneOrGivesUp) {
  Start();
  ZeroSpan(0);
  controller_->videoTrigger = true;
  controller_->triggerLevel = -40.0;  // well below the tone
  EXPECT_EQ(controller_->DoSweep(), 0);
  EXPECT_GT(mW2dBm(controller_->maxTrace[0]), -40.0);
  controller_->triggerLevel = 40.0;  // nothing reaches it
  EXPECT_EQ(controller_->DoSweep(), kCaptureFailed);
  EXPECT_FALSE(unit_->Streaming());
}

// A carrier 20 kHz above the tuning on the clock the set-up chose: 915 MHz
// sweeps on the normal one, 70 MHz (three spur spacings) on the alternate,
// mirrored one, whether a set-up chose it or the measurement itself.
TEST_F(PanelUnreachedTest, MeasuringReceiverReadsTheCarrierOnTheClockInUse) {
  constexpr double kOffsetHz = 20e3;
  struct Case {
    double tuneHz;
    bool setUp;
  };
  for (const Case& c : {Case{kUnreachedToneHz, true}, Case{70e6, true}, Case{70e6, false}}) {
    controller_.reset();
    sim::ftdi::ResetBus();
    Start({{c.tuneHz + kOffsetHz, 0.5}});
    controller_->SetCenterAndSpan(c.tuneHz, 200e3);
    if (c.setUp) controller_->SetupForSweep();
    MEAS_RCVR_STRUCT m{};
    ASSERT_EQ(controller_->DoMeasuringReceiver(&m), 0) << c.tuneHz;
    EXPECT_NEAR(m.carrierFreq, c.tuneHz + kOffsetHz, 5.0) << c.tuneHz << " set up " << c.setUp;
  }
}

TEST_F(PanelUnreachedTest, PhaseNoiseReadsTheSidebandAtItsOffset) {
  Start({{kUnreachedToneHz, 0.5}, {kUnreachedToneHz + 20e3, 0.05}});
  controller_->SetCenterAndSpan(kUnreachedToneHz, 200e3);
  controller_->SetupForSweep();  // the clock for this centre
  // Decade 4 (10 .. 100 kHz offsets) sweeps at decimation 1.
  EXPECT_EQ(controller_->DoPhaseNoiseSweep(4, 5, 1.0), 0);
  EXPECT_EQ(controller_->sweepLength, 100);
  const double* trace = controller_->maxTrace.get();
  const auto peak = std::max_element(trace, trace + 100) - trace;
  // 10^(4 + 30/100) = 19953 Hz .. 10^4.31 = 20417 Hz holds 20 kHz; the
  // flat-top window's lobe reaches into the point below.
  EXPECT_NEAR(peak, 30, 1);
  EXPECT_GT(trace[30], 100.0 * trace[60]);
}

// Offsets of decade 13 and beyond lie far outside the swept bins, further
// than a bin index can count: they are held to the bins as nearer ones are.
TEST_F(PanelUnreachedTest, PhaseNoiseFarBeyondTheSweptBinsIsHeldToThem) {
  Start();
  controller_->SetCenterAndSpan(kUnreachedToneHz, 200e3);
  controller_->SetupForSweep();
  EXPECT_EQ(controller_->DoPhaseNoiseSweep(12, 14, 1.0), 0);
  const double* trace = controller_->maxTrace.get();
  EXPECT_TRUE(std::all_of(trace, trace + 200, [](double p) { return std::isfinite(p) && p > 0.0; }));
}

// A measurement at a new centre whose first write (the tuning) fails while
// the reads go on would show the old centre's signal as the new one's: it
// fails, the traces keep the last good measurement, and the next one sets
// the unit up again and measures the tone at the new centre.
TEST_F(PanelUnreachedTest, MeasurementWithAFailedWriteFailsAndKeepsTheTraces) {
  struct Case {
    const char* name;
    int (*measure)(CMyVantrel&);
    int toneIndex;  // where the good measurement at the tone's centre puts it
  };
  const Case cases[] = {
      {"slow sweep", [](CMyVantrel& c) { return c.DoSweep(); }, -1},
      {"phase noise", [](CMyVantrel& c) { return c.DoPhaseNoiseSweep(4, 5, 1.0); }, 30},
  };
  for (const Case& c : cases) {
    controller_.reset();
    sim::ftdi::ResetBus();
    Start({{kUnreachedToneHz + 20e3, 0.5}});
    controller_->SetCenterAndSpan(kUnreachedToneHz - 50e6, 200e3);
    controller_->SetupForSweep();
    ASSERT_EQ(c.measure(*controller_), 0) << c.name;
    const std::vector<double> before(controller_->maxTrace.get(), controller_->maxTrace.get() + kTracePoints);

    controller_->SetCenterAndSpan(kUnreachedToneHz, 200e3);
    controller_->SetupForSweep();
    sim::ftdi::FailNextWrites(unit_->Bridge(), 1);
    EXPECT_EQ(c.measure(*controller_), kCaptureFailed) << c.name;
    EXPECT_TRUE(std::equal(before.begin(), before.end(), controller_->maxTrace.get())) << c.name;

    ASSERT_EQ(c.measure(*controller_), 0) << c.name;
    const double* trace = controller_->maxTrace.get();
    const auto peak = std::max_element(trace, trace + controller_->sweepLength) - trace;
    const double toneHz = controller_->GetFrequencyFromIdx(static_cast<int>(peak));
    if (c.toneIndex < 0) EXPECT_NEAR(toneHz, kUnreachedToneHz + 20e3, 2 * controller_->binWidth) << c.name;
    else EXPECT_NEAR(peak, c.toneIndex, 1) << c.name;
  }
}

// The audio stream turns the offset the tuning leaves in the IF back at the
// rate of the clock the set-up chose, the other way on the mirrored one: near
// 915 MHz the normal clock, near 70 MHz (three spur spacings) the alternate;
// both centres lie off the LO's grid, so the tuning leaves an offset.
TEST_F(PanelUnreachedTest, AudioTurnsTheTuningOffsetBackOnTheClockInUse) {
  struct Case {
    double tuneHz;
    int clock;
    double turn;
  };
  for (const Case& c : {Case{kUnreachedToneHz + 12345.0, 0, 1.0}, Case{70e6 + 12345.0, 1, -1.0}}) {
    controller_.reset();
    sim::ftdi::ResetBus();
    Start({{c.tuneHz, 0.5}});
    controller_->SetCenterAndSpan(c.tuneHz, 200e3);
    controller_->SetupForSweep();
    CAudioStream* stream = controller_->OpenAudio();
    ASSERT_EQ(mp_usbi->clockSelect, c.clock) << c.tuneHz;
    ASSERT_NE(mp_SMSweep->ifShift1, 0.0) << c.tuneHz;
    const double expected = c.turn * mp_SMSweep->ifShift1 * 2 * std::numbers::pi /
                            mp_corrections->GetNATSPAN(c.clock) * controller_->decimation;
    EXPECT_NEAR(stream->phaseStep, expected, 1e-6 * std::fabs(expected)) << c.tuneHz;
    controller_->CloseAudio(stream);
  }
}

class PanelAudioTest : public panel_test::PanelFixture {
 protected:
  void SetUp() override {
    PanelFixture::SetUp();
    AttachUnit();
    link_ = std::make_unique<CUSBInterface>();
    ASSERT_TRUE(link_->InitUSB());
    stream_.usb = link_.get();
  }
  // Queues packets of a complex tone (Hz at the stream's sample rate) with
  // the given envelope on the data channel.
  void QueueTone(int packets, double hz, double rate, double amplitude, double amDepth = 0.0, double amHz = 0.0) {
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < packets * kStreamPacketSamples; ++i, ++sample_) {
      const double t = sample_ / rate;
      const double a = amplitude * (1.0 + amDepth * std::cos(2 * std::numbers::pi * amHz * t));
      for (double v : {a * std::cos(2 * std::numbers::pi * hz * t), a * std::sin(2 * std::numbers::pi * hz * t)}) {
        const auto s = static_cast<std::int16_t>(std::lround(v));
        bytes.push_back(static_cast<std::uint8_t>(s));
        bytes.push_back(static_cast<std::uint8_t>(s >> 8));
      }
    }
    sim::ftdi::SendToHost(unit_->Bridge(), 0, bytes);
  }
  double Rms(const std::vector<short>& out) {
    double sum = 0.0;
    for (short v : out) sum += static_cast<double>(v) * v;
    return std::sqrt(sum / out.size());
  }
  std::unique_ptr<CUSBInterface> link_;
  CAudioStream stream_;
  long sample_ = 0;
};

TEST_F(PanelAudioTest, SteadyAmCarrierSettlesToSilence) {
  stream_.demodMode = 0;
  stream_.decimation = 8;  // one packet per chunk
  stream_.StartAudio();
  std::vector<short> out(kStreamPacketSamples);
  for (int chunk = 0; chunk < 40; ++chunk) {
    QueueTone(1, 0.0, 60764.0, 8000.0);
    ASSERT_EQ(stream_.ReadAudioChunk(out.data()), 0);
  }
  EXPECT_LT(Rms(out), 20.0);
  EXPECT_NEAR(stream_.carrierLevel, 8000.0, 50.0);
}

TEST_F(PanelAudioTest, AmToneComesThroughAtItsRate) {
  stream_.demodMode = 0;
  stream_.decimation = 8;
  stream_.deemphasisUs = 0.0;
  stream_.StartAudio();
  std::vector<short> out(kStreamPacketSamples);
  for (int chunk = 0; chunk < 30; ++chunk) {
    QueueTone(1, 0.0, 60764.0, 8000.0, 0.5, 1000.0);
    stream_.ReadAudioChunk(out.data());
  }
  // Half the carrier swings at 1 kHz: about 8192 peak out of 16384.
  EXPECT_GT(Rms(out), 3000.0);
  for (short v : out) EXPECT_LE(std::abs(v), 32760);
}

TEST_F(PanelAudioTest, SidebandModesKeepOneSideOnly) {
  stream_.decimation = 8;
  std::vector<short> out(kStreamPacketSamples);
  double rms[2] = {};
  for (int mode : {2, 3}) {
    stream_.demodMode = mode;
    stream_.StartAudio();
    for (int chunk = 0; chunk < 30; ++chunk) {
      QueueTone(1, 1500.0, 60764.0, 8000.0);
      stream_.ReadAudioChunk(out.data());
    }
    rms[mode - 2] = Rms(out);
  }
  EXPECT_GT(std::max(rms[0], rms[1]), 10.0 * std::min(rms[0], rms[1]));
}

// On the mirrored clock a tone above the carrier arrives turning the other
// way: each sideband mode keeps the side it keeps on the normal clock.
TEST_F(PanelAudioTest, SidebandModesKeepTheirSideOnTheMirroredClock) {
  stream_.decimation = 8;
  std::vector<short> out(kStreamPacketSamples);
  int modeKeepingTheTone[2] = {};
  for (const SampleClock clock : {SampleClock{}, SampleClock{468750.0, true}}) {
    stream_.clock = clock;
    double rms[2] = {};
    for (int mode : {2, 3}) {
      stream_.demodMode = mode;
      stream_.StartAudio();
      for (int chunk = 0; chunk < 30; ++chunk) {
        QueueTone(1, clock.mirrored ? -1500.0 : 1500.0, clock.sampleRate / 8, 8000.0);
        stream_.ReadAudioChunk(out.data());
      }
      rms[mode - 2] = Rms(out);
    }
    EXPECT_GT(std::max(rms[0], rms[1]), 10.0 * std::min(rms[0], rms[1])) << clock.mirrored;
    modeKeepingTheTone[clock.mirrored] = rms[0] > rms[1] ? 2 : 3;
  }
  EXPECT_EQ(modeKeepingTheTone[1], modeKeepingTheTone[0]);
}

// FM on the mirrored clock: a carrier above the tuning moves the audio the
// way it does on the normal clock.
TEST_F(PanelAudioTest, FmKeepsItsSignOnTheMirroredClock) {
  double meanOfFirstChunk[2] = {};
  for (const SampleClock clock : {SampleClock{}, SampleClock{468750.0, true}}) {
    CAudioStream stream;
    stream.usb = link_.get();
    stream.clock = clock;
    stream.demodMode = 1;
    stream.decimation = 8;
    stream.StartAudio();
    QueueTone(1, clock.mirrored ? -1500.0 : 1500.0, clock.sampleRate / 8, 8000.0);
    std::vector<short> out(kStreamPacketSamples);
    ASSERT_EQ(stream.ReadAudioChunk(out.data()), 0);
    meanOfFirstChunk[clock.mirrored] = std::accumulate(out.begin(), out.end(), 0.0) / out.size();
  }
  EXPECT_GT(std::fabs(meanOfFirstChunk[0]), 100.0);
  EXPECT_GT(meanOfFirstChunk[0] * meanOfFirstChunk[1], 0.0);
}

TEST_F(PanelAudioTest, DecimationAboveEightReadsOnePacket) {
  stream_.decimation = 16;
  stream_.demodMode = 1;
  stream_.StartAudio();
  QueueTone(1, 0.0, 30382.0, 8000.0);
  const std::size_t before = sim::ftdi::StateOf(unit_->Bridge(), 0).pendingToHost;
  std::vector<short> out(kStreamPacketSamples);
  EXPECT_EQ(stream_.ReadAudioChunk(out.data()), 0);
  EXPECT_EQ(before - sim::ftdi::StateOf(unit_->Bridge(), 0).pendingToHost, 16384u);
}

TEST(PanelPhasingNetworkTest, ZeroStepKeepsThePhase) {
  ps_phaseOffset = 1.0;
  ps_filterloop(1.0, 0.0, true, 0.0);
  EXPECT_EQ(ps_phaseOffset, 1.0);
  ps_filterloop(1.0, 0.0, true, 5.5);
  EXPECT_NEAR(ps_phaseOffset, 6.5 - 6.283185307179586, 1e-12);
}

class PanelMeasReceiverTest : public ::testing::Test {
 protected:
  // 65536 samples at clock_'s rate of a carrier offset by hz, with FM of
  // deviation fmDev at fmHz and AM of depth amDepth at amHz; a mirrored
  // clock turns the phase the other way.
  void Make(double hz, double fmDev, double fmHz, double amDepth, double amHz, double amplitude = 16384.0) {
    const double fs = clock_.sampleRate;
    const double turn = clock_.mirrored ? -1.0 : 1.0;
    double phase = 0.0;
    for (int i = 0; i < kMeasRcvrSamples; ++i) {
      const double t = i / fs;
      const double f = hz + fmDev * std::cos(2 * std::numbers::pi * fmHz * t);
      const double a = amplitude * (1.0 + amDepth * std::sin(2 * std::numbers::pi * amHz * t));
      I_[i] = static_cast<int>(std::lround(a * std::cos(phase)));
      Q_[i] = static_cast<int>(std::lround(a * std::sin(phase)));
      phase += turn * 2 * std::numbers::pi * f / fs;
    }
  }
  MEAS_RCVR_STRUCT Measure(bool lowPass) {
    MEAS_RCVR_STRUCT m{};
    m.tuneFreq = 100e6;
    m.lowPassFreq = 15000.0;
    m.lowPassOn = lowPass ? 1 : 0;
    FillMeasRcvrStruct(&m, 1, I_.data(), Q_.data(), clock_);
    return m;
  }
  SampleClock clock_;
  std::vector<int> I_ = std::vector<int>(kMeasRcvrSamples);
  std::vector<int> Q_ = std::vector<int>(kMeasRcvrSamples);
};

TEST_F(PanelMeasReceiverTest, UnmodulatedCarrierFrequencyAndPower) {
  Make(1000.0, 0.0, 0.0, 0.0, 0.0);
  const MEAS_RCVR_STRUCT m = Measure(true);
  EXPECT_NEAR(m.carrierFreq, 100e6 + 1000.0, 0.5);
  EXPECT_NEAR(m.fmRms, 0.0, 5.0);
  EXPECT_EQ(m.fmRate, 0.0);
  // 65536 samples of I^2 + Q^2 = 2^28: 10 log10(0.25 x 2^44) - 132.4532.
  EXPECT_NEAR(m.power, 10 * std::log10(std::pow(2.0, 42)) - 132.4532, 0.01);
}

TEST_F(PanelMeasReceiverTest, FmToneDeviationAndRate) {
  Make(0.0, 5000.0, 1000.0, 0.0, 0.0);
  const MEAS_RCVR_STRUCT m = Measure(true);
  EXPECT_NEAR(m.fmRate, 1000.0, 5.0);
  EXPECT_NEAR(m.fmPeakPos, 5000.0, 150.0);
  EXPECT_NEAR(m.fmPeakNeg, -5000.0, 150.0);
  EXPECT_NEAR(m.fmRms, 5000.0 / std::sqrt(2.0), 100.0);
}

// The alternate sample clock: its own rate, and the IF mirrored.
TEST_F(PanelMeasReceiverTest, AlternateClockCarrierDeviationAndRates) {
  clock_ = {468750.0, true};
  Make(1000.0, 0.0, 0.0, 0.0, 0.0);
  EXPECT_NEAR(Measure(true).carrierFreq, 100e6 + 1000.0, 0.5);
  Make(0.0, 5000.0, 1000.0, 0.5, 700.0);
  const MEAS_RCVR_STRUCT m = Measure(true);
  EXPECT_NEAR(m.fmRate, 1000.0, 5.0);
  EXPECT_NEAR(m.fmPeakPos, 5000.0, 150.0);
  EXPECT_NEAR(m.fmPeakNeg, -5000.0, 150.0);
  EXPECT_NEAR(m.amRate, 700.0, 5.0);
}

TEST_F(PanelMeasReceiverTest, AmDepthAndRate) {
  Make(0.0, 0.0, 0.0, 0.5, 1000.0);
  const MEAS_RCVR_STRUCT m = Measure(true);
  EXPECT_NEAR(m.amPeakPos, 50.0, 2.0);
  EXPECT_NEAR(m.amPeakNeg, 50.0, 2.0);
  EXPECT_NEAR(m.amRms, 35.4, 1.0);
  EXPECT_NEAR(m.amRate, 1000.0, 5.0);
}

}  // namespace
}  // namespace panel_test
