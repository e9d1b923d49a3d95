/*
 * Derives the PPS count and NMEA text from the clock. Advance() must run before Fill(), which
 * reports the last edge reached.
 */
#include "sim/zr/gps_receiver.h"

#include "sim/common/nmea_sentences.h"

namespace sim::zr {
namespace {

std::string Sentences(const GpsScene& scene, std::int64_t utc) {
  return NmeaSentences({scene.fix, scene.latitudeDeg, scene.longitudeDeg, scene.altitudeM}, utc);
}

}  // namespace

void GpsReceiver::SetScene(const GpsScene& scene) {
  scene_ = scene;
  // Makes the next Advance write new text even within the same second.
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
  // At edge 5, half 1 gets the new second and half 0 the one before.
  halves_[edge % 2] = Sentences(scene_, utc);
  halves_[1 - edge % 2] = edge > 0 ? Sentences(scene_, utc - 1) : std::string();
}

void GpsReceiver::Fill(AuxFields& fields) const {
  if (!scene_.present) return;
  const bool writingHalf1 = edge_ % 2 == 1;
  const std::string& complete = halves_[writingHalf1 ? 0 : 1];
  // Wraps at 32 bits: edge 18 gives 205032704.
  fields.ppsCounter = static_cast<std::uint32_t>(static_cast<std::uint64_t>(edge_) * kClockHz);
  fields.nmeaFlags = writingHalf1 ? kNmeaWritingHalf1 : 0;
  // Rounds up: 81 bytes count as 21 words.
  fields.nmeaLengthWords = static_cast<std::uint16_t>((complete.size() + 3) / 4);
  fields.nmeaHalves = {halves_[0], halves_[1]};
  if (scene_.disciplined) fields.statusFlags |= kStatusGpsDisciplined;
}

}  // namespace sim::zr
