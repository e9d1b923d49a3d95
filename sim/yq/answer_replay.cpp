/*
 * Recording only appends: a unit is an offset and size into one shared byte buffer, an answer just
 * the index of its first unit.
 */
#include "sim/yq/answer_replay.h"

namespace sim::yq {

void AnswerReplay::StartRecording() {
  Stop();
  mode_ = Mode::kRecording;
}

bool AnswerReplay::StartReplay() {
  if (answers_.empty()) return false;
  mode_ = Mode::kReplaying;
  next_ = 0;
  return true;
}

void AnswerReplay::Stop() {
  mode_ = Mode::kOff;
  bytes_.clear();
  units_.clear();
  answers_.clear();
  next_ = 0;
}

void AnswerReplay::BeginAnswer() { answers_.push_back(units_.size()); }

void AnswerReplay::AddUnit(std::span<const std::uint8_t> bytes, Duration duration) {
  // Must precede the insert, while bytes_.size() is still this unit's offset.
  units_.push_back({bytes_.size(), bytes.size(), duration});
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

}  // namespace sim::yq
