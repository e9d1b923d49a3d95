// Measurements through the exports against a simulated unit: the device's
// set-up builds the engine of the mode through the factory, and what the
// client fetches shows the unit's input.

#include <gtest/gtest.h>

#include <complex>
#include <vector>

#include "kq/tests/device/unit_fixture.h"
#include "sim/kq/tone_estimate.h"

namespace kq_test {
namespace {

class KqMeasureE2E : public UnitFixture {};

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

}  // namespace
}  // namespace kq_test
