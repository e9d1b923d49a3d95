#pragma once

// VITA-49 (VRT) packet words for zr clients: the header, trailer and context
// indicator words, the standard's fixed-point formats, the per-handle packet
// contexts, and the reading of an NMEA RMC sentence into the formatted-GPS
// field. The exports that build whole packets are in zr_api_vrt.cpp.
//
// Packets leave in network byte order; everything here works on host-order
// words until vrtSwapBytes. Fixed-point conversions truncate toward zero.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "dsp/types.h"

namespace zr {

constexpr int kContextPacketWords = 28;
constexpr int kDataPacketOverheadWords = 6;  // header, stream id, 3 time words, trailer
constexpr uint16_t kMinPacketSamples = 128;
constexpr uint16_t kMaxPacketSamples = 65529;
constexpr int kContexts = 16;  // one per device handle
constexpr uint32_t kUnset = 0x7FFFFFFF;  // a formatted-GPS word without a value

// The formatted-GPS field of a context packet (11 words).
struct VRTFormattedGPS {
  uint32_t header = kUnset;
  uint32_t integerSeconds = kUnset;
  uint64_t fractionalPicoseconds = (uint64_t{kUnset} << 32) | kUnset;
  int32_t latitude = kUnset;      // degrees x 2^22
  int32_t longitude = kUnset;     // degrees x 2^22
  int32_t altitude = kUnset;      // metres x 2^6
  int32_t speedOverGround = kUnset;
  int32_t heading = kUnset;
  int32_t trackAngle = kUnset;
  int32_t magneticVariation = kUnset;
};

// The values of one context packet (its words 6 to 27), kept to tell whether
// the next packet's differ.
struct VRTContextFields {
  int64_t bandwidth = 0;        // Hz x 2^20
  int64_t rfReference = 0;      // Hz x 2^20
  int32_t referenceLevel = 0;   // dBm x 2^7
  int32_t gain = 0;             // dB x 2^7
  int64_t sampleRate = 0;       // S/s x 2^20
  int32_t temperature = 0;      // degC x 2^6
  int32_t deviceId[2] = {0, 0};
  VRTFormattedGPS gps{0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
};

// One handle's packet context.
struct VRTContext {
  uint32_t streamId = 0xFFFFFFFF;
  uint16_t samplesPerPacket = 0;
  uint8_t dataPacketCount = 0;
  uint32_t contextCount = 0;
  VRTContextFields last;
  // A packet's samples on their way to the payload, sized with the packet
  // so that fetching packets allocates nothing.
  std::vector<Cplx32f> floatSamples;
  std::vector<Cplx16s> fixedSamples;
};

// The process-wide table, indexed by handle 0..15.
std::array<VRTContext, kContexts>& VrtContexts();

// -------------------------------------------------------------- words

// Each word's bytes reversed in place, or from src into dst (src may be dst).
// -1 for a null pointer, else 0.
int vrtSwapBytes(uint32_t* words, uint32_t n);
int vrtSwapBytes(const uint32_t* src, uint32_t* dst, uint32_t n);

uint32_t vrtPackDataHeader(uint8_t count, uint16_t words);
uint32_t vrtPackContextHeader(uint8_t count, uint16_t words);
uint32_t vrtPackDataTrailer(bool calibratedTime, bool validData, bool referenceLock, bool overRange,
                            bool sampleLoss, uint8_t contextCount);
uint32_t vrtPackContextIndicatorWord(bool changed, bool gps);

constexpr uint32_t vrtGetPacketType(uint32_t header) { return header >> 28; }
constexpr uint32_t vrtGetPacketCount(uint32_t header) { return (header >> 16) & 0xF; }
constexpr uint32_t vrtGetPacketSize(uint32_t header) { return header & 0xFFFF; }
constexpr uint32_t vrtGetAssociatedContextPktCount(uint32_t trailer) { return trailer & 0x3F; }

// ------------------------------------------------------- fixed point

int64_t vrtConvertFloatToFreq(double hz);
double vrtConvertFreqToFloat(int64_t value);
int32_t vrtConvertFloatToRef(float dbm);
float vrtConvertRefToFloat(int16_t value);
int32_t vrtConvertFloatToGain(float db);
float vrtConvertGainToFloat(int16_t value);
int32_t vrtConvertFloatToTemp(float celsius);
float vrtConvertTempToFloat(int16_t value);
// x 2^r and / 2^r, r taken modulo 32.
int32_t vrtConvertFloatToFixed(double value, int r);
float vrtConvertFixedToFloat(int32_t value, int r);

// ------------------------------------------------------------ helpers

// The host wall clock, ns since 1970.
int64_t vrtGetTime();
void convertNsToSecAndPico(uint64_t ns, uint32_t& seconds, uint64_t& picoseconds);
// Attenuator setting -1..6 in dB (-1 automatic); other values 0.0.
double convertAttenTodB(int atten);
// Any field differs, the constant formatted-GPS words excepted.
bool vrtIsContextFieldsChanged(const VRTContextFields& a, const VRTContextFields& b);

// --------------------------------------------------------------- NMEA
// The sentence comes from the unit's GPS receiver: every field is checked
// before use, and a field that is not what RMC puts there fails the call
// (false) with the output untouched.

void commaSeparate(const char* text, std::vector<std::string>& fields);
// ddmm.mmmm / dddmm.mmmm with hemisphere "N"/"S" or "E"/"W": signed degrees.
bool latitudeStringToDecimal(const std::string& ddmm, const std::string& hemisphere, double& degrees);
bool longitudeStringToDecimal(const std::string& dddmm, const std::string& hemisphere, double& degrees);
// ddmmyy (year 20yy) and hhmmss[.sss] UTC: seconds since 1970.
bool dateTimeToEpochSeconds(const std::string& ddmmyy, const std::string& hhmmss, int64_t& seconds);
bool vrtRmcStringToStruct(const char* rmc, VRTFormattedGPS* out);

}  // namespace zr
