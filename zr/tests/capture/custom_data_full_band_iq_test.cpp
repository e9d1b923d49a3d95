// The two single-exchange engines against a simulated ZR80A: the custom-data
// engine (whole 32 KiB transfers, the custom blocks copied to the caller,
// the transport's status when the unit is gone, misuse refused) and the
// full-band I/Q engine (a tone at its frequency and corrected level in both
// data types, the caller's count honoured, the transport's status after a
// failed transfer).

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "sim/zr/iq_stream_synth.h"
#include "zr/core/model/blocks.h"
#include "zr/core/transport/command_list.h"
#include "zr/engines/custom_data/custom_data_engine.h"
#include "zr/engines/full_band_iq/full_band_iq_engine.h"
#include "zr/tests/iq/iq_signal_measure.h"
#include "zr/tests/support/misc_unit.h"

namespace zr_test {

using namespace zr;

namespace {

// Bytes the tests fill their buffers with, to see what an engine wrote.
constexpr uint8_t kUntouched = 0xA5;

uint32_t WordAt(const std::vector<uint8_t>& bytes, size_t word) {
  uint32_t w = 0;
  std::memcpy(&w, &bytes[4 * word], 4);
  return w;
}

// ------------------------------------------------------------ custom data

class CustomDataTest : public MiscUnitTest {
 protected:
  void SetUp() override {
    MiscUnitTest::SetUp();
    ConnectZR80A();
    engine_ = std::make_unique<CustomDataEngine>(*transport_);
  }
  void Stop() override { engine_.reset(); }

  std::unique_ptr<CustomDataEngine> engine_;
};

TEST(CustomDataRounding, AuxFetchesRoundEveryTransferToWhole32KiB) {
  for (const auto& [n, aux] : {std::pair{1, 3}, std::pair{2, 2}, std::pair{3, 1}, std::pair{4, 4}, std::pair{127, 1}}) {
    EXPECT_EQ(CustomDataEngine::AuxBlocksFor(n), aux) << n;
    EXPECT_EQ((n + aux) % 4, 0) << n;
  }
}

TEST_F(CustomDataTest, EachTransferDeliversItsBlocksAndNothingMore) {
  // The module counts its words from the run program's start, so the blocks
  // of consecutive transfers continue the count.
  uint32_t expectedWord = 0;
  for (const int n : {1, 4, 127, 2}) {
    SCOPED_TRACE(n);
    std::vector<uint8_t> dst(static_cast<size_t>(n + 1) * kUnitBlockBytes, kUntouched);
    ASSERT_EQ(engine_->BeginDataXfer(n, dst.data()), zrNoError);
    ASSERT_EQ(engine_->FinishDataXfer(), zrNoError);
    const size_t words = static_cast<size_t>(n) * kUnitBlockBytes / 4;
    for (size_t w = 0; w < words; ++w) {
      ASSERT_EQ(WordAt(dst, w), expectedWord + w) << "word " << w;
    }
    expectedWord += static_cast<uint32_t>(words);
    for (size_t b = words * 4; b < dst.size(); ++b) ASSERT_EQ(dst[b], kUntouched) << "byte " << b;
  }
  EXPECT_EQ(Analyzer().UnhandledWords(), 0u);
}

TEST_F(CustomDataTest, MisuseIsRefusedWithoutTouchingTheSlot) {
  std::vector<uint8_t> dst(2 * kUnitBlockBytes, kUntouched);
  EXPECT_EQ(engine_->FinishDataXfer(), zrInvalidConfigurationErr);  // nothing pending: no wait
  EXPECT_EQ(engine_->BeginDataXfer(0, dst.data()), zrInvalidParameterErr);
  EXPECT_EQ(engine_->BeginDataXfer(128, dst.data()), zrInvalidParameterErr);
  EXPECT_EQ(engine_->BeginDataXfer(1, nullptr), zrInvalidParameterErr);
  ASSERT_EQ(engine_->BeginDataXfer(1, dst.data()), zrNoError);
  EXPECT_EQ(engine_->BeginDataXfer(1, dst.data()), zrInvalidConfigurationErr);
  EXPECT_EQ(engine_->FinishDataXfer(), zrNoError);
  EXPECT_EQ(transport_->TransferStatus(), zrNoError);
}

TEST_F(CustomDataTest, ASilentUnitGivesTheTransportStatusAndNoData) {
  std::vector<uint8_t> dst(kUnitBlockBytes, kUntouched);
  Analyzer().SetFaults({.stopsAnswering = true});
  ASSERT_EQ(engine_->BeginDataXfer(1, dst.data()), zrNoError);
  EXPECT_EQ(engine_->FinishDataXfer(), zrConnectionLostErr);
  for (const uint8_t b : dst) ASSERT_EQ(b, kUntouched);
}

TEST_F(CustomDataTest, DestroyingWithATransferPendingLeavesSlotZeroIdle) {
  std::vector<uint8_t> dst(kUnitBlockBytes, kUntouched);
  ASSERT_EQ(engine_->BeginDataXfer(1, dst.data()), zrNoError);
  engine_.reset();
  // The unit's answer was taken by the engine, so the next exchange on slot
  // 0 reads its own block.
  auto aux = std::make_unique<AuxData>();
  EXPECT_TRUE(transport_->GetAuxData(aux.get()));
  EXPECT_EQ(aux->magic, aux::kMagic);
}

// ---------------------------------------------------------- full-band I/Q

// With no LO words sent the unit sits in its low band, where NCO word
// 1024 - k tunes to k steps of 244140.625 Hz.
constexpr int kNcoSteps = 400;
constexpr double kTuned = kNcoSteps * 244140.625;
constexpr double kCustomToneOffset = 3.125e6;
constexpr double kCustomToneDbm = -10.0;
constexpr float kLevelOffsetDb = 6.0f;

class FullBandIQTest : public MiscUnitTest, public ::testing::WithParamInterface<ZrDataType> {
 protected:
  void SetUp() override {
    MiscUnitTest::SetUp();
    ConnectZR80A();
    SetScene({{kTuned + kCustomToneOffset, kCustomToneDbm}});
    IQSettings settings;
    settings.dataType = GetParam();
    settings.center = kTuned;
    CommandList start;
    start.AddInitiateStreamingIQ(1, static_cast<uint16_t>(1024 - kNcoSteps), false);
    // The header (an aux block and three more), then 16 blocks of samples.
    CommandList fetch;
    fetch.AddFetchAux(4);
    fetch.AddFetchStreamingIQ(16);
    engine_ = std::make_unique<FullBandIQEngine>(*iqHost_, settings, kLevelOffsetDb, start, fetch);
  }
  void Stop() override { engine_.reset(); }

  // Fetches `count` samples into a buffer of `room` samples; returns the
  // status, the samples as complex doubles (full scale 1.0) and how many
  // of them the engine wrote.
  ZrStatus Fetch(int count, int room, std::vector<std::complex<double>>& x, int& written) {
    std::vector<Cplx32f> f(static_cast<size_t>(room), Cplx32f{-7.0f, -7.0f});
    std::vector<Cplx16s> s(static_cast<size_t>(room), Cplx16s{-7, -7});
    IQPacket packet;
    packet.count = count;
    packet.data = GetParam() == zrDataType16sc ? static_cast<void*>(s.data()) : static_cast<void*>(f.data());
    const ZrStatus status = engine_->GetIQ(&packet);
    x = GetParam() == zrDataType16sc ? ToComplex(s) : ToComplex(f);
    const std::complex<double> marker = GetParam() == zrDataType16sc ? -7.0 / 32768 * std::complex(1.0, 1.0)
                                                                     : std::complex(-7.0, -7.0);
    written = static_cast<int>(std::find(x.begin(), x.end(), marker) - x.begin());
    return status;
  }

  std::unique_ptr<FullBandIQEngine> engine_;
};

TEST_P(FullBandIQTest, BlockCarriesTheToneAtItsFrequencyAndCorrectedLevel) {
  std::vector<std::complex<double>> x;
  int written = 0;
  ASSERT_EQ(Fetch(FullBandIQEngine::kBlockSamples, FullBandIQEngine::kBlockSamples, x, written), zrNoError);
  EXPECT_EQ(written, FullBandIQEngine::kBlockSamples);
  const double amplitude = ToneAmplitude(x, kCustomToneOffset / 50e6);
  const double expectedDb = kCustomToneDbm - sim::zr::IQStreamSynth::kFullScaleDbm + kLevelOffsetDb;
  EXPECT_NEAR(Db(amplitude), expectedDb, 0.1);
  EXPECT_LT(Db(ToneAmplitude(x, -kCustomToneOffset / 50e6)), expectedDb - 60.0);
  // The correction is in the samples already.
  EXPECT_FLOAT_EQ(engine_->GetIQScalar(), 1.0f);
}

TEST_P(FullBandIQTest, CountIsHonouredUpToOneBlock) {
  for (const auto& [count, room, expected] : {std::tuple{100, 200, 100}, std::tuple{40000, 40000, 32768}}) {
    SCOPED_TRACE(count);
    std::vector<std::complex<double>> x;
    int written = 0;
    ASSERT_EQ(Fetch(count, room, x, written), zrNoError);
    EXPECT_EQ(written, expected);
  }
}

TEST_P(FullBandIQTest, FailedTransferGivesTheTransportStatusAndNoSamples) {
  Analyzer().SetFaults({.stopsAnswering = true});
  std::vector<std::complex<double>> x;
  int written = -1;
  EXPECT_EQ(Fetch(100, 100, x, written), zrConnectionLostErr);
  EXPECT_EQ(written, 0);
}

INSTANTIATE_TEST_SUITE_P(DataTypes, FullBandIQTest, ::testing::Values(zrDataType32fc, zrDataType16sc));

}  // namespace

}  // namespace zr_test
