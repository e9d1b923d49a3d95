/*
 * Formats one UTC second and a position as two NMEA sentences. The time is split into calendar
 * fields once, and each angle into degrees, minutes and hemisphere once, so both sentences carry
 * the same values. Each body is printed without its frame; Sentence then adds the frame and
 * checksum, and the two are joined with RMC first.
 */
#include "sim/common/nmea_sentences.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace sim {
namespace {

// A position as NMEA writes it: whole degrees, then minutes with four
// decimals ("4807.0380"), and the hemisphere letter.
struct NmeaAngle {
  int degrees;
  double minutes;
  char hemisphere;
};

NmeaAngle ToNmea(double angle, char positive, char negative) {
  // The sign goes into the letter alone: -33.5 with 'N' and 'S' gives 33, 30.0 and 'S'. Zero takes
  // the positive letter.
  const double magnitude = std::fabs(angle);
  const int degrees = static_cast<int>(magnitude);
  return {degrees, (magnitude - degrees) * 60.0, angle < 0 ? negative : positive};
}

// "$" + body + "*" + the XOR of the body's bytes in two hex digits + CR LF.
std::string Sentence(const char* body) {
  unsigned checksum = 0;
  for (const char* c = body; *c != '\0'; ++c) checksum ^= static_cast<unsigned char>(*c);
  char text[128];
  std::snprintf(text, sizeof text, "$%s*%02X\r\n", body, checksum);
  return text;
}

}  // namespace

std::string NmeaSentences(const GpsFix& fix, std::int64_t utc) {
  const std::time_t seconds = static_cast<std::time_t>(utc);
  std::tm t{};
  gmtime_r(&seconds, &t);
  const NmeaAngle lat = ToNmea(fix.latitudeDeg, 'N', 'S');
  const NmeaAngle lon = ToNmea(fix.longitudeDeg, 'E', 'W');
  char rmc[128];
  // %07.4f keeps two digits before the point (7.038 prints as 07.0380). tm_mon counts from 0 and
  // tm_year from 1900, so 2024 is held as 124 and prints as 24.
  std::snprintf(rmc, sizeof rmc, "GPRMC,%02d%02d%02d.00,%c,%02d%07.4f,%c,%03d%07.4f,%c,0.0,0.0,%02d%02d%02d,,,A",
                t.tm_hour, t.tm_min, t.tm_sec, fix.valid ? 'A' : 'V', lat.degrees, lat.minutes,
                lat.hemisphere, lon.degrees, lon.minutes, lon.hemisphere, t.tm_mday, t.tm_mon + 1,
                t.tm_year % 100);
  char gga[128];
  std::snprintf(gga, sizeof gga, "GPGGA,%02d%02d%02d.00,%02d%07.4f,%c,%03d%07.4f,%c,%d,08,0.9,%.1f,M,46.9,M,,",
                t.tm_hour, t.tm_min, t.tm_sec, lat.degrees, lat.minutes, lat.hemisphere, lon.degrees,
                lon.minutes, lon.hemisphere, fix.valid ? 1 : 0, fix.altitudeM);
  return Sentence(rmc) + Sentence(gga);
}

}  // namespace sim
