#pragma once

// Splits the bytes a host writes into SLIP frames: 0xDB 0xDC stands for
// 0xC0, 0xDB 0xDD for 0xDB, and 0xC0 ends a frame. Frames may span writes.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sim::kq {

struct SlipFrame {
  std::vector<std::uint8_t> bytes;  // opcode, payload
  bool badEscape = false;           // 0xDB followed by neither 0xDC nor 0xDD
};

class SlipDecoder {
 public:
  // Feeds bytes; calls done(frame) for each frame they complete.
  template <class Done>
  void Feed(const std::uint8_t* data, std::size_t size, Done&& done) {
    for (std::size_t i = 0; i < size; ++i) {
      if (Take(data[i])) {
        done(partial_);
        partial_ = SlipFrame{};
      }
    }
  }

 private:
  // True when byte ended a frame.
  bool Take(std::uint8_t byte);

  SlipFrame partial_;
  bool escaped_ = false;
};

}  // namespace sim::kq
