#pragma once

// The two NMEA 0183 sentences the GPS readers of the zr and yq libraries use,
// taken from the receiver's text that a unit passes up in its aux blocks: RMC
// (fix status, position, UTC time and date) and GGA (altitude). The aux
// layouts and time bases differ per family; the sentences do not.
//
// The text comes from the device and is counted, not terminated: nothing here
// reads outside the view it is given, and every field is checked for its
// format before its value is used.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace instrument {

namespace nmea {

// Sentences are at most 82 characters by the standard; anything this long is
// not one sentence.
constexpr size_t kMaxSentenceLength = 511;

enum class SentenceStatus {
  kMissing,    // no tag, or no "\r\n" after it within the text
  kMalformed,  // longer than kMaxSentenceLength, or bytes that are not printable ASCII
  kFound,
};

struct Sentence {
  SentenceStatus status = SentenceStatus::kMissing;
  // From the tag (e.g. "RMC,123519,A,...") to before the "\r\n"; only when
  // kFound.
  std::string_view text;
};

// The first sentence whose tag ("RMC", "GGA", found anywhere, so that every
// talker prefix matches) occurs in text.
Sentence FindSentence(std::string_view text, std::string_view tag);

struct Position {
  double latitude = 0.0;   // degrees, north positive
  double longitude = 0.0;  // degrees, east positive
};

struct RmcFix {
  bool active = false;  // status "A": the receiver has a fix
  // Absent when either coordinate fails to parse.
  std::optional<Position> position;
  // The UTC second the sentence reports (seconds since 1970); absent when the
  // time or the date field is not a valid time. Two-digit years count from
  // 2000.
  std::optional<int64_t> utcSeconds;
};

// An RMC sentence as FindSentence returns it. Empty when the sentence ends
// before its date field (it was cut short) or a coordinate field holds text
// that is no coordinate (it was damaged): such a sentence is ignored whole.
// Empty coordinate fields leave the position absent. A hemisphere field other
// than "N" ("E" for the longitude), empty included, makes the coordinate
// negative.
std::optional<RmcFix> ParseRMC(std::string_view sentence);

// The altitude of a GGA sentence as the receiver reports it (metres above
// mean sea level); 0 when the sentence has fewer than nine fields or its
// altitude field holds no number (a receiver without a fix leaves it empty).
double ParseGGAAltitude(std::string_view sentence);

// The first RMC sentence of a receiver's text, parsed; empty when there is
// none whole (missing, malformed or cut short), which leaves a reader's fix as
// it was.
std::optional<RmcFix> FindRMC(std::string_view text);

// A reader's altitude after the receiver's text: the first GGA sentence's
// altitude; 0 without a GGA sentence; unchanged when that sentence is
// malformed.
void UpdateAltitudeFromGGA(std::string_view text, double& altitude);

}  // namespace nmea

}  // namespace instrument
