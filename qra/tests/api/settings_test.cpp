// Settings through the exports, read back from what the simulated unit
// received: the QRA80's digital low-frequency band and its switches, the
// limit on retunes waiting to be sent, the timebase offset's clamps, preset
// and recalibration, and the output impairments.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include "qra/core/resampling/resample_state.h"
#include "qra/tests/api/generator_fixture.h"

namespace qra_test {
namespace {

using SettingsTest = GeneratorTest;

// A constant full-scale fraction: after the tuner, a tone at its frequency.
std::vector<float> Dc(int n, float i) {
  std::vector<float> iq(2 * static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) iq[2 * static_cast<size_t>(k)] = i;
  return iq;
}

// One handle goes through all five frequencies, so each case starts from the state the one before
// it left. The order enters the low band, moves within it, leaves it, enters it again and leaves
// it again.
TEST_F(SettingsTest, Qra80LowBandIsMadeDigitallyAndSwitchesWithEveryRetune) {
  auto unit = Plug(Model::QRA80, kSerial80);
  const int h = Open(kSerial80);
  ASSERT_EQ(qraSetLevel(h, -5.0), qraNoError);
  const qra::ResampleState low = qra::GetResampleState(50e6, true);
  const qra::ResampleState normal = qra::GetResampleState(50e6, false);
  // The DAC clock is the output rate times 3 or 2, so a quarter of it is 0.75 or 0.5 of the output
  // rate. The 12 MHz case subtracts this from its frequency and keeps the sign: a negative result
  // means a tone rotating the other way.
  const double quarterDac = low.outputRate * (low.dacX3 ? 3 : 2) * 0.25;
  struct Case {
    double hz;
    const qra::ResampleState* plan;
    double cycles;  // per output sample
  };
  // Below 8.6 MHz the whole frequency is made digitally; up to 17.5 MHz its
  // distance to a quarter of the DAC clock; above, the synthesizer makes it.
  const Case cases[] = {{5e6, &low, 5e6 / low.outputRate},
                        {12e6, &low, (12e6 - quarterDac) / low.outputRate},
                        {1e9, &normal, 0.0},
                        {3e6, &low, 3e6 / low.outputRate},
                        {1e9, &normal, 0.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hz);
    ASSERT_EQ(qraSetFrequency(h, c.hz), qraNoError);
    double scale = 0;
    // Read after the retune, so that the expected level uses the scale in force at this frequency.
    ASSERT_EQ(qraGetIQScale(h, &scale), qraNoError);
    unit->ClearCaptured();
    std::vector<float> dc = Dc(20000, 0.8f);
    ASSERT_EQ(qraOutputWaveform(h, dc.data(), 20000), qraNoError);
    const std::vector<CapturedSample> s = unit->Samples();
    const int ratio = c.plan->ResampleRatio();
    ASSERT_EQ(s.size(), size_t{20000} * ratio);
    // Skips the output of the first 2000 input samples, where the filter is still settling. The
    // window ends at 2000 × ratio + 10000, which stays inside the 20000 × ratio samples for any
    // ratio from 1 up.
    const size_t first = 2000 * static_cast<size_t>(ratio), n = 10000;
    EXPECT_NEAR(ComponentAt(s, first, n, c.cycles), 0.8 * scale * 32768.0, 0.02 * 0.8 * scale * 32768.0);
  }
  EXPECT_FALSE(unit->StreamError());
}

TEST_F(SettingsTest, RetunesWaitingBeyondTheLimitAreRefusedUntilTheUnitTakesThem) {
  auto unit = Plug(Model::QRA50, kSerial50);
  const int h = Open(kSerial50);
  unit->HoldOutput();
  // Declared after the unit, so it is destroyed first and lets the output go even when a failed
  // ASSERT leaves the test early.
  struct Reopen {
    SimulatedGenerator& unit;
    ~Reopen() { unit.ReleaseOutput(); }
  } reopen{*unit};
  int accepted = 0;
  int status = qraNoError;
  // The bound ends the loop if no retune is refused; the status is then still qraNoError and the
  // check below fails.
  while (accepted < 2000) {
    status = qraSetFrequency(h, accepted % 2 == 0 ? 1.1e9 : 1.2e9);
    if (status != qraNoError) break;
    ++accepted;
  }
  EXPECT_EQ(status, qraInvalidOperationErr);
  EXPECT_GE(accepted, 512) << "512 retunes may wait";
  unit->ReleaseOutput();
  // The wait comes after the release, since the held unit takes nothing. Once it returns, the
  // queue has room and the next retune is accepted.
  ASSERT_EQ(qraFlushAndWait(h), qraNoError);
  EXPECT_EQ(qraSetFrequency(h, 1.3e9), qraNoError);
  // A refused retune is not a transport failure, so the USB status stays good.
  EXPECT_EQ(qraGetUSBStatus(h), qraNoError);
}

// A unit whose transport has failed takes no setting: once a transfer has
// failed, every setter says so rather than report a setting it never sent.
TEST_F(SettingsTest, SettersReportTheFailedTransportFromThenOn) {
  auto unit = Plug(Model::QRA50, kSerial50);
  const int h = Open(kSerial50);
  sim::usb::Bus::Unplug(*unit);
  float celsius = 0.0f;
  // This read is the transfer that meets the unplugged unit. It comes first because the setters
  // below are expected to report a failure that has already happened.
  ASSERT_EQ(qraReadTemperature(h, &celsius), qraUSBTransferErr);
  EXPECT_EQ(qraSetFrequency(h, 1.5e9), qraUSBTransferErr);
  EXPECT_EQ(qraSetFrequency(h, 1.0), qraUSBTransferErr);  // clamped, still not sent
  EXPECT_EQ(qraSetLevel(h, -20.0), qraUSBTransferErr);
  EXPECT_EQ(qraSetAtten(h, 10), qraUSBTransferErr);
  EXPECT_EQ(qraSetSampleRate(h, 2e6), qraUSBTransferErr);
  EXPECT_EQ(qraSetIQOffset(h, 10, 10), qraUSBTransferErr);
}

TEST_F(SettingsTest, TimebaseOffsetIsClampedInPpmAndInDacCodes) {
  auto unit = Plug(Model::QRA50, kSerial50, false);
  // Log entry 42654, 12000 counts a ppm: +2 ppm would need code 66654.
  unit->ProgramFlash(512, PlantedImage(Model::QRA50, 20260101).DacCountsPerPpm(12000).Bytes());
  // Opened after the flash is programmed, so the handle works from the planted 12000 counts a ppm.
  const int h = Open(kSerial50);
  struct Case {
    double ppm;
    QraStatus status;
    double stored;
    uint32_t code;
  };
  // Each code counts from the log entry, not from the case before: 42654 + 0.25 × 12000 = 45654,
  // even right after -3 ppm. That one is first limited to -2 ppm, giving 42654 - 24000 = 18654. At
  // +2 ppm just the code is capped, so the stored ppm stays 2.0.
  const Case cases[] = {{1.0, qraNoError, 1.0, 54654},
                        {2.0, qraSettingAdjusted, 2.0, 65535},
                        {-3.0, qraSettingAdjusted, -2.0, 18654},
                        {0.25, qraNoError, 0.25, 45654}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ppm);
    unit->ClearCaptured();
    EXPECT_EQ(qraSetTimebaseOffset(h, c.ppm), c.status);
    double ppm = 0;
    EXPECT_EQ(qraGetTimebaseOffset(h, &ppm), qraNoError);
    EXPECT_EQ(ppm, c.stored);
    const std::vector<uint32_t> words = unit->Commands();
    // The shift binds tighter than the OR, so the code lands in bits 8 to 23: 54654 is 0xD57E and
    // the word is 0x18D57E2D.
    EXPECT_NE(std::find(words.begin(), words.end(), 0x1800002Du | c.code << 8), words.end());
    uint16_t dac = 0;
    EXPECT_EQ(qraCalGetDAC(h, &dac), qraNoError);
    EXPECT_EQ(dac, c.code);
  }
  // NaN is refused as a parameter instead of being clamped like the out-of-range values above.
  EXPECT_EQ(qraSetTimebaseOffset(h, std::numeric_limits<double>::quiet_NaN()), qraInvalidParameterErr);
}

TEST_F(SettingsTest, PresetResetsAndReleasesTheUnitAndRecalKeepsTheSettings) {
  auto unit = Plug(Model::QRA50, kSerial50);
  int h = Open(kSerial50);
  ASSERT_EQ(qraSetFrequency(h, 2.4e9), qraNoError);
  ASSERT_EQ(qraSetLevel(h, -20.0), qraNoError);
  ASSERT_EQ(qraSetSampleRate(h, 1e6), qraNoError);
  unit->SetTemperature(45.0f);
  // Emptied just before the recalibration, so any command found afterwards was sent by it.
  unit->ClearCaptured();
  EXPECT_EQ(qraRecal(h), qraNoError);
  float celsius = 0;
  EXPECT_EQ(qraReadTemperature(h, &celsius), qraNoError);
  EXPECT_EQ(celsius, 45.0f);
  double hz = 0, dBm = 0, rate = 0;
  EXPECT_EQ(qraGetFrequency(h, &hz), qraNoError);
  EXPECT_EQ(qraGetLevel(h, &dBm), qraNoError);
  EXPECT_EQ(qraGetSampleRate(h, &rate), qraNoError);
  EXPECT_EQ(hz, 2.4e9);
  EXPECT_EQ(dBm, -20.0);
  EXPECT_EQ(rate, 1e6);
  EXPECT_FALSE(unit->Commands().empty()) << "the settings were sent again";

  EXPECT_EQ(qraPreset(h), qraNoError);
  EXPECT_EQ(unit->Resets(), 1);
  EXPECT_EQ(qraGetFrequency(h, &hz), qraInvalidDeviceErr) << "the handle is released";
  int serials[8];
  // On the way in this is the room in the array, on the way out the number of units listed.
  int count = 8;
  ASSERT_EQ(qraGetDeviceList(serials, &count), qraNoError);
  EXPECT_EQ(count, 1) << "and the unit with it";
  h = Open(kSerial50);
  EXPECT_GE(h, 0);
}

TEST_F(SettingsTest, ImpairmentsMultiplyThenAddCyclicallyUntilCleared) {
  auto unit = Plug(Model::QRA50, kSerial50);
  const int h = Open(kSerial50);
  ASSERT_EQ(qraSetLevel(h, -5.0), qraNoError);
  const float alternate[] = {1.0f, 0.0f, -1.0f, 0.0f};
  const float shift[] = {0.0f, 0.25f};
  EXPECT_EQ(qraSetImpairMul(h, alternate, 0), qraInvalidParameterErr);
  EXPECT_EQ(qraSetImpairAdd(h, nullptr, 1), qraNullPtrErr);
  ASSERT_EQ(qraSetImpairMul(h, alternate, 2), qraNoError);
  ASSERT_EQ(qraSetImpairAdd(h, shift, 1), qraNoError);
  double scale = 0;
  ASSERT_EQ(qraGetIQScale(h, &scale), qraNoError);

  std::vector<float> dc = Dc(20000, 0.8f);
  ASSERT_EQ(qraOutputWaveform(h, dc.data(), 20000), qraNoError);
  std::vector<CapturedSample> s = unit->Samples();
  const double level = 0.8 * scale * 32768.0;
  // The sign is compared between neighbours, so the check does not depend on which factor the
  // first sample met. Q stays at 0.25 × 32768 = 8192 without alternating or being scaled by the
  // level, which shows that the addition follows the multiplication.
  for (size_t k = 2000; k < 12000; ++k) {
    ASSERT_NEAR(std::abs(s[k].i), level, 0.01 * level) << k;
    ASSERT_NEAR(s[k].i, -s[k + 1].i, 0.02 * level) << "the sign alternates, " << k;
    ASSERT_NEAR(s[k].q, 0.25 * 32768.0, 2.0) << k;
  }

  ASSERT_EQ(qraClearImpair(h), qraNoError);
  // Drops the impaired samples, so that index 2000 below counts from the start of the second
  // output.
  unit->ClearCaptured();
  ASSERT_EQ(qraOutputWaveform(h, dc.data(), 20000), qraNoError);
  s = unit->Samples();
  for (size_t k = 2000; k < 12000; ++k) {
    ASSERT_NEAR(s[k].i, level, 0.01 * level) << k;
    ASSERT_NEAR(s[k].q, 0.0, 2.0) << k;
  }
}

}  // namespace
}  // namespace qra_test
