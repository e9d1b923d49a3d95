#pragma once

// The data a unit's run program sent in answer to a run of command packets,
// kept so that they can be sent again without running the instrument model.
// A benchmark records them once and plays them back while it times the host,
// because a real unit's data arrive by DMA at no cost to the host, whereas the
// model forms every sample on the host's own threads.
//
// An answer is the data units one packet made the unit commit (possibly none);
// playback hands out the recorded answers in order and starts over after the
// last, so a host that repeats the recorded packets (a sweep's command list, a
// stream's fetches) gets what the model would have sent, bar its clock.
//
// Not thread-safe: its owner guards it.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace sim::yq {

class AnswerReplay {
 public:
  using Duration = std::chrono::steady_clock::duration;

  enum class Mode {
    kOff,
    kRecording,
    kReplaying,
  };

  Mode CurrentMode() const { return mode_; }

  // Forgets what was recorded and records the answers from now on.
  void StartRecording();
  // Plays the recording back from its first answer. False (recording goes on)
  // when no answer was recorded.
  bool StartReplay();
  // Neither records nor plays back; forgets the recording.
  void Stop();

  // Recording: a packet arrived; the units that follow answer it.
  void BeginAnswer();
  // Recording: one unit of the current answer, `duration` of instrument time.
  void AddUnit(std::span<const std::uint8_t> bytes, Duration duration);

  // Replaying: calls send(bytes, duration) for each unit of the next answer.
  template <typename Send>
  void SendNextAnswer(Send&& send) {
    const std::size_t first = answers_[next_];
    const std::size_t last = next_ + 1 < answers_.size() ? answers_[next_ + 1] : units_.size();
    next_ = (next_ + 1) % answers_.size();
    for (std::size_t u = first; u < last; ++u) {
      send(std::span<const std::uint8_t>(bytes_).subspan(units_[u].offset, units_[u].size), units_[u].duration);
    }
  }

 private:
  struct Unit {
    std::size_t offset;
    std::size_t size;
    Duration duration;
  };

  Mode mode_ = Mode::kOff;
  std::vector<std::uint8_t> bytes_;   // every recorded unit, back to back
  std::vector<Unit> units_;
  std::vector<std::size_t> answers_;  // index of each answer's first unit
  std::size_t next_ = 0;              // the answer to send next
};

}  // namespace sim::yq
