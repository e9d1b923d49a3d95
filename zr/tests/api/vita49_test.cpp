// VITA-49 words and helpers: header, trailer and indicator words, the
// fixed-point formats, byte order, the per-handle packet size, and reading
// RMC sentences, with malformed ones refused.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "zr/core/api/vita49.h"
#include "zr/core/zr_api.h"

namespace zr_test {

using namespace zr;

namespace {

TEST(Vita49Test, PacketWords) {
  // The count field is four bits wide, so 17 wraps to 1 (17 mod 16) and sits in bits 16 to 19,
  // while the size 134 (0x86) fills the low 16 bits. The getter checks further down read both back
  // from this same word.
  EXPECT_EQ(vrtPackDataHeader(17, 134), 0x14610086u);
  EXPECT_EQ(vrtPackContextHeader(3, 28), 0x4163001Cu);
  // ADC overflow and sample loss, no reference lock, context count 2.
  EXPECT_EQ(vrtPackDataTrailer(false, false, false, true, true, 2), 0xE3003082u);
  // Bit 7 is set in both trailers, and the context count keeps six bits below it: 0x7F is cut to
  // 0x3F, giving 0xBF in the low byte, where a count of 2 gives 0x82.
  EXPECT_EQ(vrtPackDataTrailer(true, true, true, false, false, 0x7F), 0xE30E00BFu);
  EXPECT_EQ(vrtPackContextIndicatorWord(true, true), 0xA9A64000u);
  EXPECT_EQ(vrtPackContextIndicatorWord(false, false), 0x29A60000u);
  EXPECT_EQ(vrtGetPacketType(0x14610086u), 1u);
  EXPECT_EQ(vrtGetPacketCount(0x14610086u), 1u);
  EXPECT_EQ(vrtGetPacketSize(0x14610086u), 134u);
  EXPECT_EQ(vrtGetAssociatedContextPktCount(0xE3003082u), 2u);
}

TEST(Vita49Test, FixedPointAndTimeFormats) {
  // Frequencies carry 20 fraction bits: 1e9 x 2^20 = 1048576000000000.
  EXPECT_EQ(vrtConvertFloatToFreq(1e9), 1048576000000000);
  EXPECT_DOUBLE_EQ(vrtConvertFreqToFloat(1048576), 1.0);
  // Gains carry 7 fraction bits, so -128 stands for -1 dB and 1920 for 15 dB.
  EXPECT_EQ(vrtConvertFloatToGain(static_cast<float>(convertAttenTodB(-1))), -128);
  EXPECT_EQ(vrtConvertFloatToGain(static_cast<float>(convertAttenTodB(3))), 1920);
  EXPECT_EQ(convertAttenTodB(7), 0.0);
  EXPECT_EQ(vrtConvertFloatToTemp(-1.5f), -96);
  // -10.01 x 128 = -1281.28; rounding down would give -1282 instead.
  EXPECT_EQ(vrtConvertFloatToRef(-10.01f), -1281);  // truncated toward zero
  EXPECT_EQ(vrtConvertFloatToFixed(1.5, 33), 3);    // r taken modulo 32
  // Values beyond the field stay at its ends instead of wrapping.
  EXPECT_EQ(vrtConvertFloatToFixed(1e12, 22), INT32_MAX);
  uint32_t s = 0;
  uint64_t ps = 0;
  convertNsToSecAndPico(3'000'000'007ull, s, ps);
  EXPECT_EQ(s, 3u);
  EXPECT_EQ(ps, 7000u);
  uint32_t words[2] = {0x0001FFFFu, 0x01020304u};
  ASSERT_EQ(vrtSwapBytes(words, 2), 0);
  EXPECT_EQ(words[0], 0xFFFF0100u);
  EXPECT_EQ(words[1], 0x04030201u);
  EXPECT_EQ(vrtSwapBytes(nullptr, 1), -1);
}

TEST(Vita49Test, PacketSizePerHandle) {
  uint16_t samples = 0;
  uint32_t words = 0;
  struct Case {
    uint16_t set, stored;
  };
  // The stored size is held between 128 samples and 65529. The upper end comes from the six words
  // a packet adds to its samples: 65529 + 6 = 65535, the largest value a 16-bit size field can
  // hold.
  for (const Case c : {Case{100, 128}, Case{65535, 65529}, Case{1000, 1000}}) {
    ASSERT_EQ(zrSetVrtPacketSize(5, c.set), zrNoError);
    ASSERT_EQ(zrGetVrtPacketSize(5, &samples, &words), zrNoError);
    EXPECT_EQ(samples, c.stored);
    EXPECT_EQ(words, c.stored + 6u);
  }
  EXPECT_EQ(zrSetVrtPacketSize(16, 200), zrInvalidDeviceErr);
  EXPECT_EQ(zrSetVrtStreamID(-1, 1), zrInvalidDeviceErr);
  EXPECT_EQ(zrGetVrtPacketSize(5, nullptr, &words), zrNullPtrErr);
  // The context packet has a fixed size, so even a handle that the setters would refuse gets an
  // answer here.
  EXPECT_EQ(zrGetVrtContextPktSize(99, &words), zrNoError);
  EXPECT_EQ(words, 28u);
  // Context and data packets of an empty slot: the query's status.
  uint32_t packet[28];
  EXPECT_EQ(zrGetVrtContextPkt(7, packet, &words), zrInvalidDeviceErr);
  EXPECT_EQ(zrGetVrtPackets(7, packet, &words, 1, zrFalse), zrInvalidDeviceErr);
}

TEST(Vita49Test, RmcSentenceIntoFormattedGps) {
  VRTFormattedGPS gps;
  ASSERT_TRUE(vrtRmcStringToStruct("$GPRMC,120000,A,4807.038,N,01131.000,W,022.4,084.4,050323,003.1,W*6A", &gps));
  EXPECT_EQ(gps.integerSeconds, 1678017600u);
  // 4807.038 reads as 48 degrees and 7.038 minutes. Angles carry 22 fraction bits (4194304 = 2^22)
  // and speed carries 16; a west position or variation turns negative.
  EXPECT_EQ(gps.latitude, static_cast<int32_t>((48.0 + 7.038 / 60.0) * 4194304.0));
  EXPECT_EQ(gps.longitude, static_cast<int32_t>(-(11.0 + 31.0 / 60.0) * 4194304.0));
  EXPECT_EQ(gps.speedOverGround, static_cast<int32_t>(22.4 * 65536.0));
  EXPECT_EQ(gps.magneticVariation, static_cast<int32_t>(-3.1 * 4194304.0));
  EXPECT_EQ(gps.altitude, static_cast<int32_t>(zr::kUnset));  // not in RMC

  // What a receiver or a damaged block could send: nothing is written.
  for (const char* bad : {"$GPRMC,120000,A,4807.038,N", "$GPRMC,12x000,A,4807.038,N,01131.000,E,0,0,050323,,",
                          "$GPRMC,120000,A,4807.038,Q,01131.000,E,0,0,050323,,",
                          "$GPRMC,120000,A,48,N,01131.000,E,0,0,050323,,",
                          "$GPRMC,120000,A,4807.038,N,01131.000,E,0,0,051323,,",
                          "$GPRMC,120000,A,4867.038,N,01131.000,E,0,0,050323,,",
                          "$GPGGA,120000,A,4807.038,N,01131.000,E,0,0,050323,,", ""}) {
    VRTFormattedGPS untouched;
    // A known value put in beforehand shows whether a refused sentence wrote its time before the
    // fault was found.
    untouched.integerSeconds = 42;
    EXPECT_FALSE(vrtRmcStringToStruct(bad, &untouched)) << bad;
    EXPECT_EQ(untouched.integerSeconds, 42u);
  }
  EXPECT_FALSE(vrtRmcStringToStruct(nullptr, &gps));
}

TEST(Vita49Test, ContextFieldComparisonIgnoresConstantGpsWords) {
  VRTContextFields a, b;
  // Differences in these two GPS words alone must not count as a change; the temperature set
  // afterwards must.
  b.gps.header = 7;
  b.gps.heading = 9;
  EXPECT_FALSE(vrtIsContextFieldsChanged(a, b));
  b.temperature = 1;
  EXPECT_TRUE(vrtIsContextFieldsChanged(a, b));
}

}  // namespace

}  // namespace zr_test
