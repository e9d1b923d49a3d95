/*
 * Builds VRT packet words from plain values and reads an RMC sentence into the formatted-GPS
 * field. The 32-bit fixed-point values, from levels to angles, go through ToFixed32, which clamps,
 * while frequencies take their own 64-bit path. For a sentence, vrtRmcStringToStruct splits the
 * text at its commas, has the date and angle helpers check and convert the pieces into locals, and
 * fills the output last. The one lasting state is the context table behind VrtContexts; the other
 * functions work on their arguments alone, apart from the clock read in vrtGetTime.
 */
#include "zr/core/api/vita49.h"

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>

namespace zr {

namespace {

// 0x11223344 becomes 0x44332211; a second swap restores the word.
uint32_t Swap(uint32_t w) {
  return (w >> 24) | ((w >> 8) & 0xFF00u) | ((w << 8) & 0xFF0000u) | (w << 24);
}

// x 2^bits truncated toward zero, kept within int32 (a value beyond it has no
// field value that means it).
int32_t ToFixed32(double value, int bits) {
  const double scaled = std::trunc(std::ldexp(value, bits));
  // Negated so that NaN, which fails every ordering, ends here too: casting it to an integer would
  // be undefined.
  if (!(scaled > -2147483648.0)) return INT32_MIN;
  if (scaled > 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(scaled);
}

// The range is half-open. An empty range or one past the end counts as false, so after a true
// result a caller may index these characters without a length check of its own.
bool AllDigits(const std::string& s, size_t from, size_t to) {
  if (to > s.size() || from >= to) return false;
  for (size_t i = from; i < to; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
  }
  return true;
}

// A plain decimal number (digits with at most one point, an optional sign).
bool ParseNumber(const std::string& s, double& value) {
  if (s.empty() || s.size() > 32) return false;
  char* end = nullptr;
  // strtod alone would also take leading blanks, hex, exponents and "inf". The loop below refuses
  // what is left of these: "1e5" parses whole but fails on its 'e'. The value is written even when
  // the result is false, so callers pass a local.
  value = std::strtod(s.c_str(), &end);
  if (end != s.c_str() + s.size() || !std::isfinite(value)) return false;
  for (char c : s) {
    if (!std::isdigit(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '+') return false;
  }
  return true;
}

// Both characters must already be known to be digits.
int TwoDigits(const std::string& s, size_t at) { return (s[at] - '0') * 10 + (s[at + 1] - '0'); }

// Degrees from `degreeDigits` digits of whole degrees and the rest as minutes.
bool AngleToDecimal(const std::string& text, size_t degreeDigits, const std::string& hemisphere,
                    const char* positive, const char* negative, double maxDegrees, double& degrees) {
  if (hemisphere != positive && hemisphere != negative) return false;
  // This also proves that the text has at least degreeDigits characters, without which the substr
  // below could throw. Text with nothing after the degrees fails in ParseNumber.
  if (!AllDigits(text, 0, degreeDigits)) return false;
  double minutes = 0.0;
  if (!ParseNumber(text.substr(degreeDigits), minutes) || minutes < 0.0 || minutes >= 60.0) return false;
  // "4807.038" with two degree digits gives 48 + 7.038 / 60 = 48.1173. The limit applies to the
  // sum, so 90 degrees passes as a latitude and 90 degrees 1 minute does not.
  const double value = std::atoi(text.substr(0, degreeDigits).c_str()) + minutes / 60.0;
  if (value > maxDegrees) return false;
  degrees = hemisphere == negative ? -value : value;
  return true;
}

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
int64_t DaysFromCivil(int y, int m, int d) {
  // January and February count as months of the year before, which puts the leap day at the end of
  // the year. 1970-01-01 becomes year 1969 with era 4, yoe 369, doy 306 and doe 135080, and 4 *
  // 146097 + 135080 - 719468 is 0.
  y -= m <= 2;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return static_cast<int64_t>(era) * 146097 + doe - 719468;
}

}  // namespace

// Never destroyed, as the device table beside it: a call on another thread
// may still use its context while the process exits.
std::array<VRTContext, kContexts>& VrtContexts() {
  static auto* const contexts = new std::array<VRTContext, kContexts>;
  return *contexts;
}

int vrtSwapBytes(uint32_t* words, uint32_t n) { return vrtSwapBytes(words, words, n); }

int vrtSwapBytes(const uint32_t* src, uint32_t* dst, uint32_t n) {
  if (src == nullptr || dst == nullptr) return -1;
  // Source and destination are touched at the same index, read before write, which is what makes
  // swapping in place work.
  for (uint32_t i = 0; i < n; ++i) dst[i] = Swap(src[i]);
  return 0;
}

uint32_t vrtPackDataHeader(uint8_t count, uint16_t words) {
  // The count wraps at 16, as the field has four bits: count 17 with 134 words gives 0x14610086.
  return 0x14600000u | (static_cast<uint32_t>(count & 0xF) << 16) | words;
}

uint32_t vrtPackContextHeader(uint8_t count, uint16_t words) {
  return 0x41600000u | (static_cast<uint32_t>(count & 0xF) << 16) | words;
}

uint32_t vrtPackDataTrailer(bool calibratedTime, bool validData, bool referenceLock, bool overRange,
                            bool sampleLoss, uint8_t contextCount) {
  // The five bits set here (31, 30, 29, 25, 24) lie 12 above the five flags below and mark them as
  // valid, so a flag left clear reads as false, not as unknown. A new flag needs its upper bit as
  // well.
  uint32_t w = 0xE3000000u;
  if (calibratedTime) w |= 1u << 19;
  if (validData) w |= 1u << 18;
  if (referenceLock) w |= 1u << 17;
  if (overRange) w |= 1u << 13;
  if (sampleLoss) w |= 1u << 12;
  // Bit 7 marks the context count as valid; the count itself is kept modulo 64, the width
  // vrtGetAssociatedContextPktCount reads.
  return w | 0x80u | (contextCount & 0x3Fu);
}

uint32_t vrtPackContextIndicatorWord(bool changed, bool gps) {
  uint32_t w = 0x29A60000u;
  if (changed) w |= 1u << 31;
  if (gps) w |= 1u << 14;
  return w;
}

// No clamp here, unlike ToFixed32: hz must be finite and below 2^43 in magnitude for the result to
// fit 64 bits.
int64_t vrtConvertFloatToFreq(double hz) { return static_cast<int64_t>(std::trunc(hz * 1048576.0)); }
double vrtConvertFreqToFloat(int64_t value) { return static_cast<double>(value) / 1048576.0; }
// -20.5 dBm becomes -2624. The way back takes 16 bits, which cover -256 up to just under 256 dBm.
int32_t vrtConvertFloatToRef(float dbm) { return ToFixed32(dbm, 7); }
float vrtConvertRefToFloat(int16_t value) { return static_cast<float>(value) / 128.0f; }
int32_t vrtConvertFloatToGain(float db) { return ToFixed32(db, 7); }
float vrtConvertGainToFloat(int16_t value) { return static_cast<float>(value) / 128.0f; }
int32_t vrtConvertFloatToTemp(float celsius) { return ToFixed32(celsius, 6); }
float vrtConvertTempToFloat(int16_t value) { return static_cast<float>(value) / 64.0f; }
int32_t vrtConvertFloatToFixed(double value, int r) { return ToFixed32(value, r & 31); }
float vrtConvertFixedToFloat(int32_t value, int r) {
  return static_cast<float>(std::ldexp(static_cast<double>(value), -(r & 31)));
}

int64_t vrtGetTime() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void convertNsToSecAndPico(uint64_t ns, uint32_t& seconds, uint64_t& picoseconds) {
  seconds = static_cast<uint32_t>(ns / 1000000000u);
  // 1500000000 ns gives 1 s and 500000000000 ps. The remainder is taken against the narrowed
  // seconds, so ns must stay below 2^32 seconds.
  picoseconds = (ns - static_cast<uint64_t>(seconds) * 1000000000u) * 1000u;
}

double convertAttenTodB(int atten) {
  // -1 is passed on as a marker, not as a level; settings 0 to 6 are steps of 5 dB, so 3 gives
  // 15.0.
  if (atten == -1) return -1.0;
  if (atten >= 0 && atten <= 6) return 5.0 * atten;
  return 0.0;
}

bool vrtIsContextFieldsChanged(const VRTContextFields& a, const VRTContextFields& b) {
  // The GPS header, speed, heading, track angle and magnetic variation are not compared: records
  // that differ only there count as equal.
  return a.bandwidth != b.bandwidth || a.rfReference != b.rfReference || a.referenceLevel != b.referenceLevel ||
         a.gain != b.gain || a.sampleRate != b.sampleRate || a.temperature != b.temperature ||
         a.deviceId[0] != b.deviceId[0] || a.deviceId[1] != b.deviceId[1] ||
         a.gps.integerSeconds != b.gps.integerSeconds || a.gps.fractionalPicoseconds != b.gps.fractionalPicoseconds ||
         a.gps.latitude != b.gps.latitude || a.gps.longitude != b.gps.longitude || a.gps.altitude != b.gps.altitude;
}

// Empty fields are kept so that positions hold: "A,,B" gives three fields and an empty text gives
// one empty field. Only a null text gives none.
void commaSeparate(const char* text, std::vector<std::string>& fields) {
  fields.clear();
  if (text == nullptr) return;
  std::string field;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == ',') {
      fields.push_back(field);
      field.clear();
    } else {
      field.push_back(*p);
    }
  }
  fields.push_back(field);
}

bool latitudeStringToDecimal(const std::string& ddmm, const std::string& hemisphere, double& degrees) {
  return AngleToDecimal(ddmm, 2, hemisphere, "N", "S", 90.0, degrees);
}

bool longitudeStringToDecimal(const std::string& dddmm, const std::string& hemisphere, double& degrees) {
  return AngleToDecimal(dddmm, 3, hemisphere, "E", "W", 180.0, degrees);
}

bool dateTimeToEpochSeconds(const std::string& ddmmyy, const std::string& hhmmss, int64_t& seconds) {
  if (ddmmyy.size() != 6 || !AllDigits(ddmmyy, 0, 6) || !AllDigits(hhmmss, 0, 6)) return false;
  // After the six digits only a fraction may follow; it is not read, so the result is whole
  // seconds.
  if (hhmmss.size() > 6 && hhmmss[6] != '.') return false;
  const int day = TwoDigits(ddmmyy, 0), month = TwoDigits(ddmmyy, 2), year = 2000 + TwoDigits(ddmmyy, 4);
  const int hour = TwoDigits(hhmmss, 0), minute = TwoDigits(hhmmss, 2), second = TwoDigits(hhmmss, 4);
  // Second 60 is let through for leap seconds and yields the same count as the first second of the
  // next minute.
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) return false;
  // "010324" and "120000" give day 19783, and 19783 * 86400 + 43200 = 1709294400.
  seconds = DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
  return true;
}

bool vrtRmcStringToStruct(const char* rmc, VRTFormattedGPS* out) {
  if (rmc == nullptr || out == nullptr) return false;
  std::vector<std::string> f;
  commaSeparate(rmc, f);
  // $xxRMC,time,status,lat,N/S,lon,E/W,speed,track,date,variation,E/W[,...]
  if (f.size() < 12 || f[0].size() < 6 || f[0].compare(f[0].size() - 3, 3, "RMC") != 0) return false;
  int64_t seconds = 0;
  double latitude = 0.0, longitude = 0.0, speed = 0.0, track = 0.0, variation = 0.0;
  // The upper bound is that of the 32-bit integerSeconds field.
  if (!dateTimeToEpochSeconds(f[9], f[1], seconds) || seconds < 0 || seconds > UINT32_MAX) return false;
  if (!latitudeStringToDecimal(f[3], f[4], latitude) || !longitudeStringToDecimal(f[5], f[6], longitude)) return false;
  if (!ParseNumber(f[7], speed) || !ParseNumber(f[8], track)) return false;
  // Receivers leave the variation empty when they do not know it.
  const std::string variationHemisphere = f[11].substr(0, f[11].find('*'));
  // An empty variation stays 0.0, but one that is present must parse. The hemisphere was cut at
  // '*' because the checksum can follow it directly, as in "W*6A".
  if (!f[10].empty() && !ParseNumber(f[10], variation)) return false;
  // Nothing can fail from here on. The header, altitude and heading are not set and keep the
  // caller's values.
  out->integerSeconds = static_cast<uint32_t>(seconds);
  out->fractionalPicoseconds = 0;
  out->latitude = ToFixed32(latitude, 22);
  out->longitude = ToFixed32(longitude, 22);
  out->speedOverGround = ToFixed32(speed, 16);
  out->trackAngle = ToFixed32(track, 22);
  // West is negative; any other hemisphere text, an empty one included, leaves the sign alone.
  out->magneticVariation = ToFixed32(variationHemisphere == "W" ? -variation : variation, 22);
  return true;
}

}  // namespace zr
