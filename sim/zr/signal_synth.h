#pragma once

// The fast sweep's spectra as a simulated zr unit computes them: the FFT the
// instrument runs on its converter's 250 MS/s complex samples, one spectrum per
// "initiate THz sweep" word, fetched in 8192-byte result blocks.
//
// From the protocol:
//   register 0x030   FFT size N, a power of two 512..16384 (anything else: no
//                    spectrum, the blocks read the lowest level)
//   0x2000 + i       the first N/2 window values x 2^17; the window is
//                    symmetric, so the unit mirrors them
//   register 0x03C   the IF filter's mode word; bit 3 routes the converter's
//                    band through its 125 MHz offset (every converted band,
//                    and the low band's 125 MHz path), so the converter's
//                    0 Hz sits at the LO plus 125 MHz, modulo its 250 MHz rate
//   word 0x15        captures N samples at the current tuning and computes
//                    their windowed spectrum
//   word 0x25 seg    sends block seg of a spectrum: 4096 little-endian int16
//                    levels in hundredths of a dB, natural FFT order (0 Hz
//                    first); a bin past N reads the lowest level
// The unit keeps its spectra in order: a run of fetches whose segment numbers
// start over moves on to the next spectrum, so each step's result is read
// while the unit computes the next one.
//
// Levels: 10 log10 |X / 2048|² of the unnormalised windowed transform (the
// unit's fixed-point FFT drops 11 bits), with the converter gain of the I/Q
// stream (IQStreamSynth::kFullScaleDbm: that level fills full scale): a tone
// in the middle of a bin reads its level plus 20 log10(sum of the window /
// 2048) below full scale. Noise: the scene's density over 250 MHz.
//
// Thread-safety: none; the instrument calls it under its own mutex.

#include <complex>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

#include "sim/zr/signal_scene.h"

namespace sim::zr {

class FastSweepSynth {
 public:
  static constexpr std::size_t kBlockBytes = 8192;
  static constexpr int kLevelsPerBlock = 4096;
  static constexpr std::uint16_t kFFTSizeRegister = 0x030;
  static constexpr std::uint16_t kIFModeRegister = 0x03C;
  static constexpr std::uint16_t kWindowRegister = 0x2000;

  explicit FastSweepSynth(std::uint64_t noiseSeed = 0x2545F4914F6CDD1Dull);

  // Word 0x15: one spectrum of `scene` with the unit's registers and the LO
  // its front-end words tune (Hz; 0 on the low band), its first sample at
  // clock count `clock`. Returns the clock ticks the capture took.
  std::uint64_t Compute(std::span<const std::uint32_t> registers, const SignalScene& scene, double loHz,
                        std::uint64_t clock);

  // Word 0x25 with segment `segment`: that block of the spectrum being read.
  void WriteSegment(int segment, std::span<std::uint8_t, kBlockBytes> block);

  // The run program restarts: no spectra kept.
  void Reset();

 private:
  // The most spectra the unit holds; older ones are dropped.
  static constexpr std::size_t kMaxKept = 8;

  double Gaussian();

  std::deque<std::vector<std::int16_t>> spectra_;
  bool reading_ = false;  // a fetch run is under way on the front spectrum
  int lastSegment_ = 0;
  std::uint64_t noiseState_;
  std::vector<std::complex<double>> samples_;   // scratch
  std::vector<std::complex<double>> twiddles_;  // of the last FFT size
};

}  // namespace sim::zr
