// Audio from a device opened against a simulated unit whose input holds a
// carrier 1 kHz above the audio centre: the plan tunes the unit's fixed LO,
// the data path feeds the engine and the upper sideband sounds the 1 kHz
// difference, also on a mirrored band. The initiate gate does not admit
// audio yet, so the plan is called on the device directly.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <vector>

#include "sim/wz/signal_source.h"
#include "wz/core/device/wz_device.h"
#include "wz/tests/api/unit_fixture.h"
#include "wz/tests/audio/tone_level.h"

namespace wz_test {
using namespace wz;
namespace {

using sim::wz::Model;

constexpr double kOffset = 1000.0;

using wz_test::ToneLevel;

struct AudioCase {
  const char* name;
  Model model;
  double centre;
};

// Fetches until `count` blocks in a row came whole. Under a sanitizer on a
// busy machine the engine can fall behind the unit's stream and report a
// break (a warning) in a block; tone levels are measured on whole blocks.
template <typename Fetch>
void FetchWholeBlocks(Fetch&& fetch, std::vector<float>& audio, int count) {
  int whole = 0;
  for (int block = 0; block < 50 && whole < count; ++block) {
    const wzStatus status = fetch(audio.data());
    ASSERT_TRUE(status == wzNoError || status == wzDataBreak) << status;
    whole = status == wzNoError ? whole + 1 : 0;
  }
  ASSERT_EQ(whole, count) << "no run of whole blocks";
}

// One model band a process: each streams for a while under the sanitizers.
class WzAudioDevice : public UnitTest, public ::testing::WithParamInterface<AudioCase> {};

// A pair of data buffers every 8 ms, half the ADC's rate. A simulated unit
// with no pace hands a pair for every transfer the host has waiting, at once:
// on one busy core the host's reading thread, which also runs the simulated
// unit's signal, then takes the core from the audio filter, and every block
// reports a break. The audio is the same at any rate.
constexpr auto kPairInterval = std::chrono::milliseconds(8);

TEST_P(WzAudioDevice, UpperSidebandSoundsTheCarrierOffset) {
  const AudioCase& c = GetParam();
  const auto unit = OpenWithTone(c.model, c.centre + kOffset, 0.3, kPairInterval);
  EXPECT_EQ(wzConfigureDemod(0, 2, c.centre, 3000.0f, 8000.0f, 100.0f, 75.0f), wzNoError);
  // A sweep's initiate hands the device the settings.
  EXPECT_EQ(wzConfigureCenterSpan(0, c.centre, 10e6), wzNoError);
  EXPECT_EQ(wzInitiate(0, wzModeSweeping, 0), wzNoError);
  EXPECT_EQ(wzAbort(0), wzNoError);
  Device& device = *wz::Devices().At(0);
  ASSERT_EQ(device.ConfigureAudio(), wzNoError);
  EXPECT_EQ(device.Mode(), kModeAudio);

  std::vector<float> audio(AudioEngine::kAudioBlock);
  FetchWholeBlocks([](float* block) { return wzFetchAudio(0, block); }, audio, 2);
  const double wanted = ToneLevel(audio, kOffset);
  for (double other : {500.0, 1700.0, 2500.0}) EXPECT_GT(wanted, 100.0 * ToneLevel(audio, other));

  // The lower sideband, handed over while the engine runs, rejects it.
  EXPECT_EQ(wzConfigureDemod(0, 3, c.centre, 3000.0f, 8000.0f, 100.0f, 75.0f), wzNoError);
  FetchWholeBlocks([&](float* block) { return device.GetAudio(block); }, audio, 3);
  EXPECT_GT(wanted, 100.0 * ToneLevel(audio, kOffset));

  EXPECT_EQ(wzAbort(0), wzNoError);
  EXPECT_EQ(wzFetchAudio(0, audio.data()), wzDeviceNotConfiguredErr);
}

// The WZ50C's band 1 is mirrored on its second revision.
INSTANTIATE_TEST_SUITE_P(ModelBands, WzAudioDevice,
                         ::testing::Values(AudioCase{"WZ50A", Model::kWZ50A, 900.3e6},
                                           AudioCase{"WZ50C2Mirrored", Model::kWZ50C2, 897.1e6}),
                         [](const ::testing::TestParamInfo<AudioCase>& info) { return info.param.name; });

}  // namespace
}  // namespace wz_test
