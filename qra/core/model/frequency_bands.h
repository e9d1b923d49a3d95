#pragma once

// The RF bands of the two generator models, in MHz. One rule serves the
// control words (filter, path and band bits), the synthesizer plan and the
// calibration tables, which must all agree on where a band starts.

namespace qra {

// Highest frequency made digitally on a QRA80, without the synthesizer: the
// baseband signal is shifted to it by the tuner alone.
constexpr double kQra80DigitalBandTopMHz = 17.5;

// The upper signal path of both models (path A of the QRA50, band 2 of the
// QRA80): 700 to 940 MHz and above 2200 MHz, lower bounds excluded.
constexpr bool IsUpperPath(double mhz) { return (mhz > 700.0 && mhz <= 940.0) || mhz > 2200.0; }

// QRA80 band: 0 at or below 17.5 MHz (digital), 3 above 6000 MHz, 2 on the
// upper path, 1 otherwise.
constexpr int GetBand80(double mhz) {
  if (mhz > 6000.0) return 3;
  if (mhz <= kQra80DigitalBandTopMHz) return 0;
  return IsUpperPath(mhz) ? 2 : 1;
}

}  // namespace qra
