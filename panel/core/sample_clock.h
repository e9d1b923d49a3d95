#pragma once

// The sample clock a capture or stream is taken on: its rate before
// decimation, Hz, and whether it mirrors the IF (a signal's phase then turns
// the other way, and its sidebands change places).

namespace panel {

struct SampleClock {
  double sampleRate = 486111.111;
  bool mirrored = false;
};

}  // namespace panel
