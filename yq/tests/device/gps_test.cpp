// GPS on an open unit with the simulated receiver: state and fix, the
// timebase value that GPS discipline chose and its record file, and setting
// the receiver's platform model over UBX.

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "sim/yq/cal_image_builder.h"
#include "sim/yq/gps_receiver.h"
#include "yq/core/aux/gps_record_file.h"
#include "yq/tests/device/device_fixture.h"
#include "instrument/base/clock_test_hooks.h"
#include "instrument/base/system_time.h"

namespace yq_test {
namespace {

// A calibration whose newest tuning value is 0x7000, from 2020, with a tuning
// offset of 12 counts at every temperature: the unit opens with the timebase
// DAC at 0x700C.
constexpr uint16_t kTuningValue = 0x7000;
constexpr uint64_t kTuningDate = 1600000000;
constexpr int16_t kTuneOffset = 12;
constexpr uint16_t kAppliedDac = kTuningValue + kTuneOffset;

Image TunedImage() {
  sim::yq::CalImageBuilder builder;
  builder.Flat().Date(kCalDate).TuningValue(0, kTuningValue, kTuningDate);
  for (int slot = 0; slot < sim::yq::CalImageBuilder::kSlots; ++slot) builder.FreqTuneOffset(slot, kTuneOffset);
  return builder.Sign().Bytes();
}

sim::yq::GpsScene Receiver(bool fix = true, uint32_t disciplinedDac = kAppliedDac) {
  sim::yq::GpsScene scene;
  scene.present = true;
  scene.fix = fix;
  scene.disciplined = true;
  scene.disciplinedDac = disciplinedDac;
  return scene;
}

class GpsTest : public DeviceTest {
 protected:
  // The unit's clock passes a PPS edge, and the unit's state is read.
  void NextSecond(int handle) {
    Analyzer().AdvanceClock(sim::yq::kTicksPerSecond);
    ASSERT_EQ(yqGetGPSInfo(handle, yqTrue, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), yqNoError);
  }
  std::filesystem::path RecordPath() const { return dataFolder_.Path() / "yq27182818gps.bin"; }
};

TEST_F(GpsTest, StateAndFixFollowTheReceiver) {
  const int h = OpenUnit();
  ASSERT_GE(h, 0);
  YqGPSState state = yqGPSStateDisciplined;
  ASSERT_EQ(yqGetGPSState(h, &state), yqNoError);
  EXPECT_EQ(state, yqGPSStateNotPresent);

  sim::yq::GpsScene scene = Receiver();
  scene.disciplined = false;
  Analyzer().SetGps(scene);
  NextSecond(h);
  ASSERT_EQ(yqGetGPSState(h, &state), yqNoError);
  EXPECT_EQ(state, yqGPSStateLocked);
  sim::yq::GpsScene southWest = Receiver();
  southWest.latitudeDeg = -33.8688;
  southWest.longitudeDeg = -70.6693;
  Analyzer().SetGps(southWest);
  Analyzer().AdvanceClock(sim::yq::kTicksPerSecond);
  YqBool updated = yqFalse;
  int64_t timestamp = 0;
  double latitude = 0, longitude = 0, altitude = 0;
  std::vector<char> nmea(300);
  int nmeaLen = static_cast<int>(nmea.size());
  ASSERT_EQ(yqGetGPSInfo(h, yqTrue, &updated, &timestamp, &latitude, &longitude, &altitude, nmea.data(), &nmeaLen),
            yqNoError);
  EXPECT_EQ(updated, yqTrue);
  // The unit's clock is past edge 2; the receiver's sentences name the second
  // before an edge, and the edge is the second after them.
  EXPECT_EQ(timestamp, scene.utcAtTickZero + 2);
  EXPECT_NEAR(latitude, southWest.latitudeDeg, 1e-6) << "south is negative";
  EXPECT_NEAR(longitude, southWest.longitudeDeg, 1e-6) << "west is negative";
  EXPECT_NEAR(altitude, southWest.altitudeM, 1e-6);
  EXPECT_NE(std::string(nmea.data()).find("RMC,"), std::string::npos);
  ASSERT_EQ(yqGetGPSState(h, &state), yqNoError);
  EXPECT_EQ(state, yqGPSStateDisciplined);

  Analyzer().SetGps(Receiver(false));
  NextSecond(h);
  ASSERT_EQ(yqGetGPSState(h, &state), yqNoError);
  EXPECT_EQ(state, yqGPSStateNotPresent) << "status V ends the fix";
}

TEST_F(GpsTest, DisciplinedDacIsRecordedOnlyWhenItMovesByEight) {
  const int h = OpenUnit(TunedImage());
  ASSERT_GE(h, 0);
  ASSERT_EQ(Analyzer().Commands().timebaseDac, kAppliedDac);

  Analyzer().SetGps(Receiver(true, kAppliedDac + 7));
  NextSecond(h);
  EXPECT_FALSE(std::filesystem::exists(RecordPath())) << "7 counts are the discipline's own wandering";

  Analyzer().SetGps(Receiver(true, kAppliedDac + 8));
  NextSecond(h);
  yq::GPSCal record;
  ASSERT_TRUE(yq::ReadGPSCorrection(kSerial, record));
  EXPECT_EQ(record.dac, kTuningValue + 8) << "recorded without the temperature offset";
  EXPECT_EQ(record.time, static_cast<int64_t>(instrument::GetEpochSeconds()));

  YqBool holdover = yqFalse;
  uint32_t lastUpdate = 0;
  ASSERT_EQ(yqGetGPSHoldoverInfo(h, &holdover, &lastUpdate), yqNoError);
  EXPECT_EQ(holdover, yqTrue) << "the record is newer than the calibration's tuning value";
  EXPECT_EQ(lastUpdate, static_cast<uint32_t>(record.time));
  EXPECT_EQ(yqGetGPSHoldoverInfo(h, nullptr, nullptr), yqNoError);

  // Opened again without GPS, the unit starts from the recorded value.
  ASSERT_EQ(yqCloseDevice(h), yqNoError);
  Analyzer().SetGps({});
  int again = -1;
  ASSERT_EQ(yqOpenDeviceBySerial(&again, kSerial), yqNoError);
  EXPECT_EQ(Analyzer().Commands().timebaseDac, kAppliedDac + 8);
}

TEST_F(GpsTest, HoldoverIsOffWithoutARecord) {
  const int h = OpenUnit(TunedImage());
  ASSERT_GE(h, 0);
  YqBool holdover = yqTrue;
  uint32_t lastUpdate = 5;
  ASSERT_EQ(yqGetGPSHoldoverInfo(h, &holdover, &lastUpdate), yqNoError);
  EXPECT_EQ(holdover, yqFalse);
  EXPECT_EQ(lastUpdate, 0u);
}

TEST_F(GpsTest, PlatformModelRoundTripWithTheReceiver) {
  const int h = OpenUnit();
  ASSERT_GE(h, 0);
  Analyzer().SetGps(Receiver());
  NextSecond(h);
  // The unit's clock runs with the host's pauses, so the receiver's reply
  // arrives with a PPS edge while the library waits for it.
  const std::shared_ptr<sim::yq::UsbUnit> unit = unit_;
  instrument::SetFakeSleepHookForTesting([unit](uint64_t ms) { unit->Analyzer().AdvanceClock(ms * sim::yq::kTicksPerSecond / 1000); });

  const std::array<uint8_t, sim::yq::kNav5PayloadBytes> before = Analyzer().GpsNav5Settings();
  ASSERT_NE(before[2], yqGPSPlatformAirborne2g);
  ASSERT_EQ(yqSetGPSPlatformModel(h, yqGPSPlatformAirborne2g), yqNoError);
  std::array<uint8_t, sim::yq::kNav5PayloadBytes> expected = before;
  expected[2] = yqGPSPlatformAirborne2g;
  EXPECT_EQ(Analyzer().GpsNav5Settings(), expected) << "the receiver's other settings go back unchanged";
  EXPECT_EQ(Analyzer().UnhandledWords(), 0u);
}

TEST_F(GpsTest, PlatformModelNeedsValidGpsData) {
  const int h = OpenUnit();
  ASSERT_GE(h, 0);
  EXPECT_EQ(yqSetGPSPlatformModel(h, yqGPSPlatformStationary), yqGPSErr) << "no receiver";
  Analyzer().SetGps(Receiver(false));
  NextSecond(h);
  EXPECT_EQ(yqSetGPSPlatformModel(h, yqGPSPlatformStationary), yqGPSErr) << "no fix";
  EXPECT_STREQ(yqGetErrorString(yqGPSErr), "Unknown error");
}

TEST_F(GpsTest, WritesOfUpToOnePacketReachTheReceiver) {
  const int h = OpenUnit();
  ASSERT_GE(h, 0);
  std::vector<uint8_t> bytes(1024, 0x20);
  EXPECT_EQ(yqWriteToGPS(h, bytes.data(), 1024), yqNoError);
  EXPECT_EQ(yqWriteToGPS(h, bytes.data(), 3), yqNoError);
  EXPECT_EQ(Analyzer().UnhandledWords(), 0u);
}

}  // namespace
}  // namespace yq_test
