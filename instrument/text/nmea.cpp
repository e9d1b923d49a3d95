#include "instrument/text/nmea.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>

namespace instrument {

namespace nmea {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr double kMaxLatitude = 90.0;    // degrees
constexpr double kMaxLongitude = 180.0;

// RMC: time, status, latitude, N/S, longitude, E/W, speed, course, date.
// GGA: time, latitude, N/S, longitude, E/W, quality, satellites, HDOP,
// altitude.
constexpr size_t kFieldsRead = 9;

struct Fields {
  std::array<std::string_view, kFieldsRead> field;
  size_t count = 0;
};

// The comma-separated fields after the tag, up to kFieldsRead of them.
Fields SplitFields(std::string_view sentence) {
  Fields fields;
  size_t comma = sentence.find(',');
  while (comma != std::string_view::npos && fields.count < kFieldsRead) {
    const size_t start = comma + 1;
    comma = sentence.find(',', start);
    const size_t end = comma == std::string_view::npos ? sentence.size() : comma;
    fields.field[fields.count++] = sentence.substr(start, end - start);
  }
  return fields;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool AllDigits(std::string_view s) { return std::all_of(s.begin(), s.end(), IsDigit); }

// A plain decimal number: optional '-', digits with at most one '.', at least
// one digit. Exponents, "inf" and "nan" are refused, which a bare
// std::from_chars would accept.
std::optional<double> ParseDecimal(std::string_view s) {
  const std::string_view body = s.starts_with('-') ? s.substr(1) : s;
  const size_t point = body.find('.');
  const std::string_view whole = body.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view{} : body.substr(point + 1);
  if (whole.size() + fraction.size() == 0 || !AllDigits(whole) || !AllDigits(fraction)) {
    return std::nullopt;
  }
  double value = 0.0;
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (error != std::errc{} || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// ddmm.mmmm (latitude) or dddmm.mmmm (longitude): whole degrees, then the
// minutes as the two digits before the point and the fraction after it. Empty
// unless it is a coordinate: digits where they belong, numbers a double
// holds, minutes below 60 and at most maxDegrees in all.
std::optional<double> ParseCoordinate(std::string_view value, std::string_view hemisphere,
                                      char positiveHemisphere, double maxDegrees) {
  const size_t point = value.find('.');
  if (point == std::string_view::npos || point < 3) return std::nullopt;
  const std::string_view degreesText = value.substr(0, point - 2);
  if (!AllDigits(degreesText)) return std::nullopt;
  const std::optional<double> degrees = ParseDecimal(degreesText);
  const std::optional<double> minutes = ParseDecimal(value.substr(point - 2));
  if (!degrees || !minutes || *minutes >= 60.0) return std::nullopt;
  const double magnitude = *degrees + *minutes / 60.0;
  if (magnitude > maxDegrees) return std::nullopt;
  const bool positive = hemisphere.size() == 1 && hemisphere[0] == positiveHemisphere;
  return positive ? magnitude : -magnitude;
}

int TwoDigits(std::string_view s, size_t at) { return (s[at] - '0') * 10 + (s[at + 1] - '0'); }

// hhmmss[.sss] and ddmmyy to seconds since 1970.
std::optional<int64_t> ParseUtcSeconds(std::string_view time, std::string_view date) {
  if (time.size() < 6 || !AllDigits(time.substr(0, 6)) || date.size() != 6 || !AllDigits(date)) {
    return std::nullopt;
  }
  const int hour = TwoDigits(time, 0);
  const int minute = TwoDigits(time, 2);
  const int second = TwoDigits(time, 4);  // 60 in a leap second
  if (hour > 23 || minute > 59 || second > 60) return std::nullopt;
  using namespace std::chrono;
  const year_month_day ymd{year{2000 + TwoDigits(date, 4)}, month(TwoDigits(date, 2)),
                           day(TwoDigits(date, 0))};
  if (!ymd.ok()) return std::nullopt;  // also a 30 February
  const int64_t days = sys_days{ymd}.time_since_epoch().count();
  return days * 86400 + hour * 3600 + minute * 60 + second;
}

}  // namespace

Sentence FindSentence(std::string_view text, std::string_view tag) {
  const size_t start = text.find(tag);
  if (start == std::string_view::npos) return {};
  const size_t end = text.find(kLineEnd, start);
  if (end == std::string_view::npos) return {};
  const std::string_view sentence = text.substr(start, end - start);
  const bool printable = std::all_of(sentence.begin(), sentence.end(),
                                     [](char c) { return c >= 0x20 && c <= 0x7E; });
  if (sentence.size() > kMaxSentenceLength || !printable) return {SentenceStatus::kMalformed, {}};
  return {SentenceStatus::kFound, sentence};
}

std::optional<RmcFix> ParseRMC(std::string_view sentence) {
  const Fields f = SplitFields(sentence);
  if (f.count < kFieldsRead) return std::nullopt;
  RmcFix fix;
  fix.active = f.field[1] == "A";
  const std::optional<double> latitude = ParseCoordinate(f.field[2], f.field[3], 'N', kMaxLatitude);
  const std::optional<double> longitude = ParseCoordinate(f.field[4], f.field[5], 'E', kMaxLongitude);
  // A receiver without a position leaves the fields empty; text there that
  // is no coordinate means the sentence is damaged, and none of it counts.
  if ((!latitude && !f.field[2].empty()) || (!longitude && !f.field[4].empty())) return std::nullopt;
  if (latitude && longitude) fix.position = Position{*latitude, *longitude};
  fix.utcSeconds = ParseUtcSeconds(f.field[0], f.field[8]);
  return fix;
}

double ParseGGAAltitude(std::string_view sentence) {
  const Fields f = SplitFields(sentence);
  if (f.count < kFieldsRead) return 0.0;
  return ParseDecimal(f.field[8]).value_or(0.0);
}

std::optional<RmcFix> FindRMC(std::string_view text) {
  const Sentence sentence = FindSentence(text, "RMC");
  if (sentence.status != SentenceStatus::kFound) return std::nullopt;
  return ParseRMC(sentence.text);
}

void UpdateAltitudeFromGGA(std::string_view text, double& altitude) {
  const Sentence sentence = FindSentence(text, "GGA");
  switch (sentence.status) {
    case SentenceStatus::kMissing: altitude = 0.0; break;
    case SentenceStatus::kMalformed: break;
    case SentenceStatus::kFound: altitude = ParseGGAAltitude(sentence.text); break;
  }
}

}  // namespace nmea

}  // namespace instrument
