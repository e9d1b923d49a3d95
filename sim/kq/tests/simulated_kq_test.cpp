// The simulated analyzer against raw bytes through the D2XX layer (no kq
// library code): its reading of register words, its replies and faults, and
// the samples of a capture.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <vector>

#include "platform/ftd2xx/ftd2xx.h"
#include "platform/ftd2xx/ftd2xx_test_hooks.h"
#include "sim/kq/fixtures.h"
#include "sim/kq/tone_estimate.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using sim::kq::SignalPath;

TEST(SignalPath, DecodesTheLOFromRegisterWordsAndRejectsWrongFixedBits) {
  struct Case {
    const char* name;
    std::vector<std::uint32_t> words;
    int pathCode;
    double loHz;
  };
  const Case cases[] = {
      // d = 2, MOD 25, INT 404, FRAC 7: 4042.8 MHz / 4.
      {"high band", {0x008641BCu + (2u << 20), 0x08008001u + (25u << 3), 404u << 15 | 7u << 3}, 4, 1010.7e6},
      // s = 1, external 2^1, MOD 100, INT 320: 3.2 GHz / 2 / 8 / 2.
      {"low band", {0x008641BCu + (1u << 20), 0x08008001u + (100u << 3), 320u << 15}, 1, 100e6},
  };
  for (const Case& c : cases) {
    SignalPath path(false);
    for (const std::uint32_t word : c.words) EXPECT_TRUE(path.TakeRegisterWord(word)) << c.name;
    path.SetPathCode(c.pathCode);
    EXPECT_NEAR(path.LoHz(), c.loHz, 1e-3) << c.name;
  }
  SignalPath path(false);
  EXPECT_FALSE(path.TakeRegisterWord(0x008641B4u)) << "R4 with a fixed bit cleared";
  EXPECT_FALSE(path.TakeRegisterWord(0x08008003u)) << "register 3 is not used";
  EXPECT_TRUE(path.TakeRegisterWord(0x00004C42u));
  EXPECT_FALSE(path.TakeRegisterWord(0x00004C4Au));
}

// A modulated tone: the envelope swings by its AM depth, the phase step by
// its FM deviation, at the modulating frequency.
TEST(SignalPath, ModulatesTonesByDepthAndDeviation) {
  struct Case {
    const char* name;
    double amDepth;
    double fmDeviationHz;
  };
  for (const Case& c : {Case{"am", 0.5, 0.0}, Case{"fm", 0.0, 3000.0}}) {
    SignalPath path(false);
    for (const std::uint32_t word : {0x008641BCu + (2u << 20), 0x08008001u + (25u << 3), 404u << 15 | 7u << 3}) {
      ASSERT_TRUE(path.TakeRegisterWord(word));
    }
    const int n = 48611;  // 0.1 s: 100 cycles of the 1 kHz modulation
    Bytes raw;
    path.Render({sim::kq::Tone{1000.02e6, 0.25, 1000.0, c.amDepth, c.fmDeviationHz}}, n, raw);
    std::vector<std::complex<double>> x(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      std::int16_t re = 0;
      std::int16_t im = 0;
      std::memcpy(&re, raw.data() + 4 * i, 2);
      std::memcpy(&im, raw.data() + 4 * i + 2, 2);
      x[static_cast<size_t>(i)] = {re / 32768.0, im / 32768.0};
    }
    double minEnvelope = 1.0;
    double maxEnvelope = 0.0;
    double minStepHz = 1e9;
    double maxStepHz = -1e9;
    for (int i = 1; i < n; ++i) {
      minEnvelope = std::min(minEnvelope, std::abs(x[static_cast<size_t>(i)]));
      maxEnvelope = std::max(maxEnvelope, std::abs(x[static_cast<size_t>(i)]));
      const double step = std::arg(x[static_cast<size_t>(i)] * std::conj(x[static_cast<size_t>(i) - 1])) *
                          SignalPath::kNormalClockHz / (2.0 * std::numbers::pi);
      minStepHz = std::min(minStepHz, step);
      maxStepHz = std::max(maxStepHz, step);
    }
    EXPECT_NEAR(minEnvelope, 0.25 * (1.0 - c.amDepth), 1e-3) << c.name;
    EXPECT_NEAR(maxEnvelope, 0.25 * (1.0 + c.amDepth), 1e-3) << c.name;
    // 16-bit samples leave some tens of Hz of jitter in one phase step.
    EXPECT_NEAR(maxStepHz - minStepHz, 2.0 * c.fmDeviationHz, 60.0) << c.name;
  }
}

std::vector<std::complex<double>> Decode(const Bytes& raw) {
  std::vector<std::complex<double>> x(raw.size() / 4);
  for (std::size_t i = 0; i < x.size(); ++i) {
    std::int16_t re = 0;
    std::int16_t im = 0;
    std::memcpy(&re, raw.data() + 4 * i, 2);
    std::memcpy(&im, raw.data() + 4 * i + 2, 2);
    x[i] = {re / 32768.0, im / 32768.0};
  }
  return x;
}

// The receiver's floor: the power it is set to (its share of the band after
// decimation), white, the same for the same seed, and nothing when off.
TEST(SignalPath, NoiseFloorHasItsPowerAndFollowsItsSeed) {
  auto render = [](double dbfs, int decimation, std::uint32_t seed) {
    SignalPath path(false);  // no LO yet: the floor alone
    path.SetNoiseFloor(dbfs, seed);
    path.SetDecimation(decimation);
    Bytes raw;
    path.Render({}, 8192, raw);
    return raw;
  };
  struct Case {
    const char* name;
    double dbfs;
    int decimation;
    std::uint32_t seed;
  };
  for (const Case& c : {Case{"full rate", -60.0, 1, 1}, Case{"decimated by 4", -60.0, 4, 1},
                        Case{"lower, another seed", -75.0, 1, 7}}) {
    const std::vector<std::complex<double>> x = Decode(render(c.dbfs, c.decimation, c.seed));
    double power = 0.0;
    std::complex<double> lag = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
      power += std::norm(x[i]);
      if (i > 0) lag += x[i] * std::conj(x[i - 1]);
    }
    EXPECT_NEAR(10.0 * std::log10(power / x.size()), c.dbfs - 10.0 * std::log10(c.decimation), 0.3) << c.name;
    EXPECT_LT(std::abs(lag) / power, 0.05) << c.name << ": neighbouring samples correlate";
  }
  EXPECT_EQ(render(-60.0, 1, 3), render(-60.0, 1, 3));
  EXPECT_NE(render(-60.0, 1, 3), render(-60.0, 1, 4));
  const Bytes off = render(sim::kq::kNoiseOff, 1, 3);
  EXPECT_TRUE(std::all_of(off.begin(), off.end(), [](std::uint8_t b) { return b == 0; }));
}

class SimulatedKqBus : public ::testing::Test {
 protected:
  void SetUp() override {
    UseFakeFtd2xxClockForTesting(true);
    sim::kq::KqSetup setup = sim::kq::KQ10Setup();
    setup.tones = {{1000.02e6, 0.5}};
    unit_ = sim::kq::AttachKq(setup);
    DWORD count = 0;
    ASSERT_EQ(FT_CreateDeviceInfoList(&count), FT_OK);
    ASSERT_EQ(count, 2u);
    ASSERT_EQ(FT_Open(0, &data_), FT_OK);
    ASSERT_EQ(FT_Open(1, &command_), FT_OK);
    FT_SetTimeouts(data_, 100, 100);
    FT_SetTimeouts(command_, 100, 100);
  }
  void TearDown() override {
    FT_Close(data_);
    FT_Close(command_);
    sim::ftdi::ResetBus();
    UseFakeFtd2xxClockForTesting(false);
  }

  // Writes a frame (no byte of it needs escaping) and returns what came back
  // on the command channel.
  Bytes Ask(Bytes command, DWORD replyBytes) {
    command.push_back(0xC0);
    DWORD written = 0;
    FT_Write(command_, command.data(), static_cast<DWORD>(command.size()), &written);
    Bytes reply(replyBytes + 1);
    DWORD got = 0;
    FT_Read(command_, reply.data(), static_cast<DWORD>(reply.size()), &got);
    reply.resize(got);
    return reply;
  }

  Bytes ReadData(DWORD bytes) {
    Bytes out(bytes);
    DWORD got = 0;
    FT_Read(data_, out.data(), bytes, &got);
    out.resize(got);
    return out;
  }

  sim::kq::Unit unit_;
  FT_HANDLE data_ = nullptr;
  FT_HANDLE command_ = nullptr;
};

TEST_F(SimulatedKqBus, AnswersItsQueriesAndFailsOnDemand) {
  const Bytes eeprom = sim::kq::KQ10Setup().eeprom;
  const std::string firmware = sim::kq::FirmwareText('2', '1');
  struct Case {
    Bytes command;
    Bytes reply;
  };
  const Case cases[] = {
      {{'V'}, Bytes(firmware.begin(), firmware.end())},
      {{'K', 0}, {0x01, 0x90}},
      {{'U', 0}, {0x03, 0x00}},
      {{'R', 'x'}, {0x00, 100}},
      {{'C', 2}, {0}},
      {{'E', 0xFF, 0x01, 0x04, 0x01}, Bytes(eeprom.begin() + 0x104, eeprom.begin() + 0x108)},
      {{'B', 0, 0, 9, 0}, {0, 0, 1, 0, 2, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Ask(c.command, static_cast<DWORD>(c.reply.size())), c.reply) << c.command[0];
  }
  EXPECT_EQ(Ask({'A', 2}, 0), Bytes{}) << "commands without a reply stay silent";

  EXPECT_EQ(unit_.model->FaultsActed(), 0);
  unit_.model->ShortenReplies(1);
  EXPECT_EQ(Ask({'K', 0}, 2), (Bytes{0x01}));
  EXPECT_EQ(unit_.model->FaultsActed(), 1) << "a reply cut";
  unit_.model->ShortenReplies(-1);
  unit_.model->AnswerReplies(1);
  EXPECT_EQ(Ask({'K', 0}, 2).size(), 2u);
  EXPECT_EQ(Ask({'K', 0}, 2), Bytes{}) << "silent after the answered replies";
  EXPECT_EQ(unit_.model->FaultsActed(), 2) << "a reply withheld";
  unit_.model->AnswerReplies(-1);
  unit_.model->SetStreamHeader(0x12345678u);
  Ask({'S', 1}, 0);
  EXPECT_EQ(ReadData(4), (Bytes{0x78, 0x56, 0x34, 0x12}));
  EXPECT_EQ(unit_.model->FaultsActed(), 3) << "a header replaced";
}

TEST_F(SimulatedKqBus, CaptureCarriesTheToneWhereTheProgrammedLOPutsIt) {
  // LO 1010.7 MHz on the high-band path, IF index 0 (10694444.44 Hz): the
  // tone at 1000.02 MHz has IF 10.68 MHz, 14444.44 Hz below nominal.
  for (const Bytes& frame : {Bytes{'L', 0x00, 0xA6, 0x41, 0xBC}, Bytes{'D', 4},
                             Bytes{'L', 0x08, 0x00, 0x80, 0xC9}, Bytes{'L', 0x00, 0xCA, 0x00, 0x38},
                             Bytes{'F', 0}, Bytes{'S', 8}}) {
    Ask(frame, 0);
  }
  EXPECT_EQ(unit_.model->BadRegisterWords(), 0);
  EXPECT_NEAR(unit_.model->LoHz(), 1010.7e6, 1e-3);
  const Bytes capture = ReadData(4 + 4096 * 4);
  ASSERT_EQ(capture.size(), 4u + 4096 * 4);
  EXPECT_EQ(Bytes(capture.begin(), capture.begin() + 4), (Bytes{0xA5, 0x5A, 0xF0, 0x0F}));
  std::vector<std::complex<double>> samples(4096);
  for (int i = 0; i < 4096; ++i) {
    std::int16_t re = 0;
    std::int16_t im = 0;
    std::memcpy(&re, capture.data() + 4 + 4 * i, 2);
    std::memcpy(&im, capture.data() + 6 + 4 * i, 2);
    samples[i] = {re / 32768.0, im / 32768.0};
  }
  EXPECT_NEAR(sim::kq::ToneFrequencyHz(samples.data(), 4096, SignalPath::kNormalClockHz), 14444.44, 0.5);
  EXPECT_NEAR(sim::kq::RmsAmplitude(samples.data(), 4096), 0.5, 1e-3);
}

// A free-running stream is made as the host takes it: far more than the
// backlog arrives without the host sleeping, and nothing after a stop.
TEST_F(SimulatedKqBus, AFreeRunningStreamKeepsUpWithTheHostUntilStopped) {
  for (const Bytes& frame : {Bytes{'L', 0x00, 0xA6, 0x41, 0xBC}, Bytes{'D', 4},
                             Bytes{'L', 0x08, 0x00, 0x80, 0xC9}, Bytes{'L', 0x00, 0xCA, 0x00, 0x38},
                             Bytes{'F', 0}}) {
    Ask(frame, 0);
  }
  unit_.model->SetFreeRunningStream(true);
  Ask({'T'}, 0);
  EXPECT_EQ(ReadData(4), (Bytes{0xA5, 0x5A, 0xF0, 0x0F}));
  for (int chunk = 0; chunk < 32; ++chunk) {  // 2 MB, 16 backlogs
    ASSERT_EQ(ReadData(65536).size(), 65536u) << chunk;
  }
  Ask({'3'}, 0);
  while (ReadData(65536).size() == 65536u) {
  }
  EXPECT_EQ(ReadData(4).size(), 0u);
}

// Bytes lost on the data channel go from inside what the unit sends, after
// the bytes that still come first; the next capture comes whole.
TEST_F(SimulatedKqBus, LosesDataBytesOnDemand) {
  unit_.model->LoseDataBytes(7, 4);
  Ask({'S', 1}, 0);
  const Bytes cut = ReadData(4 + 2048);
  EXPECT_EQ(cut.size(), 4u + 2048 - 7);
  EXPECT_EQ(Bytes(cut.begin(), cut.begin() + 4), (Bytes{0xA5, 0x5A, 0xF0, 0x0F}));
  Ask({'S', 1}, 0);
  EXPECT_EQ(ReadData(4 + 2048 + 1).size(), 4u + 2048);
}

TEST_F(SimulatedKqBus, DumpsItsFlashOnlyBehindTheGuard) {
  Ask({'E', 0x12, 0x34, 0x03, 2}, 0);
  EXPECT_EQ(ReadData(16), Bytes{}) << "a wrong guard dumps nothing";
  Ask({'E', 0x55, 0xAA, 0x03, 2}, 0);
  const Bytes dump = ReadData(4 + 2 * 4096 + 1);
  ASSERT_EQ(dump.size(), 4u + 2 * 4096);
  const Bytes flash = sim::kq::KQ10Setup().flash;
  EXPECT_TRUE(std::equal(dump.begin() + 4, dump.end(), flash.begin()));
}

}  // namespace
