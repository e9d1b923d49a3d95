#pragma once

// The RF synthesizer of both generator models: an LMX2594 fractional-N PLL
// with a 160 MHz phase detector and a 7.5 … 15 GHz VCO. The library never
// talks to it directly: it appends 24-bit register frames (register << 16 |
// value) to the command stream as opcode-0x0D words, and the unit shifts
// them into the chip at their place in the stream.

#include "qra/core/frontend/vco_table.h"
#include "qra/core/transport/command_words.h"

namespace qra {

class LMX2594 {
 public:
  // The synthesizer's start-up: a control word, a wait of 2050 DAC clocks and
  // the 19 initialisation frames. Sent once, in the open command.
  static void AddInitialize(CommandWords& words);

  // Appends the retune frames for an RF frequency in MHz. The VCO start
  // codes come from the VCO table when it is present (rows whose core is not
  // one of the chip's seven are ignored) and from the chip's core tables
  // otherwise. A QRA80 at or below 17.5 MHz gets no frames: that band is
  // made digitally. With digitalTuning, mhz receives the frequency the
  // frames really program (the fractional divider's resolution is 1/3 Hz of
  // VCO frequency). Returns whether that frequency differs from the request.
  static bool SetFrequency(CommandWords& words, double& mhz, bool digitalTuning, bool isQRA80,
                           const QraCBBData& table);

  // The frequency, in Hz, that SetFrequency would program; the request
  // itself without digital tuning.
  static double GetHWFrequency(double hz, bool digitalTuning, bool isQRA80, const QraCBBData& table);
};

}  // namespace qra
