#pragma once

// One tuning step of an acquisition plan: what the plan asks of the front end,
// and the band and IF path (ZR80) or sub-band (ZR90) the front end chose,
// which the plan passes on to CommandList::AddFIRCoeffs.

#include <cstdint>

namespace zr {

struct LORFSetup {
  int32_t mode = 0;        // 1 while sweeping a step range, else one frequency
  int32_t reserved = 0;
  double rfHz = 0.0;       // the step's grid frequency
  double loHz = 0.0;
  int32_t atten = 0;       // dB
  int32_t gain = 0;        // the ZR80 uses the low 8 bits
  uint8_t preselector = 0;
  int32_t filter = -1;     // -1 automatic, else the manual preselector filter
  int32_t firstStep = 0;   // sweep step range, read in mode 1
  int32_t lastStep = 0;
  int32_t loIndex = 0;     // 5 * LO step + sub-step, 0..2624
  uint32_t band = 0;       // out
  uint32_t ifPathOrSubBand = 0;  // out: IF path (ZR80) or sub-band (ZR90)
};

}  // namespace zr
