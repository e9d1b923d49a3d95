// The I/Q sweep list. Plans: unit counts, whole 32 KiB per list, packets
// within a transfer, and the network repeats that cover every requested
// sample. Engine against a simulated ZR80A: each step's tone at its offset
// and corrected level in both data types, one time stamp per step, sweeps
// filled in start order on several positions, position misuse, and the
// order of the sweep statuses. Engine against a scripted stream: repeated
// fetches stored sample for sample, exactly the requested counts, and a bad
// transfer that neither stores its bytes nor shifts the stream.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <memory>
#include <vector>

#include "zr/core/aux/aux_data.h"

#include "sim/zr/calibration_fixture.h"
#include "zr/engines/iq_sweep_list/iq_sweep_list_engine.h"
#include "zr/engines/iq_sweep_list/iq_sweep_list_plan.h"
#include "zr/tests/iq/iq_signal_measure.h"
#include "zr/tests/support/misc_unit.h"

namespace zr_test {

using namespace zr;

namespace {


IQSweepListSettings Steps(std::initializer_list<std::pair<double, uint32_t>> steps) {
  IQSweepListSettings s;
  for (const auto& [frequency, samples] : steps) {
    IQSweepListStep step;
    step.frequency = frequency;
    step.sampleCount = samples;
    s.steps.push_back(step);
  }
  return s;
}

PlanDevice FlatZR80() {
  static const std::vector<uint8_t> image = sim::zr::FixtureCalibrationImage(sim::zr::Model::kZR80A, 1);
  return PlanDevice(zrDeviceTypeZR80A, image.data());
}

uint32_t Units(const CommandList& list, int packet) { return list.GetXferCount(packet) + list.GetAuxPacketCount(packet); }

uint32_t TotalUnits(const CommandList& list) { return list.GetTotalXferCount() + list.GetTotalAuxCount(); }

// ------------------------------------------------------------------ plans

TEST(IQSweepListPlanTest, USBStepsCaptureWholeUnitsAndTheListWhole32KiB) {
  PlanDevice zr80 = FlatZR80();
  // 5000 samples: 3 units, of which 1144 samples are dropped.
  const IQSweepListPlan one = PlanIQSweepListUSB(zr80.Record(), Steps({{1e9, 5000}}));
  ASSERT_EQ(one.steps.size(), 1u);
  EXPECT_EQ(one.steps[0].iqUnits, 3);
  EXPECT_EQ(one.steps[0].samplesPerRepeat, 6144);
  EXPECT_EQ(one.steps[0].samplesRequested, 5000u);
  EXPECT_EQ(one.steps[0].auxUnits, 1);
  EXPECT_EQ(TotalUnits(one.list), 4u);
  // Three steps of one unit each: 6 units, two aux units more on the last.
  const IQSweepListPlan three = PlanIQSweepListUSB(zr80.Record(), Steps({{1e9, 2048}, {1.1e9, 2048}, {1.2e9, 2048}}));
  ASSERT_EQ(three.steps.size(), 3u);
  EXPECT_EQ(three.steps[0].auxUnits, 1);
  EXPECT_EQ(three.steps[1].auxUnits, 1);
  EXPECT_EQ(three.steps[2].auxUnits, 3);
  EXPECT_EQ(TotalUnits(three.list), 8u);
  // A long step: no packet asks for more than one 1 MiB transfer.
  const IQSweepListPlan longStep = PlanIQSweepListUSB(zr80.Record(), Steps({{1e9, 300000}}));
  for (int i = 0; i < longStep.list.GetCommandCount(); ++i) EXPECT_LE(Units(longStep.list, i), 128u) << i;
  EXPECT_EQ(TotalUnits(longStep.list) % 4, 0u);
}

TEST(IQSweepListPlanTest, NetworkRepeatsCoverEveryRequestedSampleWithinOneTransfer) {
  PlanDevice zr80 = FlatZR80();
  struct Case {
    uint32_t samples;
    int units;  // requested units
  };
  // Below 256 units one packet; from 256 on repeats (256..509 and 766
  // would overflow a transfer or fall short with whole-division repeats).
  for (const Case c : {Case{1000, 1}, Case{2048 * 252, 252}, Case{2048 * 255, 255}, Case{2048 * 256, 256},
                       Case{2048 * 300, 300}, Case{2048 * 509, 509}, Case{2048 * 512, 512}, Case{1567000, 766},
                       Case{2048 * 1200, 1200}}) {
    SCOPED_TRACE(c.samples);
    const IQSweepListPlan plan = PlanIQSweepListNet(zr80.Record(), Steps({{2.4e9, c.samples}}));
    ASSERT_EQ(plan.steps.size(), 1u);
    const instrument::IQSweepListStepInfo& step = plan.steps[0];
    EXPECT_GE(step.iqUnits, c.units);
    EXPECT_EQ(step.samplesCaptured, step.iqUnits * 2048);
    EXPECT_EQ(step.iqUnits, step.repeats * step.samplesPerRepeat / 2048);
    EXPECT_EQ(step.samplesRequested, c.samples);
    EXPECT_EQ(TotalUnits(plan.list) % 4, 0u);
    EXPECT_EQ(static_cast<int>(TotalUnits(plan.list)), step.iqUnits + step.repeats * step.auxUnits);
    for (int i = 0; i < plan.list.GetCommandCount(); ++i) EXPECT_LE(Units(plan.list, i), 256u) << i;
    EXPECT_FLOAT_EQ(step.frequencyShift, 0.0f);
  }
  // 1000 samples: one unit and three aux units.
  const IQSweepListPlan small = PlanIQSweepListNet(zr80.Record(), Steps({{1e9, 1000}}));
  EXPECT_EQ(small.steps[0].auxUnits, 3);
  EXPECT_EQ(small.steps[0].repeats, 1);
}

TEST(IQSweepListPlanTest, EmptyListOrOversizedStepIsRefused) {
  PlanDevice zr80 = FlatZR80();
  TestSweepEngineHost host;
  // No unit: the refusal comes before anything is sent.
  DeviceInterfaceUSB unconnected(2048);
  std::unique_ptr<IQSweepListEngine> engine;
  // A step's count is stored as given: beyond 2^31 samples its captured
  // count would overflow the plan's 32-bit arithmetic.
  for (const IQSweepListSettings& settings :
       {IQSweepListSettings{}, Steps({{1e9, 1000}, {1.1e9, IQSweepListEngine::kMaxStepSamples + 1}}),
        Steps({{1e9, UINT32_MAX}})}) {
    EXPECT_EQ(BuildIQSweepListEngineFromUSBPlan(zr80.Record(), host, unconnected, settings, engine),
              zrInvalidConfigurationErr);
    EXPECT_EQ(BuildIQSweepListEngineFromNetPlan(zr80.Record(), host, unconnected, settings, engine),
              zrInvalidConfigurationErr);
    EXPECT_EQ(engine, nullptr);
  }
  // The largest step plans whole, within 32 bits.
  const IQSweepListPlan largest = PlanIQSweepListNet(zr80.Record(), Steps({{1e9, IQSweepListEngine::kMaxStepSamples}}));
  EXPECT_GE(static_cast<int64_t>(largest.steps[0].samplesCaptured), int64_t{IQSweepListEngine::kMaxStepSamples});
}

// ----------------------------------------------------------------- engine

constexpr double kListToneDbm = -20.0;

struct Tuned {
  double frequency;
  double toneOffset;  // Hz from the step's frequency
};
using StepTable = std::array<Tuned, 3>;
// Over USB, steps across the LO grid's bands.
constexpr StepTable kSteps = {{{1.0e9, 1.5e6}, {1.75e9, -4e6}, {2.4e9, 7e6}}};
// The network plan's lists run over the same simulated unit, whose LO
// decoder reads LOs on the 39.0625 MHz grid only: the network plan puts
// them there below 250 MHz.
constexpr StepTable kNetworkSteps = {{{130e6, 1.5e6}, {180e6, -4e6}, {230e6, 7e6}}};
constexpr uint32_t kStepSamples = 5000;

class IQSweepListEngineTest : public MiscUnitTest {
 protected:
  void SetUp() override {
    MiscUnitTest::SetUp();
    ConnectZR80A();
    UseSteps(kSteps);
  }

  // A tone beside every step of the table.
  void UseSteps(const StepTable& table) {
    std::vector<sim::zr::Tone> tones;
    settings_.steps.clear();
    for (const Tuned& t : table) {
      tones.push_back({t.frequency + t.toneOffset, kListToneDbm});
      settings_.steps.push_back({t.frequency, -1, -20.0, kStepSamples});
    }
    SetScene(tones);
  }
  void Stop() override { engine_.reset(); }

  void Configure(bool networked = false) {
    const ZrStatus status =
        networked ? BuildIQSweepListEngineFromNetPlan(plan_->Record(), device_, *transport_, settings_, engine_)
                  : BuildIQSweepListEngineFromUSBPlan(plan_->Record(), device_, *transport_, settings_, engine_);
    ASSERT_EQ(status, zrNoError);
  }

  // One step's samples of a sweep buffer as complex doubles.
  std::vector<std::complex<double>> StepSamples(const std::vector<Cplx32f>& f, const std::vector<Cplx16s>& s,
                                                size_t step) const {
    const size_t first = step * kStepSamples;
    if (settings_.dataType == zrDataType16sc) {
      return ToComplex(std::vector<Cplx16s>(s.begin() + first, s.begin() + first + kStepSamples));
    }
    return ToComplex(std::vector<Cplx32f>(f.begin() + first, f.begin() + first + kStepSamples));
  }

  IQSweepListSettings settings_;
  std::unique_ptr<IQSweepListEngine> engine_;
};

struct PlacementCase {
  const char* name;
  bool networked;
  ZrDataType type;
  bool uncorrected;
};

class IQSweepListPlacementTest : public IQSweepListEngineTest, public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(IQSweepListPlacementTest, EachStepHoldsItsToneAtItsOffsetAndLevel) {
  const PlacementCase c = GetParam();
  settings_.dataType = c.type;
  settings_.uncorrected = c.uncorrected;
  const StepTable& table = c.networked ? kNetworkSteps : kSteps;
  UseSteps(table);
  Configure(c.networked);
  const size_t total = std::size(kSteps) * kStepSamples;
  // One sample more than the sweep: it must stay untouched.
  std::vector<Cplx32f> f(total + 1, Cplx32f{-9.0f, -9.0f});
  std::vector<Cplx16s> s(total + 1, Cplx16s{-9, -9});
  std::vector<int64_t> times(std::size(kSteps), 0);
  void* dst = c.type == zrDataType16sc ? static_cast<void*>(s.data()) : static_cast<void*>(f.data());
  ASSERT_EQ(engine_->GetSweep(dst, times.data()), zrNoError);

  // Float output carries the level correction unless switched off; 16-bit
  // output never does.
  const bool corrected = c.type == zrDataType32fc && !c.uncorrected;
  const double expectedDb =
      corrected ? FlatReading(kListToneDbm) : kListToneDbm - sim::zr::IQStreamSynth::kFullScaleDbm;
  const double rate = c.networked ? 200e6 : 50e6;
  for (size_t k = 0; k < std::size(kSteps); ++k) {
    SCOPED_TRACE(k);
    const auto x = StepSamples(f, s, k);
    const double at = table[k].toneOffset / rate;
    EXPECT_NEAR(Db(ToneAmplitude(x, at)), expectedDb, 0.2);
    // Shifted the right way, and no other step's tone.
    EXPECT_LT(Db(ToneAmplitude(x, -at)), expectedDb - 40.0);
    if (k > 0) {
      EXPECT_GT(times[k], times[k - 1]);
    }
  }
  EXPECT_NE(times[0], 0);
  if (c.type == zrDataType16sc) {
    EXPECT_EQ(s[total].re, -9);
  } else {
    EXPECT_EQ(f[total].re, -9.0f);
  }
  std::vector<float> corrections(std::size(kSteps));
  EXPECT_EQ(engine_->GetCorrections(corrections.data()), zrNoError);
  // The flat calibration's -3.01 dB, at the board's temperature.
  for (const float k : corrections) EXPECT_NEAR(20.0 * std::log10(k), FlatReading(0.0) + sim::zr::IQStreamSynth::kFullScaleDbm, 0.05);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, IQSweepListPlacementTest,
    ::testing::Values(PlacementCase{"USBFloat", false, zrDataType32fc, false},
                      PlacementCase{"USB16Bit", false, zrDataType16sc, false},
                      PlacementCase{"USBUncorrected", false, zrDataType32fc, true},
                      // The network plan's list over the same unit: 200 MS/s, tuned
                      // exactly by the 56-bit NCO, no host shift.
                      PlacementCase{"NetworkFloat", true, zrDataType32fc, false},
                      PlacementCase{"Network16Bit", true, zrDataType16sc, false}),
    [](const ::testing::TestParamInfo<PlacementCase>& info) { return std::string(info.param.name); });

TEST_F(IQSweepListEngineTest, SweepsAreFilledInStartOrderAndFinishedInAnyOrder) {
  Configure();
  const size_t total = std::size(kSteps) * kStepSamples;
  std::vector<std::vector<Cplx32f>> buffers(3, std::vector<Cplx32f>(total));
  std::vector<std::vector<int64_t>> times(3, std::vector<int64_t>(std::size(kSteps)));
  for (int pos = 0; pos < 3; ++pos) ASSERT_EQ(engine_->StartSweep(pos, buffers[pos].data(), times[pos].data()), zrNoError);
  EXPECT_EQ(engine_->StartSweep(1, buffers[1].data(), nullptr), zrInvalidSweepPositionErr);
  EXPECT_EQ(engine_->GetSweep(buffers[0].data(), nullptr), zrInvalidConfigurationErr);
  for (const int pos : {2, 1, 0}) EXPECT_EQ(engine_->FinishSweep(pos), zrNoError) << pos;
  // Started later, captured later.
  EXPECT_GT(times[1][0], times[0].back());
  EXPECT_GT(times[2][0], times[1].back());
  for (int pos = 0; pos < 3; ++pos) {
    const auto x = ToComplex(std::vector<Cplx32f>(buffers[pos].begin(), buffers[pos].begin() + kStepSamples));
    EXPECT_NEAR(Db(ToneAmplitude(x, kSteps[0].toneOffset / 50e6)), FlatReading(kListToneDbm), 0.2) << pos;
  }
}

TEST_F(IQSweepListEngineTest, PositionMisuseIsRefused) {
  Configure();
  std::vector<Cplx32f> dst(std::size(kSteps) * kStepSamples);
  EXPECT_EQ(engine_->StartSweep(16, dst.data(), nullptr), zrInvalidSweepPositionErr);
  EXPECT_EQ(engine_->StartSweep(-1, dst.data(), nullptr), zrInvalidSweepPositionErr);
  EXPECT_EQ(engine_->FinishSweep(5), zrInvalidSweepPositionErr);
  EXPECT_EQ(engine_->FinishSweep(16), zrInvalidSweepPositionErr);
  EXPECT_TRUE(IQSweepListEngine::IsValidSweepPosition(15));
  EXPECT_FALSE(IQSweepListEngine::IsValidSweepPosition(16));
}

TEST_F(IQSweepListEngineTest, StatusesComeTransportFirstThenSyncThenWarnings) {
  Configure();
  std::vector<Cplx32f> dst(std::size(kSteps) * kStepSamples);
  // The board warmed up since the configuration: the drift warning.
  sim::zr::Sensors warm;
  warm.rfBoardCelsius = 45.0;
  Analyzer().SetSensors(warm);
  EXPECT_EQ(engine_->GetSweep(dst.data(), nullptr), zrTempDrift);
  // Out of step as well: the sync error before the warning.
  Analyzer().SetFaults({.badAuxMagic = true});
  EXPECT_EQ(engine_->GetSweep(dst.data(), nullptr), zrSyncErr);
  // A unit that stopped answering: the transport's status before all.
  Analyzer().SetFaults({.badAuxMagic = true, .stopsAnswering = true});
  EXPECT_EQ(engine_->GetSweep(dst.data(), nullptr), zrConnectionLostErr);
}

}  // namespace

namespace {

// ------------------------------------------------------ a scripted stream

// A transport that answers data transfers with a prepared stream: what a
// unit sends for a plan, sweep after sweep. Sample k of the stream holds k
// (low 16 bits in I, high in Q), so every stored sample tells where it came
// from. One data transfer can be made to come back short.
class ScriptedStream final : public DeviceInterface {
 public:
  ScriptedStream(const std::vector<instrument::IQSweepListStepInfo>& steps, int sweeps) : DeviceInterface(2048) {
    for (int sweep = 0; sweep < sweeps; ++sweep) {
      for (const instrument::IQSweepListStepInfo& step : steps) {
        std::vector<uint32_t> iq;
        for (int r = 0; r < step.repeats; ++r) {
          for (int i = 0; i < step.samplesPerRepeat; ++i) iq.push_back(AppendSample());
          for (int a = 0; a < step.auxUnits; ++a) AppendAux();
        }
        iqWords_.push_back(std::move(iq));
      }
    }
  }

  // The I/Q words of the n-th step the stream carries.
  const std::vector<uint32_t>& StepWords(size_t n) const { return iqWords_[n]; }
  // The data transfer that comes back short (0: the first).
  void FailTransfer(int n) { failing_ = n; }

  ZrDeviceType GetDeviceType() const override { return zrDeviceTypeZR80C; }
  int Disconnect() override { return 0; }
  bool PresetDevice() override { return false; }
  void BeginCommandXfer(int, const uint8_t*) override {}
  instrument::XferResult FinishCommandXfer(int) override { return {false, 2048, 2048, nullptr}; }
  void BeginDataXfer(int slot, int len, int) override { lengths_[static_cast<size_t>(slot)] = len; }
  instrument::XferResult FinishDataXfer(int slot) override {
    const int len = lengths_[static_cast<size_t>(slot)];
    std::vector<uint8_t>& buffer = buffers_[static_cast<size_t>(slot)];
    buffer.assign(static_cast<size_t>(len), 0xEE);
    const size_t n = std::min<size_t>(static_cast<size_t>(len), stream_.size() - next_);
    std::copy_n(stream_.begin() + static_cast<std::ptrdiff_t>(next_), n, buffer.begin());
    next_ += static_cast<size_t>(len);
    if (transfers_++ == failing_) {
      MarkTransferFailed();
      return {true, len, len / 2, buffer.data()};
    }
    return {false, len, len, buffer.data()};
  }

 private:
  uint32_t AppendSample() {
    const uint32_t word = sample_++;
    for (int b = 0; b < 4; ++b) stream_.push_back(static_cast<uint8_t>(word >> (8 * b)));
    return word;
  }
  void AppendAux() {
    AuxData aux{};
    aux.magic = aux::kMagic;
    aux.statusWord = 1;
    const auto* bytes = reinterpret_cast<const uint8_t*>(&aux);
    stream_.insert(stream_.end(), bytes, bytes + sizeof(aux));
  }

  std::vector<uint8_t> stream_;
  std::vector<std::vector<uint32_t>> iqWords_;
  uint32_t sample_ = 0;
  size_t next_ = 0;
  int transfers_ = 0;
  int failing_ = -1;
  std::array<int, DeviceInterface::kSlotCount> lengths_{};
  std::array<std::vector<uint8_t>, DeviceInterface::kSlotCount> buffers_;
};

uint32_t WordOf(const Cplx16s& s) {
  return static_cast<uint16_t>(s.re) | static_cast<uint32_t>(static_cast<uint16_t>(s.im)) << 16;
}

class IQSweepListStreamTest : public ::testing::Test {
 protected:
  // A looped network step that misses its last units by 5 samples, and a
  // small one behind it.
  static constexpr uint32_t kLooped = 300 * 2048 - 5;
  static constexpr uint32_t kSmall = 1000;

  void Build(int sweeps) {
    PlanDevice zr80 = FlatZR80();
    plan_ = PlanIQSweepListNet(zr80.Record(), Steps({{2.4e9, kLooped}, {2.5e9, kSmall}}));
    stream_ = std::make_unique<ScriptedStream>(plan_.steps, sweeps);
    instrument::IQSweepListOptions options;
    options.complexFloat = false;
    options.shift = false;
    options.limits = {256, true};
    engine_ = std::make_unique<IQSweepListEngine>(host_, *stream_, IQSweepListPolicy(true), options, plan_.steps,
                                                  plan_.list);
  }
  void TearDown() override { engine_.reset(); }

  // Checks that dst holds each step's first requested words of sweep
  // `sweep`, back to back; returns the number of samples that differ.
  size_t Mismatches(const std::vector<Cplx16s>& dst, int sweep) const {
    size_t at = 0, wrong = 0;
    for (size_t k = 0; k < plan_.steps.size(); ++k) {
      const std::vector<uint32_t>& words = stream_->StepWords(static_cast<size_t>(sweep) * plan_.steps.size() + k);
      for (uint32_t i = 0; i < plan_.steps[k].samplesRequested; ++i) wrong += WordOf(dst[at++]) != words[i];
    }
    return wrong;
  }

  TestSweepEngineHost host_;
  IQSweepListPlan plan_;
  std::unique_ptr<ScriptedStream> stream_;
  std::unique_ptr<IQSweepListEngine> engine_;
};

TEST_F(IQSweepListStreamTest, RepeatedFetchesAreStoredSampleForSampleUpToTheRequestedCount) {
  Build(2);
  ASSERT_EQ(plan_.steps[0].repeats, 2);
  const size_t total = kLooped + kSmall;
  for (int sweep = 0; sweep < 2; ++sweep) {
    SCOPED_TRACE(sweep);
    std::vector<Cplx16s> dst(total + 1, Cplx16s{-9, -9});
    ASSERT_EQ(engine_->GetSweep(dst.data(), nullptr), zrNoError);
    EXPECT_EQ(Mismatches(dst, sweep), 0u);
    EXPECT_EQ(dst[total].re, -9);
  }
}

TEST_F(IQSweepListStreamTest, ABadTransferStoresNothingAndLeavesTheStreamInStep) {
  Build(2);
  stream_->FailTransfer(0);
  const size_t total = kLooped + kSmall;
  std::vector<Cplx16s> dst(total, Cplx16s{-9, -9});
  EXPECT_EQ(engine_->GetSweep(dst.data(), nullptr), zrConnectionLostErr);
  // The bad transfer's samples were not stored.
  EXPECT_EQ(WordOf(dst[0]), WordOf(Cplx16s{-9, -9}));
  // The next sweep still gets its own samples (the status stays the
  // transport's).
  EXPECT_EQ(engine_->GetSweep(dst.data(), nullptr), zrConnectionLostErr);
  EXPECT_EQ(Mismatches(dst, 1), 0u);
}

}  // namespace

}  // namespace zr_test
