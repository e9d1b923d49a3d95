// The I/Q sweep list on a simulated YQ70: the plan's packets, each step's
// tone moved by the step's shift to where it lies from the step frequency at
// the level the corrections predict, queued sweep positions, and the
// statuses a sweep reports.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "yq/engines/engine_factory.h"
#include "yq/core/model/sampling.h"
#include "yq/engines/iq_sweep_list/iq_sweep_list_engine.h"
#include "yq/engines/iq_sweep_list/iq_sweep_list_plan.h"
#include "yq/tests/capture/capture_fixture.h"

namespace yq_test {
namespace {


struct Step {
  double freq;
  uint32_t samples;
  double delta;  // the step's tone lies this far from its frequency
};

// Settings that a test leaves alone keep the defaults of the settings and step types.
yq::IQSweepListSettings ListOf(const std::vector<Step>& steps, YqDataType type = yqDataType32fc) {
  yq::IQSweepListSettings settings;
  settings.dataType = type;
  for (const Step& s : steps) {
    yq::IQSweepListStep step;
    step.frequency = s.freq;
    step.sampleCount = s.samples;
    settings.steps.push_back(step);
  }
  return settings;
}

class SweepListTest : public CaptureTest {
 protected:
  // The engine's thread uses the device's transport: it stops before the
  // device is closed.
  void TearDown() override {
    // The base class's TearDown must come second: the engine has to be gone while the device is
    // still open.
    engine_.reset();
    CaptureTest::TearDown();
  }

  void Build(const yq::IQSweepListSettings& settings) {
    // A failed assertion leaves only this helper, not the test that called it.
    ASSERT_EQ(yq::BuildIQSweepListEngine(Device(), PlanDevice(), settings, engine_), yqNoError);
    ASSERT_NE(engine_, nullptr);
  }

  // The tones of `steps`, one a step.
  void PlaceTones(const std::vector<Step>& steps) {
    // All tones are present during the whole sweep, so each step has to pick out its own by
    // tuning.
    std::vector<sim::yq::Tone> tones;
    for (const Step& s : steps) tones.push_back({s.freq + s.delta, kToneDbm});
    source_->SetTones(tones);
  }

  // Step `i` of a float sweep as complex values.
  static Samples StepSamples(const std::vector<float>& sweep, const std::vector<Step>& steps, size_t i) {
    // Steps lie in the sweep buffer one after another with no gaps, each as long as its requested
    // sample count, not as the rounded-up capture.
    size_t first = 0;
    for (size_t k = 0; k < i; ++k) first += steps[k].samples;
    Samples x(steps[i].samples);
    for (size_t n = 0; n < x.size(); ++n) x[n] = {sweep[2 * (first + n)], sweep[2 * (first + n) + 1]};
    return x;
  }

  static size_t TotalSamples(const std::vector<Step>& steps) {
    size_t total = 0;
    for (const Step& s : steps) total += s.samples;
    return total;
  }

  std::unique_ptr<yq::IQSweepListEngine> engine_;
};

// A step takes its samples in packets of 2048, rounded up, plus one aux packet. The last step gets
// extra aux packets until the sweep's total is a multiple of four. For 1000000 samples that is 489
// + 1 = 490, so 2 are added; for 1, 2048 and 2049 samples it is 1 + 1 + 2 data and 3 aux packets,
// 7 in all, so 1 is added.
TEST(SweepListPlan, PacketsFitAndSweepsComeToWhole32KiB) {
  // 489 data packets (the default step) need several command packets; 1 and
  // 2048 samples take one data packet, 2049 two.
  struct Case {
    std::vector<uint32_t> samples;
    int padding;
  };
  const Case cases[] = {{{1000000}, 2}, {{1, 2048, 2049}, 1}, {{4096, 4096, 4096, 4096}, 0}, {{6144}, 0}};
  for (const Case& c : cases) {
    yq::IQSweepListSettings settings;
    for (uint32_t n : c.samples) settings.steps.push_back({1e9, -1, -20.0, n});
    yq::Corrections corrections;
    yq::YQ70Config frontEnd;
    yq::IQSweepListPlan plan;
    ASSERT_EQ(yq::PlanIQSweepList(settings, yq::SweepPlanDevice{}, corrections, frontEnd, plan), yqNoError);
    ASSERT_EQ(plan.steps.size(), c.samples.size());
    int64_t dataPackets = 0;
    for (size_t i = 0; i < c.samples.size(); ++i) {
      const instrument::IQSweepListStepInfo& step = plan.steps[i];
      const int expected = static_cast<int>((c.samples[i] + 2047) / 2048);
      EXPECT_EQ(step.iqUnits, expected);
      // Whole packets are captured, so one requested sample still costs 2048.
      EXPECT_EQ(step.samplesCaptured, expected * 2048);
      EXPECT_EQ(step.samplesRequested, c.samples[i]);
      EXPECT_EQ(step.auxUnits, i + 1 == c.samples.size() ? 1 + c.padding : 1);
      dataPackets += step.iqUnits;
    }
    EXPECT_EQ(plan.list.GetTotalXferCount(), dataPackets);
    EXPECT_EQ(plan.list.GetTotalAuxCount(), c.samples.size() + static_cast<size_t>(c.padding));
    EXPECT_EQ((plan.list.GetTotalXferCount() + plan.list.GetTotalAuxCount()) % 4, 0u);
    for (int p = 0; p < plan.list.GetCommandCount(); ++p) {
      // Data and aux packets share this limit, so the 492 packets of the longest case need at
      // least four command packets.
      EXPECT_LE(plan.list.GetXferCount(p) + plan.list.GetAuxPacketCount(p), 124u) << "packet " << p;
    }
  }

  yq::Corrections corrections;
  yq::YQ70Config frontEnd;
  yq::IQSweepListPlan plan;
  // An empty list is refused, and so is a step one sample above the engine's limit.
  EXPECT_EQ(yq::PlanIQSweepList({}, yq::SweepPlanDevice{}, corrections, frontEnd, plan), yqInvalidConfigurationErr);
  yq::IQSweepListSettings huge;
  huge.steps.push_back({1e9, -1, -20.0, yq::IQSweepListEngine::kMaxStepSamples + 1});
  EXPECT_EQ(yq::PlanIQSweepList(huge, yq::SweepPlanDevice{}, corrections, frontEnd, plan), yqInvalidConfigurationErr);
}

TEST_F(SweepListTest, EveryStepCarriesItsToneAtItsOffsetAndLevel) {
  // A step below 26.8 MHz (sampled directly), steps off the 960 kHz grid, a
  // step of one sample and one long enough to span several command packets.
  const std::vector<Step> steps = {{1e9, 4096, 1.5e6},
                                   {2.4e9 + 123456.0, 5000, -3e6},
                                   {10e6, 3000, 2e6},
                                   {751.3e6, 200000, 0.7e6},
                                   {1.5e9, 1, 0.0}};
  PlaceTones(steps);
  Build(ListOf(steps));
  // The huge fill value makes a sample that the engine failed to write spoil the measured level.
  std::vector<float> sweep(2 * TotalSamples(steps), 1e9f);
  std::vector<int64_t> times(steps.size(), -1);
  ASSERT_EQ(engine_->GetSweep(sweep.data(), times.data()), yqNoError);

  for (size_t i = 0; i < steps.size(); ++i) {
    if (steps[i].samples < 1000) continue;  // too short to measure
    const Samples x = StepSamples(sweep, steps, i);
    // The amplitude is measured at the tone's offset as a fraction of the sample rate. Had the
    // step's shift been wrong, the tone would lie at another offset and the level here would drop.
    EXPECT_NEAR(Dbfs(AmplitudeAt(x, steps[i].delta / yq::kSampleRate)), kToneDbm, 0.3) << "step " << i;
    EXPECT_LT(Dbfs(AmplitudeAt(x, -steps[i].delta / yq::kSampleRate)), kToneDbm - 40.0) << "step " << i << ": no mirror";
  }
  const Samples last = StepSamples(sweep, steps, steps.size() - 1);
  // The one-sample step cannot be measured at an offset, but its tone sits exactly at the step
  // frequency, so the magnitude of the single sample is the level.
  EXPECT_NEAR(Dbfs(std::abs(last[0])), kToneDbm, 1.0) << "a tone at the step frequency lands at 0 Hz";
  for (size_t i = 1; i < times.size(); ++i) EXPECT_GT(times[i], times[i - 1]) << "step " << i;

  std::vector<float> corrections(steps.size(), 0.0f);
  ASSERT_EQ(engine_->GetCorrections(corrections.data()), yqNoError);
  // The corrections are linear factors, not decibels, so they must be positive even where they
  // lower the level.
  for (float c : corrections) EXPECT_GT(c, 0.0f);
  EXPECT_EQ(Analyzer().UnhandledWords(), 0u);
}

// The measured amplitude times the step's correction must give the true level. Both data types go
// through the same steps, so they must agree on what the correction means.
TEST_F(SweepListTest, UncorrectedSamplesReachTheLevelByTheCorrection) {
  // 16-bit samples are never corrected; complex floats only when asked.
  const std::vector<Step> steps = {{900e6, 8192, 1.25e6}, {3.1e9, 8192, -2.5e6}};
  PlaceTones(steps);
  for (const YqDataType type : {yqDataType16sc, yqDataType32fc}) {
    yq::IQSweepListSettings settings = ListOf(steps, type);
    settings.uncorrected = true;
    Build(settings);
    std::vector<int16_t> shorts(2 * TotalSamples(steps));
    std::vector<float> floats(2 * TotalSamples(steps));
    const bool asShorts = type == yqDataType16sc;
    ASSERT_EQ(engine_->GetSweep(asShorts ? static_cast<void*>(shorts.data()) : floats.data(), nullptr), yqNoError);
    std::vector<float> corrections(steps.size());
    ASSERT_EQ(engine_->GetCorrections(corrections.data()), yqNoError);
    for (size_t i = 0; i < steps.size(); ++i) {
      EXPECT_LT(std::abs(Dbfs(corrections[i])), 20.0) << "step " << i;
      // The lower bound of 1 dB is above the 0.3 dB tolerance used below, so leaving out the
      // factor would make the level check fail.
      EXPECT_GT(std::abs(Dbfs(corrections[i])), 1.0) << "step " << i << ": a correction the test can see";
      Samples x(steps[i].samples);
      // This offset holds only because both steps have the same length.
      const size_t first = i * steps[0].samples;
      for (size_t n = 0; n < x.size(); ++n) {
        const size_t at = 2 * (first + n);
        // Dividing by 32768 brings 16-bit samples to the scale of the floats, where 1.0 is full
        // scale.
        x[n] = asShorts ? std::complex<double>(shorts[at], shorts[at + 1]) / 32768.0
                        : std::complex<double>(floats[at], floats[at + 1]);
      }
      EXPECT_NEAR(Dbfs(AmplitudeAt(x, steps[i].delta / yq::kSampleRate) * corrections[i]), kToneDbm, 0.3)
          << "type " << type << ", step " << i;
    }
    // The next round builds a new engine on the same device, so the old one and its thread must
    // end first.
    engine_.reset();
  }
}

// Three sweeps are queued at positions 3, 0 and 15, then finished in the order 15, 3, 0. The
// position is only a label: the times must follow the order of the starts.
TEST_F(SweepListTest, QueuedPositionsAreServedInStartOrderAndFinishedInAny) {
  const std::vector<Step> steps = {{1e9, 4096, 1e6}, {2e9, 4096, -1e6}};
  PlaceTones(steps);
  Build(ListOf(steps));
  const int positions[] = {3, 0, 15};
  // Each queued sweep has its own buffers, and they are read only once every sweep is finished.
  std::vector<std::vector<float>> sweeps(3, std::vector<float>(2 * TotalSamples(steps), 1e9f));
  std::vector<std::vector<int64_t>> times(3, std::vector<int64_t>(steps.size(), -1));
  for (size_t k = 0; k < 3; ++k) {
    ASSERT_EQ(engine_->StartSweep(positions[k], sweeps[k].data(), times[k].data()), yqNoError);
  }
  // Position 0 is still queued, so it cannot be started again.
  EXPECT_EQ(engine_->StartSweep(0, sweeps[0].data(), nullptr), yqSweepAlreadyActiveErr);
  EXPECT_EQ(engine_->GetSweep(sweeps[0].data(), nullptr), yqSweepAlreadyActiveErr) << "busy while any is active";
  EXPECT_EQ(engine_->FinishSweep(7), yqSweepAlreadyActiveErr) << "never started";
  // Valid positions are 0 to 15, and 15 was accepted above. A bad position has its own status,
  // while a valid one with no sweep reports the same status as a busy one.
  for (const int bad : {-1, 16}) {
    EXPECT_EQ(engine_->StartSweep(bad, sweeps[0].data(), nullptr), yqInvalidParameterErr);
    EXPECT_EQ(engine_->FinishSweep(bad), yqInvalidParameterErr);
  }

  for (const size_t k : {2u, 0u, 1u}) ASSERT_EQ(engine_->FinishSweep(positions[k]), yqNoError) << positions[k];
  for (size_t k = 0; k < 3; ++k) {
    for (size_t i = 0; i < steps.size(); ++i) {
      const Samples x = StepSamples(sweeps[k], steps, i);
      EXPECT_NEAR(Dbfs(AmplitudeAt(x, steps[i].delta / yq::kSampleRate)), kToneDbm, 0.3)
          << "sweep " << k << " step " << i;
    }
    if (k > 0) {
      // The first step of a sweep must come after the last step, index 1, of the sweep started
      // before it.
      EXPECT_GT(times[k][0], times[k - 1][1]) << "sweep " << k << " follows the one started before";
    }
  }
  // Finishing frees the position, so a second finish finds nothing to wait for.
  EXPECT_EQ(engine_->FinishSweep(3), yqSweepAlreadyActiveErr) << "finished already";
}

// When several faults occur together, one status wins: a bad aux block ranks above lost data, and
// lost data above an ADC overflow.
TEST_F(SweepListTest, SweepStatusFollowsTheAuxBlocksAndTheTransport) {
  struct Case {
    const char* name;
    sim::yq::InstrumentFaults faults;
    YqStatus expected;
  };
  const Case cases[] = {
      {"clean", {}, yqNoError},
      {"ADC overflow", {.adcOverflow = true}, yqADCOverflow},
      {"data lost, over an overflow", {.adcOverflow = true, .dataLost = true}, yqUncalData},
      {"aux block out of step", {.badAuxMagic = true, .dataLost = true}, yqFramingErr},
  };
  const std::vector<Step> steps = {{1e9, 2048, 1e6}};
  std::vector<float> sweep(2 * 2048);
  for (const Case& c : cases) {
    // The faults are set before each build, and the engine is dropped after its sweep, so no case
    // inherits an engine from the one before.
    Analyzer().SetFaults(c.faults);
    Build(ListOf(steps));
    EXPECT_EQ(engine_->GetSweep(sweep.data(), nullptr), c.expected) << c.name;
    engine_.reset();
  }
  Analyzer().SetFaults({});
  // The stream is re-aligned only by a new open: the transport stays failed.
  Build(ListOf(steps));
  // The fault is set after the build, so it strikes the sweep and not the construction of the
  // engine.
  Analyzer().SetFaults({.stopsAnswering = true});
  EXPECT_EQ(engine_->GetSweep(sweep.data(), nullptr), yqConnectionLostErr) << "ends within the time-outs";
}

}  // namespace
}  // namespace yq_test
