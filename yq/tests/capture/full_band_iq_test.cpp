// The full-band capture on a simulated YQ70: each request retunes the unit
// and returns one block with the tone where the LO puts it; a failed
// transfer writes nothing and reports the transport.

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

#include "yq/engines/full_band_iq/full_band_iq_engine.h"
#include "yq/core/model/sampling.h"
#include "yq/engines/engine_factory.h"
#include "yq/tests/capture/capture_fixture.h"

namespace yq_test {
namespace {

constexpr int kFullBandBlock = yq::FullBandIQEngine::kBlockSamples;

Samples AsComplex(const std::vector<float>& block) {
  Samples x(kFullBandBlock);
  for (size_t n = 0; n < x.size(); ++n) x[n] = {block[2 * n], block[2 * n + 1]};
  return x;
}

class FullBandTest : public CaptureTest {};

TEST_F(FullBandTest, EachCaptureShowsTheToneWhereItsLOPutsIt) {
  // LOs on the sweep grid: the stream is centred 23.04 MHz below the LO.
  const double los[] = {34 * 30.72e6, 80 * 30.72e6, 200 * 30.72e6};
  const double delta = 3 * yq::kSampleRate / 64;  // on a bin of the block
  for (const double lo : los) {
    source_->SetTones({{lo - 23.04e6 + delta, kToneDbm}});
    std::unique_ptr<yq::FullBandIQEngine> engine;
    ASSERT_EQ(yq::BuildFullBandIQEngine(Device(), lo, engine), yqNoError);
    std::vector<float> block(2 * kFullBandBlock, 1e9f);
    for (int capture = 0; capture < 2; ++capture) {
      ASSERT_EQ(engine->GetIQ(block.data()), yqNoError) << lo << " Hz";
      const Samples x = AsComplex(block);
      const double tone = Dbfs(AmplitudeAt(x, delta / yq::kSampleRate));
      EXPECT_GT(tone, kToneDbm - 6.0) << lo << " Hz, capture " << capture;
      EXPECT_LT(Dbfs(AmplitudeAt(x, -delta / yq::kSampleRate)), tone - 40.0) << lo << " Hz: no mirror";
    }
  }
  EXPECT_EQ(Analyzer().Sent().dataPackets % 4, 0);
  EXPECT_EQ(Analyzer().UnhandledWords(), 0u);
}

TEST_F(FullBandTest, AFailedCaptureWritesNothing) {
  std::unique_ptr<yq::FullBandIQEngine> engine;
  ASSERT_EQ(yq::BuildFullBandIQEngine(Device(), 1e9, engine), yqNoError);
  Analyzer().SetFaults({.stopsAnswering = true});
  std::vector<float> block(2 * kFullBandBlock, 7.0f);
  EXPECT_EQ(engine->GetIQ(block.data()), yqConnectionLostErr);
  for (float v : block) ASSERT_EQ(v, 7.0f);
}

// An LO with no channel of the grid has no band either: the plan refuses it,
// where the band lookup would stop the process.
TEST_F(FullBandTest, AnLOWithoutAChannelIsRefused) {
  for (const double lo : {0.0, 1e6, -3.84e6, 2e10, std::numeric_limits<double>::quiet_NaN()}) {
    std::unique_ptr<yq::FullBandIQEngine> engine;
    EXPECT_EQ(yq::BuildFullBandIQEngine(Device(), lo, engine), yqInvalidConfigurationErr) << lo << " Hz";
    EXPECT_EQ(engine, nullptr) << lo << " Hz";
  }
  std::unique_ptr<yq::FullBandIQEngine> engine;
  EXPECT_EQ(yq::BuildFullBandIQEngine(Device(), 3.84e6, engine), yqNoError) << "the setter's lowest LO";
}

}  // namespace
}  // namespace yq_test
