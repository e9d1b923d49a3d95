#pragma once

// A capture tried again after a failure: a board's USB stack now and then
// loses a capture that the next request gets, while five failures in a row
// mean the unit is gone.

namespace kqarm {

inline constexpr int kCaptureTries = 5;

// capture() returns 0 on success or a failure status; it is called until it
// succeeds, at most kCaptureTries times. The first 0, or the last status.
template <class Capture>
int CaptureRobustly(Capture&& capture) {
  int result = 0;
  for (int attempt = 0; attempt < kCaptureTries; ++attempt) {
    result = capture();
    if (result == 0) break;
  }
  return result;
}

}  // namespace kqarm
