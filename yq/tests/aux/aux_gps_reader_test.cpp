// The GPS reader fed with aux blocks: the NMEA examples, validity and its
// loss, the receiver text handed to callers, and the time base of the block
// times.

#include "yq/core/aux/aux_gps_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "yq/core/model/sampling.h"
#include "yq/tests/aux/aux_block_fixture.h"
#include "instrument/base/system_time.h"
#include "instrument/tests/support/scoped_fake_clock.h"

namespace yq_test {
namespace {

const std::string kRmc = "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n";
const std::string kGga = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n";
// The second after 2094-03-23 12:35:19 UTC: two-digit years count from 2000.
constexpr int64_t kFixSeconds = 3920186120;
constexpr double kLatitude = 48.0 + 7.038 / 60.0;
constexpr double kLongitude = 11.0 + 31.0 / 60.0;
constexpr uint64_t kTicksPerSecond = 122880000;

class GpsReaderTest : public ::testing::Test {
 protected:
  // A block of PPS edge `edge` (tick count edge x 1 s, sequence edge mod 4)
  // whose ring holds `text`, formed `afterTicks` after the edge.
  void Edge(int edge, const std::string& text, uint64_t afterTicks = 0) {
    block.Nmea(text, static_cast<uint32_t>(edge * 37 % 512));
    block.fields.ppsTicks = static_cast<uint64_t>(edge) * kTicksPerSecond;
    block.fields.ppsSequence = static_cast<uint32_t>(edge % 4);
    At(block.fields.ppsTicks + afterTicks);
  }
  // A block at `ticks` with the PPS state as it stands.
  void At(uint64_t ticks) {
    block.fields.tickCounter = ticks;
    block.fields.blockTicks = ticks;
    reader.Update(block.Data());
  }

  yq::GPSInfo Info() {
    yq::GPSInfo info;
    reader.Query(nullptr, &info, nullptr, nullptr);
    return info;
  }

  instrument_test::ScopedFakeClock clock_;
  yq::AuxGPSReader reader;
  AuxBlockFixture block;
};

TEST_F(GpsReaderTest, RmcAndGgaOfTheExampleSentences) {
  Edge(1, kRmc + kGga);
  ASSERT_TRUE(reader.IsGPSDataValid());
  const yq::GPSInfo info = Info();
  EXPECT_EQ(info.timestamp, kFixSeconds);
  EXPECT_NEAR(info.latitude, kLatitude, 1e-12);
  EXPECT_NEAR(info.longitude, kLongitude, 1e-12);
  EXPECT_DOUBLE_EQ(info.altitude, 545.4);
  EXPECT_EQ(info.flags, 0u);
}

TEST_F(GpsReaderTest, NmeaExamples) {
  struct Case {
    const char* name;
    std::string text;
    bool valid;
    int64_t timestamp;
    double latitude, longitude, altitude;
  };
  const Case cases[] = {
      {"the last second of 2023 names 2024-01-01 00:00:00 at its PPS edge",
       "$GPRMC,235959,A,4807.038,N,01131.000,E,0,0,311223,,*00\r\n", true, 1704067200, kLatitude, kLongitude, 0.0},
      {"south and west are negative", "$GNRMC,000000,A,4807.038,S,01131.000,W,0,0,010124,,*00\r\n", true,
       1704067201, -48.1173, -kLongitude, 0.0},
      {"status V: not valid, report zeroed", "$GPRMC,123519,V,4807.038,N,01131.000,E,0,0,230394,,*00\r\n" + kGga,
       false, 0, 0.0, 0.0, 545.4},
      {"no line end: the RMC sentence is not there", "$GPRMC,123519,A,4807.038,N,01131.000,E,0,0,230394", false, 0,
       0.0, 0.0, 0.0},
      {"GGA with too few fields: altitude 0", kRmc + "$GPGGA,123519,4807.038,N\r\n", true, kFixSeconds, kLatitude,
       kLongitude, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    yq::AuxGPSReader fresh;
    block.Nmea(c.text);
    block.fields.ppsSequence = 1;
    fresh.Update(block.Data());
    yq::GPSInfo info;
    fresh.Query(nullptr, &info, nullptr, nullptr);
    EXPECT_EQ(fresh.IsGPSDataValid(), c.valid);
    EXPECT_EQ(info.timestamp, c.timestamp);
    EXPECT_NEAR(info.latitude, c.latitude, 1e-4);
    EXPECT_NEAR(info.longitude, c.longitude, 1e-9);
    EXPECT_DOUBLE_EQ(info.altitude, c.altitude);
  }
}

TEST_F(GpsReaderTest, TextOfEachEdgeIsHandedOutOnceAsAnUpdate) {
  YqBool updated = yqFalse;
  std::vector<char> text(1000, 'x');
  int length = static_cast<int>(text.size());

  Edge(1, kRmc);
  reader.Query(&updated, nullptr, text.data(), &length);
  EXPECT_EQ(updated, yqTrue);
  EXPECT_EQ(std::string(text.data()), kRmc);
  // The ring holds whole words: the text ends in up to three zero bytes.
  EXPECT_EQ(length, static_cast<int>((kRmc.size() + 3) / 4 * 4) + 1);

  At(kTicksPerSecond + 1000);  // same edge
  length = 10;
  reader.Query(&updated, nullptr, text.data(), &length);
  EXPECT_EQ(updated, yqFalse);
  EXPECT_EQ(std::string(text.data()), kRmc.substr(0, 9)) << "cut to the room, terminated";
  EXPECT_EQ(length, 10);

  // Equal read and write indices: an edge with an empty ring still counts.
  block.fields.ringReadIndex = block.fields.ringWriteIndex = 100;
  block.fields.ppsTicks = 2 * kTicksPerSecond;
  block.fields.ppsSequence = 2;
  At(2 * kTicksPerSecond);
  length = static_cast<int>(text.size());
  reader.Query(&updated, nullptr, text.data(), &length);
  EXPECT_EQ(updated, yqTrue);
  EXPECT_EQ(length, 1);
  EXPECT_TRUE(reader.IsGPSDataValid()) << "no RMC sentence leaves the fix as it was";
}

TEST_F(GpsReaderTest, RingTextWrapsAroundItsEnd) {
  block.Nmea(kRmc, 500);  // 18 words from word 500 on: 12 before the end, 6 after
  block.fields.ppsSequence = 1;
  reader.Update(block.Data());
  EXPECT_TRUE(reader.IsGPSDataValid());
  EXPECT_EQ(Info().timestamp, kFixSeconds);
}

TEST_F(GpsReaderTest, ValidityEndsAfterAboutThreeSecondsWithoutAnEdge) {
  Edge(1, kRmc);
  At(kTicksPerSecond + yq::AuxGPSReader::kPpsTimeoutTicks - 1);
  EXPECT_TRUE(reader.IsGPSDataValid());
  At(kTicksPerSecond + yq::AuxGPSReader::kPpsTimeoutTicks);
  EXPECT_FALSE(reader.IsGPSDataValid());
  EXPECT_EQ(Info().timestamp, 0) << "the report is zeroed";

  std::vector<char> text(4096);
  int length = static_cast<int>(text.size());
  reader.Query(nullptr, nullptr, text.data(), &length);
  EXPECT_EQ(length, yq::aux::kNmeaRingBytes + 1) << "the whole ring is kept for the caller to look at";
}

TEST_F(GpsReaderTest, BlockTimesFollowThePpsEdgeWhileValid) {
  // Decimation 1: 1950 ticks of pipeline delay.
  Edge(1, kRmc, 10000);
  const int64_t edgeNanos = kFixSeconds * 1000000000;
  EXPECT_EQ(reader.GetLockedIQTime(), edgeNanos + std::llround((10000 + 1950) * yq::kTickNanos));

  // A block whose data precede the edge it reports lies before the edge.
  block.fields.blockTicks = kTicksPerSecond - 5000;
  block.fields.tickCounter = kTicksPerSecond + 20000;
  reader.Update(block.Data());
  EXPECT_EQ(reader.GetLockedIQTime(), edgeNanos + std::llround((-5000 + 1950) * yq::kTickNanos));

  reader.Configure(4);
  At(kTicksPerSecond);
  EXPECT_EQ(reader.GetLockedIQTime(), edgeNanos + std::llround(7880 * yq::kTickNanos));
}

TEST_F(GpsReaderTest, TickCountsAreReadingsOfTheWrappingFiftyTwoBitCounter) {
  Edge(1, kRmc);
  const int64_t edgeNanos = kFixSeconds * 1000000000;
  // Data 1000 ticks before an edge reported just after the counter wrapped.
  block.fields.ppsTicks = 500;
  block.fields.ppsSequence = 2;
  block.fields.blockTicks = (uint64_t{1} << 52) - 500;
  reader.Update(block.Data());
  EXPECT_EQ(reader.GetLockedIQTime(), edgeNanos + std::llround((-1000 + 1950) * yq::kTickNanos));
  // Bits above the counter's are not part of the count.
  block.fields.blockTicks = ~uint64_t{0};
  reader.Update(block.Data());
  EXPECT_EQ(reader.GetLockedIQTime(), edgeNanos + std::llround((-501 + 1950) * yq::kTickNanos));
}

TEST_F(GpsReaderTest, WithoutGpsTheHostClockAnchorsTheTimes) {
  const auto hostNanos = static_cast<int64_t>(instrument::GetEpochNanos());
  At(5000000);
  EXPECT_EQ(reader.GetLockedIQTime(), hostNanos);
  instrument::AdvanceFakeClockForTesting(60000);  // the host clock moves on; the unit's ticks rule
  At(5000000 + kTicksPerSecond);
  EXPECT_EQ(reader.GetLockedIQTime(), hostNanos + 1000000000);
  At(4000000);
  EXPECT_EQ(reader.GetLockedIQTime(), hostNanos + std::llround(-1000000 * yq::kTickNanos));

  // Once GPS is lost, the times run on from the last GPS time.
  Edge(1, kRmc);
  const int64_t gpsNanos = reader.GetLockedIQTime();
  Edge(2, "$GPRMC,123520,V,,,,,,,230394,,*00\r\n");
  EXPECT_FALSE(reader.IsGPSDataValid());
  EXPECT_EQ(reader.GetLockedIQTime(), gpsNanos + 1000000000);
}

TEST_F(GpsReaderTest, DisciplinedNeedsValidData) {
  block.fields.statusWord = yq::aux::kDisciplined;
  At(1000);
  EXPECT_FALSE(reader.IsGPSDataValidAndDisciplined());
  Edge(1, kRmc);
  EXPECT_TRUE(reader.IsGPSDataValidAndDisciplined());
  block.fields.statusWord = 0;
  At(kTicksPerSecond + 10);
  EXPECT_FALSE(reader.IsGPSDataValidAndDisciplined());
  EXPECT_TRUE(reader.IsGPSDataValid());

  block.fields.magic = yq::aux::kMagic ^ 1u;
  block.fields.ppsSequence = 3;
  block.Nmea("$GPRMC,123519,V,,,,,,,230394,,*00\r\n");
  reader.Update(block.Data());
  EXPECT_TRUE(reader.IsGPSDataValid()) << "a block out of step changes nothing";
}

}  // namespace
}  // namespace yq_test
