#pragma once

// The real-time processor of a simulated zr unit: what the instrument's FPGA
// computes for the hardware real-time mode, from the words of the protocol.
//
// Configuration (register file, written by the host before it starts):
//   0x030  FFT size N, a power of two 512..16384 (anything else: the
//          processor is off and sends zeros)
//   0x031  pixel offset, 0x032 pixel gain (IEEE-754 floats): the row of a
//          level x (dB) is trunc((x / 10 + offset) x gain), clamped to 0..255
//   0x033  bits 15-0 the first bin of column 0, bits 31-16 log2 of the bins
//          per column D
//   0x034  bits 15-0 detector mode (3 average, else minimum/maximum), bits
//          31-16 half the FFTs per frame
//   0x2000 + i  the first N/2 window values x 2^17 (the window is symmetric)
// Words:
//   0x10      computes one frame: 2 x (reg 0x034 >> 16) FFTs at 50 % overlap
//             of the band from LO - 250 MHz to the LO (the clock advances by
//             their duration)
//   0x11 seg  selects frame segment seg (0..47); 0x21 sends it (8192 bytes)
//   0x20 seg  sends trace segment seg (0..7, 8192 bytes each)
// Frame: 768 columns of 256 u16 hit counts, column after column; column c
// counts every FFT of bins first + c x D .. + D - 1 on the row of its level.
// Traces: N words in natural FFT order (the centre of the band first): with
// the average detector each word is the float power summed over half the
// frame's FFTs, else an int16 pair of hundredths of dB, minimum in the low
// half.
//
// Levels: bin k of the processor's spectrum (centred order, k = 0 at the low
// edge) lies at LO - 250 MHz + (k + 2) bin widths: the converter's 0 Hz at
// the LO plus 125 MHz, modulo its 250 MHz rate, and the USB units' spectrum
// two bins behind their bin count. A tone adds its power to its nearest bin;
// every bin holds the noise floor over its noise bandwidth. The converter
// gain is the I/Q stream's (IQStreamSynth::kFullScaleDbm fills full scale),
// and the unit's FFT drops 11 bits: a bin reads its level below full scale
// plus 20 log10(sum of the window / 2048), that is the FFT length gain
// 20 log10(N / 2048) less the window loss 20 log10(N / sum of the window).
// The same level every FFT, so minimum and maximum agree.

#include <cstdint>
#include <span>
#include <vector>

#include "sim/zr/signal_scene.h"

namespace sim::zr {

class RealTimeProcessor {
 public:
  static constexpr std::size_t kSegmentBytes = 8192;
  static constexpr int kFrameSegments = 48;
  static constexpr int kTraceSegments = 8;

  RealTimeProcessor();

  // Word 0x10 with the unit's register file, scene and front-end LO (Hz).
  // Returns the 250 MHz clock ticks the frame's FFTs span.
  std::uint64_t ComputeFrame(std::span<const std::uint32_t> registers, const SignalScene& scene,
                             double loHz);
  // Word 0x11.
  void SelectFrameSegment(int segment) { segment_ = segment % kFrameSegments; }
  // Word 0x21: the selected frame segment into `block`.
  void WriteFrameSegment(std::span<std::uint8_t, kSegmentBytes> block) const;
  // Word 0x20: trace segment `segment` (0..7) into `block`.
  void WriteTraceSegment(int segment, std::span<std::uint8_t, kSegmentBytes> block) const;

  // Frames computed since construction.
  std::uint64_t Frames() const { return frames_; }

 private:
  std::vector<std::uint8_t> frame_;
  std::vector<std::uint8_t> traces_;
  int segment_ = 0;
  std::uint64_t frames_ = 0;
};

}  // namespace sim::zr
