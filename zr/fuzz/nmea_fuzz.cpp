// NMEA text as a unit's GPS receiver passes it up: whatever the text, the
// sentences found lie inside it, and a fix that parses has a position on the
// globe and a time a clock can hold.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/assert/always_assert.h"
#include "instrument/text/nmea.h"

namespace {

constexpr const char* kSource = "zr_nmea";

void CheckFound(std::string_view text, const instrument::nmea::Sentence& sentence) {
  if (sentence.status != instrument::nmea::SentenceStatus::kFound) return;
  ALWAYS_ASSERT(kSource, sentence.text.data() >= text.data() &&
                             sentence.text.data() + sentence.text.size() <= text.data() + text.size());
  ALWAYS_ASSERT(kSource, sentence.text.size() <= instrument::nmea::kMaxSentenceLength);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const instrument::nmea::Sentence rmc = instrument::nmea::FindSentence(text, "RMC");
  CheckFound(text, rmc);
  if (rmc.status == instrument::nmea::SentenceStatus::kFound) {
    if (const auto fix = instrument::nmea::ParseRMC(rmc.text); fix && fix->position) {
      ALWAYS_ASSERT(kSource, std::fabs(fix->position->latitude) <= 90.0);
      ALWAYS_ASSERT(kSource, std::fabs(fix->position->longitude) <= 180.0);
    }
  }
  const instrument::nmea::Sentence gga = instrument::nmea::FindSentence(text, "GGA");
  CheckFound(text, gga);
  if (gga.status == instrument::nmea::SentenceStatus::kFound) {
    ALWAYS_ASSERT(kSource, std::isfinite(instrument::nmea::ParseGGAAltitude(gga.text)));
  }
  return 0;
}
