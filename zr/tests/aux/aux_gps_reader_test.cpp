/*
 * Feeds hand-built aux blocks to an AuxGPSReader under a fake clock and checks the fix, the NMEA
 * text and the timestamps it derives. A block carries three counters (aux, PPS and sample), status
 * flags and text in one of two halves. A changed PPS count is an edge, at which the text is parsed
 * and the PPS time set; without a valid fix, times are anchored on the host clock instead. The
 * reader compares each block with what it kept from earlier ones, so a test must feed a first
 * block before it can produce an edge, and the order of feeds and queries matters.
 */
#include "zr/core/aux/aux_gps_reader.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "instrument/base/clock_test_hooks.h"
#include "instrument/base/system_time.h"
#include "zr/core/model/sampling.h"
#include "zr/tests/aux/scripted_aux_block.h"

namespace zr_test {

using namespace zr;

namespace {

using namespace std::string_literals;

// One tick lasts 4 ns, as the counters run at 250 MHz, so 2^32 ticks make 2^34 ns, about 17.18 s.
constexpr int64_t kPeriod = int64_t{1} << 34;  // ns of one 2^32-tick counter period
// Locked I/Q times lie this much later than the sample counter alone would give, so the
// expectations below add it.
constexpr int64_t kLead = 20480;  // 1024 samples of the default 20 ns

// Cases below alter fields of this sentence and keep its *6A, and some sentences that count have
// no checksum at all, so a new case needs no recomputed one.
const std::string kRmc = "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n";
const std::string kGga = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n";
// The second after 2094-03-23 12:35:19 UTC: the two-digit year counts from 2000.
constexpr int64_t kFixSeconds = 3920186120;
constexpr double kLatitude = 48.0 + 7.038 / 60.0;
constexpr double kLongitude = 11.0 + 31.0 / 60.0;

class AuxGPSReaderTest : public testing::Test {
 protected:
  static constexpr uint64_t kStartNanos = 1700000000000000000;
  static constexpr uint32_t kFirstPps = 0x1000;

  // The clock is replaced for the whole process, so TearDown must put the real one back for the
  // tests that follow.
  void SetUp() override { instrument::UseFakeClockForTesting(kStartNanos, 1000000); }
  void TearDown() override { instrument::UseRealClockForTesting(); }

  static int64_t Now() { return static_cast<int64_t>(instrument::GetEpochNanos()); }

  // The flag says whether the block came with I/Q data; the unlocked I/Q time follows the sample
  // counter of such blocks only.
  void Feed(bool iqBlock = false) { reader.Update(block.Data(), iqBlock); }

  // A first block to place the reader, then a PPS edge that brings nmea.
  void Edge(std::string_view nmea, uint32_t flags = 0) {
    // The first block has the PPS count from which the next one must differ; without it the second
    // block would be the first seen and no edge.
    reader.Update(block.Counters(kFirstPps, kFirstPps, kFirstPps).Data(), false);
    NextEdge(nmea, kFirstPps + kTicksPerSecond, flags);
  }

  void NextEdge(std::string_view nmea, uint32_t pps, uint32_t flags = 0) {
    // All three counters get the same value, so the aux and sample counters stand exactly at the
    // edge and add no offset to the times. The count must differ from the previous block's, or the
    // text is not parsed.
    block.Counters(pps, pps, pps).CompleteNmea(nmea).Put32(ScriptedAuxBlock::kStatusFlags, flags);
    Feed();
  }

  std::string QueryText() {
    std::vector<char> text(2048);
    int length = static_cast<int>(text.size());
    // A query also takes the news of fresh text, even with a null updated pointer, so a test that
    // checks the updated flag must do so before calling this.
    reader.Query(nullptr, nullptr, text.data(), &length);
    return text.data();
  }

  AuxGPSReader reader;
  // Fields keep their values between feeds: a test that sets new counters alone sends the earlier
  // text again.
  ScriptedAuxBlock block;
};

TEST_F(AuxGPSReaderTest, FixFromTheRmcAndGgaExamples) {
  // The GSV sentence in front adds nothing to the fix but must still appear in the text returned
  // by the query.
  const std::string nmea = "$GPGSV,3,1,11,03,03,111,00*74\r\n" + kRmc + kGga;
  Edge(nmea);

  ZrBool updated = zrFalse;
  GpsInfo info;
  EXPECT_EQ(reader.Query(&updated, &info, nullptr, nullptr), zrNoError);
  EXPECT_TRUE(reader.IsGPSDataValid());
  EXPECT_EQ(updated, zrTrue);
  EXPECT_EQ(info.secSinceEpoch, kFixSeconds);
  EXPECT_NEAR(info.latitude, kLatitude, 1e-9);
  EXPECT_NEAR(info.longitude, kLongitude, 1e-9);
  EXPECT_DOUBLE_EQ(info.altitude, 545.4);
  EXPECT_EQ(reader.GetLastPPSTime(), kFixSeconds * 1000000000);
  EXPECT_EQ(QueryText(), nmea);
}

// The valid flag and info are the state expected after the second edge, not the contents of the
// sentence.
struct SentenceCase {
  const char* name;
  std::string nmea;
  bool valid;
  GpsInfo info;
};
// Lets a failing test print the case's name instead of the raw bytes of the struct.
void PrintTo(const SentenceCase& c, std::ostream* os) { *os << c.name; }

class AuxGPSSentenceTest : public AuxGPSReaderTest, public testing::WithParamInterface<SentenceCase> {};

// Each case follows the fix of the example.
TEST_P(AuxGPSSentenceTest, ChangesTheFixAsTheSentenceSays) {
  Edge(kRmc + kGga);
  // The fake clock stands still between the two edges, so a sentence that is ignored leaves the
  // earlier fix in force and cannot let it expire.
  NextEdge(GetParam().nmea, kFirstPps + 2 * kTicksPerSecond);

  GpsInfo info;
  EXPECT_EQ(reader.Query(nullptr, &info, nullptr, nullptr), GetParam().valid ? zrNoError : zrGPSNotLockedErr);
  EXPECT_EQ(reader.IsGPSDataValid(), GetParam().valid);
  EXPECT_EQ(info.secSinceEpoch, GetParam().info.secSinceEpoch);
  EXPECT_NEAR(info.latitude, GetParam().info.latitude, 1e-9);
  EXPECT_NEAR(info.longitude, GetParam().info.longitude, 1e-9);
  EXPECT_DOUBLE_EQ(info.altitude, GetParam().info.altitude);
}

const GpsInfo kExampleFix{kFixSeconds, kLatitude, kLongitude, 545.4};

// Sentences stamped 123520 show by the seconds whether they counted: kFixSeconds + 1 if taken,
// kFixSeconds if ignored. Most of them are followed by kGga because text without a usable GGA sets
// the altitude back to 0, which would hide that the rest of the fix was kept. Several ignored
// sentences have status V, which would clear the fix if they were read.
INSTANTIATE_TEST_SUITE_P(
    Sentences, AuxGPSSentenceTest,
    testing::Values(
        SentenceCase{"StatusVClearsValidityAndPosition", "$GPRMC,123520,V,,,,,,,230394,,,N*53\r\n", false, {}},
        SentenceCase{"SouthAndEmptyHemisphereAreNegative",
                     "$GPRMC,123520,A,4807.038,S,01131.000,,022.4,084.4,230394,003.1,W*6A\r\n" + kGga, true,
                     {kFixSeconds + 1, -kLatitude, -kLongitude, 545.4}},
        // A coordinate field that holds no coordinate marks the sentence as
        // damaged: none of it counts, its time neither.
        SentenceCase{"UnreadableLatitudeIgnoresTheSentence",
                     "$GPRMC,123520,A,48x7.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n" + kGga, true,
                     kExampleFix},
        SentenceCase{"DegreesBeyondADoubleIgnoreTheSentence",
                     "$GPRMC,123520,A," + std::string(320, '4') + "07.038,N,01131.000,E,022.4,084.4,230394,,\r\n" +
                         kGga,
                     true, kExampleFix},
        SentenceCase{"LatitudePast90IgnoresTheSentence",
                     "$GPRMC,123520,A,9107.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n" + kGga, true,
                     kExampleFix},
        SentenceCase{"SixtyMinutesIgnoreTheSentence",
                     "$GPRMC,123520,A,4807.038,N,01160.000,E,022.4,084.4,230394,003.1,W*6A\r\n" + kGga, true,
                     kExampleFix},
        SentenceCase{"EmptyCoordinatesKeepTheFixWithoutAPosition",
                     "$GPRMC,123520,A,,,,,022.4,084.4,230394,003.1,W*6A\r\n" + kGga, true,
                     {kFixSeconds + 1, kLatitude, kLongitude, 545.4}},
        SentenceCase{"ImpossibleDateKeepsTheTime",
                     "$GPRMC,123520,A,4807.038,N,01131.000,E,022.4,084.4,300294,003.1,W*6A\r\n" + kGga, true,
                     kExampleFix},
        SentenceCase{"CutShortSentenceIsIgnored", "$GPRMC,123520,V,4807.038,N\r\n" + kGga, true, kExampleFix},
        SentenceCase{"SentenceWithoutLineEndIsIgnored", kGga + "$GPRMC,123520,V,,,,,,,230394,,,N*53", true,
                     kExampleFix},
        SentenceCase{"OverlongSentenceIsIgnored", "$GPRMC,123520,V," + std::string(520, ',') + "\r\n" + kGga,
                     true, kExampleFix},
        SentenceCase{"ControlBytesAreIgnored", "$GPRMC,123520,V,,,,\x01,,,230394,,,N*53\r\n" + kGga, true,
                     kExampleFix},
        SentenceCase{"GgaWithEightFieldsHasNoAltitude",
                     kRmc + "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9\r\n", true,
                     {kFixSeconds, kLatitude, kLongitude, 0.0}},
        SentenceCase{"GgaWithoutAltitudeNumber", kRmc + "$GPGGA,123519,,,,,0,00,,1e3,M,,M,,*66\r\n", true,
                     {kFixSeconds, kLatitude, kLongitude, 0.0}},
        SentenceCase{"GgaBelowSeaLevel", kRmc + "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,-12.5,M,,M,,\r\n",
                     true, {kFixSeconds, kLatitude, kLongitude, -12.5}},
        SentenceCase{"MissingGgaHasNoAltitude", kRmc, true, {kFixSeconds, kLatitude, kLongitude, 0.0}},
        SentenceCase{"OverlongGgaKeepsTheAltitude", kRmc + "$GPGGA," + std::string(600, '9') + "\r\n", true,
                     kExampleFix}),
    [](const testing::TestParamInfo<SentenceCase>& info) { return info.param.name; });

TEST_F(AuxGPSReaderTest, TextIsTakenFromTheCompleteHalf) {
  block.PutText(ScriptedAuxBlock::kNmeaHalf0, "HALF0 IN PROGRESS");
  block.Counters(1, kFirstPps, 1).CompleteNmea("no fix yet\r\n", false);
  Feed();
  // The unit switched halves without a PPS edge: the text is there to query
  // but not parsed.
  block.Counters(2, kFirstPps, 2).CompleteNmea(kRmc, true);
  // Overwrites the half that was complete in the previous block, so reading the wrong one would
  // show up in the query.
  block.PutText(ScriptedAuxBlock::kNmeaHalf1, "HALF1 IN PROGRESS");
  Feed();
  ZrBool updated = zrFalse;
  // The text already holds a valid RMC, yet the status stays unlocked because the PPS count has
  // not moved.
  EXPECT_EQ(reader.Query(&updated, nullptr, nullptr, nullptr), zrGPSNotLockedErr);
  EXPECT_EQ(updated, zrTrue);
  EXPECT_EQ(QueryText(), kRmc);
  // At the next edge it is.
  block.Counters(3, kFirstPps + 1, 3);
  // A change of one tick is enough to make an edge; the reader does not wait for a full second's
  // distance.
  Feed();
  EXPECT_TRUE(reader.IsGPSDataValid());
}

TEST_F(AuxGPSReaderTest, TextLongerThanAHalfIsNotTaken) {
  Edge(kRmc + kGga);
  ZrBool updated = zrFalse;
  // Takes the news of the first text, so that an updated flag seen later can come from the next
  // block only.
  reader.Query(&updated, nullptr, nullptr, nullptr);

  // 300 words would run 176 bytes past the half; the sentence in it is not
  // the unit's.
  block.Counters(1, kFirstPps + 2 * kTicksPerSecond, 1).CompleteNmea("$GPRMC,123520,V,,,,,,,230394,,,N*53\r\n");
  // Must come after CompleteNmea, which would otherwise leave the length that fits the sentence.
  // The PPS count has moved as well, so the length alone keeps this text out; had it been parsed,
  // its status V would have ended the fix.
  block.Put16(ScriptedAuxBlock::kNmeaLength, 300);
  Feed();
  EXPECT_EQ(reader.Query(&updated, nullptr, nullptr, nullptr), zrNoError);
  EXPECT_EQ(updated, zrFalse);
  EXPECT_EQ(QueryText(), kRmc + kGga);

  // A full half of 256 words is.
  const std::string full(1024, 'x');
  block.Counters(2, kFirstPps + 3 * kTicksPerSecond, 2).CompleteNmea(full);
  Feed();
  std::vector<char> text(2000);
  int length = static_cast<int>(text.size());
  reader.Query(&updated, nullptr, text.data(), &length);
  EXPECT_EQ(updated, zrTrue);
  // The reported length counts the terminator: 1024 characters and one zero byte.
  EXPECT_EQ(length, 1025);
  EXPECT_EQ(std::string(text.data()), full);
}

TEST_F(AuxGPSReaderTest, QueryCopiesWhatFitsAndReportsNewText) {
  block.CompleteNmea("ABCDEFGH");
  Feed();
  block.CompleteNmea("ABCDEFGH", true);  // switch halves: the text is taken
  Feed();
  struct Case {
    int capacity;
    const char* text;
    int length;
  };
  // Capacity includes the terminator: 4 leaves room for "ABC", and 1 for an empty string. On
  // return the length is what was written, so a capacity of 100 comes back as 9.
  for (const Case c : {Case{1, "", 1}, {4, "ABC", 4}, {9, "ABCDEFGH", 9}, {100, "ABCDEFGH", 9}}) {
    std::vector<char> text(static_cast<size_t>(c.capacity), '#');
    int length = c.capacity;
    reader.Query(nullptr, nullptr, text.data(), &length);
    EXPECT_STREQ(text.data(), c.text);
    EXPECT_EQ(length, c.length);
  }
  ZrBool updated = zrTrue;
  // With no room at all not even a terminator may be written, which the '#' below proves.
  int zero = 0;
  char untouched = '#';
  EXPECT_EQ(reader.Query(&updated, nullptr, &untouched, &zero), zrGPSNotLockedErr);
  EXPECT_EQ(updated, zrFalse);  // the queries above took the news
  EXPECT_EQ(untouched, '#');
  EXPECT_EQ(zero, 0);
}

TEST_F(AuxGPSReaderTest, FixExpiresFiveSecondsAfterTheLastValidRmc) {
  Edge(kRmc + kGga);
  // Exactly at the timeout the fix still holds; one millisecond more ends it. The block is fed
  // again with an unchanged PPS count, so its RMC is not parsed a second time and cannot renew the
  // fix.
  instrument::AdvanceFakeClockForTesting(AuxGPSReader::kRmcTimeoutMs);
  Feed();
  EXPECT_TRUE(reader.IsGPSDataValid());
  instrument::AdvanceFakeClockForTesting(1);
  Feed();
  GpsInfo info;
  EXPECT_EQ(reader.Query(nullptr, &info, nullptr, nullptr), zrGPSNotLockedErr);
  // An expired fix is cleared as well as marked invalid: the query still fills info, with zeros.
  EXPECT_EQ(info.secSinceEpoch, 0);
  EXPECT_EQ(info.latitude, 0.0);
  EXPECT_EQ(info.altitude, 0.0);
}

TEST_F(AuxGPSReaderTest, LockedTimesCountFromThePpsEdge) {
  struct Case {
    uint32_t edge;
    uint32_t auxCounter;
    uint32_t sampleCounter;
    double sampleTime;
    int64_t auxNanos;  // after the PPS time
    int64_t iqNanos;
  };
  // Each tick after the edge adds 4 ns: 250 ticks give 1000 ns. Differences are taken modulo 2^32
  // and read as signed, so a sample counter 100 ticks before the edge gives -400 ns, and one that
  // runs from 0xFFFFFF00 to 0x100 has advanced 0x200 ticks.
  const Case cases[] = {
      {0x1000, 0x1000 + 250, 0x1000 + 1000, 20.0, 1000, 4000 + kLead},
      {0x1000, 0x1000, 0x1000 - 100, 20.0, 0, -400 + kLead},
      // The sample counter wrapped after the edge.
      {0xFFFFFF00, 0x10, 0x100, 20.0, 4 * 0x110, 4 * 0x200 + kLead},
      // 16.276 ns x 1024 = 16666.6 ns, rounded.
      {0x1000, 0x1000, 0x1000, 16.276, 0, 16667},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.edge << " " << c.sampleCounter);
    // A new reader for each case keeps PPS counts and times of the previous case out of the
    // result.
    AuxGPSReader fresh;
    fresh.SetSampleTime(c.sampleTime);
    ScriptedAuxBlock b;
    // Any count other than the edge's own will do here; it makes the next block an edge.
    fresh.Update(b.Counters(0, c.edge - 1, 0).Data(), false);
    fresh.Update(b.Counters(c.auxCounter, c.edge, c.sampleCounter).CompleteNmea(kRmc).Data(), false);
    ASSERT_TRUE(fresh.IsGPSDataValid());
    EXPECT_EQ(fresh.GetLastAuxTime() - fresh.GetLastPPSTime(), c.auxNanos);
    EXPECT_EQ(fresh.GetSweepTime(), fresh.GetLastAuxTime());
    EXPECT_EQ(fresh.GetLockedIQTime() - fresh.GetLastPPSTime(), c.iqNanos);
    EXPECT_EQ(fresh.GetLastPPSTrigger(), c.edge);
  }
}

struct SmoothingCase {
  const char* name;
  bool hasPLL;
  bool disciplined;
  std::vector<int64_t> deviations;  // ticks of each second from 250e6
  std::vector<int64_t> offsets;     // PPS count less the smoothed reference, after each
};
void PrintTo(const SmoothingCase& c, std::ostream* os) { *os << c.name; }

class PpsSmoothingTest : public AuxGPSReaderTest, public testing::WithParamInterface<SmoothingCase> {};

// With a PLL and a disciplined unit, the I/Q time is measured from a smoothed PPS reference.
// Deviations of 600, 0 and -300 accumulate to 600, 600 and 300; their running sum over 30 gives
// means of 20, 40 and 50, hence offsets of 580, 560 and 250. Once the accumulated deviation passes
// 1000 ticks either way, as 600 + 401 does, smoothing is dropped and the next edge starts it
// afresh, so both show 0.
TEST_P(PpsSmoothingTest, ReferenceFollowsTheMeanOfTheEdges) {
  const SmoothingCase& c = GetParam();
  if (c.hasPLL) reader.SetHasPLLForDiscipline();
  const uint32_t flags = c.disciplined ? 0x10 : 0;
  // The first valid edge starts the smoothing at its own count.
  Edge(kRmc, flags);
  uint32_t pps = kFirstPps + kTicksPerSecond;
  for (size_t i = 0; i < c.deviations.size(); ++i) {
    pps += static_cast<uint32_t>(kTicksPerSecond + c.deviations[i]);
    NextEdge(kRmc, pps, flags);  // the sample counter at the edge itself
    // Takes away the PPS time and the fixed lead, then turns 4 ns steps into ticks. What remains
    // is the distance of the edge from the smoothed reference, because the sample counter stands
    // at the edge.
    const int64_t offset = (reader.GetLockedIQTime() - reader.GetLastPPSTime() - kLead) / 4;
    EXPECT_EQ(offset, c.offsets[i]) << "edge " << i;
  }
  // Being disciplined does not depend on the PLL: the case without one expects true here although
  // nothing is smoothed.
  EXPECT_EQ(reader.IsGPSDataValidAndDisciplined(), c.disciplined);
}

// offset = accumulated deviation - its mean over 30 edges (truncated).
INSTANTIATE_TEST_SUITE_P(
    Pps, PpsSmoothingTest,
    testing::Values(
        SmoothingCase{"MeanOfThirtyEdges", true, true, {600, 0, -300}, {600 - 20, 600 - 40, 300 - 50}},
        SmoothingCase{"StartsOverAboveTheBound", true, true, {600, 401, 5, 7}, {580, 0, 0, 7}},
        SmoothingCase{"StartsOverBelowTheBound", true, true, {-600, -401, 5, 7}, {-580, 0, 0, 7}},
        SmoothingCase{"AtTheBoundStillSmooths", true, true, {1000, -2000}, {1000 - 33, -1000 - 0}},
        SmoothingCase{"NotWithoutPLL", false, true, {600}, {0}},
        SmoothingCase{"NotWhileUndisciplined", true, false, {600}, {0}}),
    [](const testing::TestParamInfo<SmoothingCase>& info) { return info.param.name; });

TEST_F(AuxGPSReaderTest, HostAnchoredAuxTimeCountsMissedCounterPeriods) {
  struct Case {
    uint64_t elapsedMs;
    uint32_t deltaTicks;
    int64_t advance;
  };
  // The host clock tells how many whole periods the counter missed: the elapsed time less the
  // counted ticks, rounded to the nearest period. For 9 s and 10 ticks the gap is over half of
  // 17.18 s, so one period is added; with 0x40000000 ticks (4.29 s) the gap is about 4.7 s and
  // none is.
  const Case cases[] = {
      {1000, 250000000, 1000000000},
      {20000, 10, kPeriod + 40},
      {9000, 10, kPeriod + 40},        // over half a period, the counter barely moved
      {9000, 0x40000000, 0x100000000}, // over half a period, and so did the counter
      {40000, 5, 2 * kPeriod + 20},
      {3000, 0, 0},                    // a standing counter keeps the time
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.elapsedMs);
    AuxGPSReader fresh;
    ScriptedAuxBlock b;
    // The counter starts just below its wrap, so the larger deltas run through zero. The PPS count
    // stays at 7 throughout, which keeps the reader without a fix and on the host clock.
    fresh.Update(b.Counters(0xFFFFFFF0, 7, 0).Data(), false);
    const int64_t start = Now();
    EXPECT_EQ(fresh.GetLastAuxTime(), start);
    instrument::AdvanceFakeClockForTesting(c.elapsedMs);
    fresh.Update(b.Counters(0xFFFFFFF0 + c.deltaTicks, 7, 0).Data(), false);
    EXPECT_EQ(fresh.GetLastAuxTime() - start, c.advance);
  }
}

TEST_F(AuxGPSReaderTest, UnlockedIQTimeAnchorsWhenTheSamplesStart) {
  block.Counters(0, 7, 500);
  Feed(true);
  const int64_t start = Now();
  EXPECT_EQ(reader.GetUnlockedIQTime(), start);

  instrument::AdvanceFakeClockForTesting(3000);
  block.Counters(0, 7, 800);
  Feed(false);  // not an I/Q block: its sample counter is not followed
  EXPECT_EQ(reader.GetUnlockedIQTime(), start);
  block.Counters(0, 7, 1000);
  Feed(true);  // the first I/Q block whose counter moved: anchored on the host clock
  // The counter moved by 500 ticks, just 2000 ns, so the 3 s can only come from the host clock.
  EXPECT_EQ(reader.GetUnlockedIQTime(), start + 3000000000);

  instrument::AdvanceFakeClockForTesting(1000);
  // From the anchor on, ticks are counted: 250 million of them add one second.
  block.Counters(0, 7, 1000 + kTicksPerSecond);
  Feed(true);
  EXPECT_EQ(reader.GetUnlockedIQTime(), start + 4000000000);

  reader.SetUnlockedIQTime(123456789);
  block.Counters(0, 7, 1000 + kTicksPerSecond + 25);
  Feed(true);
  // The 25 ticks add 100 ns to the time just set, while the host clock has not moved; a time set
  // from outside becomes the new base.
  EXPECT_EQ(reader.GetUnlockedIQTime(), 123456789 + 100);
}

TEST_F(AuxGPSReaderTest, AuxTimeCarriesAcrossTimeBaseSwitches) {
  block.Counters(1000, kFirstPps, 0);
  Feed();
  EXPECT_EQ(reader.GetLastAuxTime(), Now());

  // GPS becomes valid: the PPS time base.
  const uint32_t edge = kFirstPps + kTicksPerSecond;
  block.Counters(edge + 500, edge, 0).CompleteNmea(kRmc);
  Feed();
  // The PPS time of the edge plus 500 ticks of 4 ns, far from the host time reported before the
  // fix.
  const int64_t locked = kFixSeconds * 1000000000 + 4 * 500;
  EXPECT_EQ(reader.GetLastAuxTime(), locked);

  // GPS lost: the host-anchored time base goes on from the last locked time.
  instrument::AdvanceFakeClockForTesting(5001);
  // The counter advances by the same 5001 ms as the clock (250000 ticks each), and the unchanged
  // PPS count brings no new RMC to save the fix.
  block.Counters(edge + 500 + 5001 * 250000, edge, 0);
  Feed();
  EXPECT_FALSE(reader.IsGPSDataValid());
  // The time goes on from the last locked value instead of jumping back to the host clock, which
  // shows a quite different date.
  EXPECT_EQ(reader.GetLastAuxTime(), locked + 5001000000);
}

TEST_F(AuxGPSReaderTest, BlockWithoutMagicChangesNothing) {
  Edge(kRmc);
  const int64_t auxTime = reader.GetLastAuxTime();
  // Zeroing the first word removes the magic. The rest of the block would otherwise make an edge,
  // and its status V would end the fix.
  block.Put32(0, 0).Counters(1, 2, 3).CompleteNmea("$GPRMC,123520,V,,,,,,,230394,,,N*53\r\n");
  instrument::AdvanceFakeClockForTesting(10000);
  Feed();
  // Ten seconds exceed the fix timeout, yet the fix stays: a refused block does not even run the
  // expiry check.
  EXPECT_TRUE(reader.IsGPSDataValid());
  EXPECT_EQ(reader.GetLastAuxTime(), auxTime);
  EXPECT_EQ(reader.GetLastPPSTrigger(), kFirstPps + kTicksPerSecond);
}

}  // namespace

}  // namespace zr_test
