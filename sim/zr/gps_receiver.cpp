#include "sim/zr/gps_receiver.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace sim::zr {
namespace {

// A position as NMEA writes it: whole degrees, then minutes with four
// decimals ("4807.0380"), and the hemisphere letter.
struct NmeaAngle {
  int degrees;
  double minutes;
  char hemisphere;
};

NmeaAngle ToNmea(double angle, char positive, char negative) {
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

void GpsReceiver::SetScene(const GpsScene& scene) {
  scene_ = scene;
  edge_ = -1;
  halves_[0].clear();
  halves_[1].clear();
}

void GpsReceiver::Advance(std::uint64_t clock) {
  if (!scene_.present) return;
  const auto edge = static_cast<std::int64_t>(clock / kClockHz);
  if (edge == edge_) return;
  edge_ = edge;
  const std::int64_t utc = scene_.utcAtClockZero + edge;
  halves_[edge % 2] = Sentences(utc);
  halves_[1 - edge % 2] = edge > 0 ? Sentences(utc - 1) : std::string();
}

void GpsReceiver::Fill(AuxFields& fields) const {
  if (!scene_.present) return;
  const bool writingHalf1 = edge_ % 2 == 1;
  const std::string& complete = halves_[writingHalf1 ? 0 : 1];
  fields.ppsCounter = static_cast<std::uint32_t>(static_cast<std::uint64_t>(edge_) * kClockHz);
  fields.nmeaFlags = writingHalf1 ? kNmeaWritingHalf1 : 0;
  fields.nmeaLengthWords = static_cast<std::uint16_t>((complete.size() + 3) / 4);
  fields.nmeaHalves = {halves_[0], halves_[1]};
  if (scene_.disciplined) fields.statusFlags |= kStatusGpsDisciplined;
}

std::string GpsReceiver::Sentences(std::int64_t utc) const {
  const std::time_t seconds = static_cast<std::time_t>(utc);
  std::tm t{};
  gmtime_r(&seconds, &t);
  const NmeaAngle lat = ToNmea(scene_.latitudeDeg, 'N', 'S');
  const NmeaAngle lon = ToNmea(scene_.longitudeDeg, 'E', 'W');
  char rmc[128];
  std::snprintf(rmc, sizeof rmc, "GPRMC,%02d%02d%02d.00,%c,%02d%07.4f,%c,%03d%07.4f,%c,0.0,0.0,%02d%02d%02d,,,A",
                t.tm_hour, t.tm_min, t.tm_sec, scene_.fix ? 'A' : 'V', lat.degrees, lat.minutes,
                lat.hemisphere, lon.degrees, lon.minutes, lon.hemisphere, t.tm_mday, t.tm_mon + 1,
                t.tm_year % 100);
  char gga[128];
  std::snprintf(gga, sizeof gga, "GPGGA,%02d%02d%02d.00,%02d%07.4f,%c,%03d%07.4f,%c,%d,08,0.9,%.1f,M,46.9,M,,",
                t.tm_hour, t.tm_min, t.tm_sec, lat.degrees, lat.minutes, lat.hemisphere, lon.degrees,
                lon.minutes, lon.hemisphere, scene_.fix ? 1 : 0, scene_.altitudeM);
  return Sentence(rmc) + Sentence(gga);
}

}  // namespace sim::zr
