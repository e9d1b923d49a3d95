#pragma once

// The ARM build's link to a KQ10 or KQ30 analyzer: the kq link speaking the
// older form of the command protocol and reading the data channel with short,
// microsecond-sized waits, delivering single-precision samples.
//
// What differs from the kq link:
// - framing: each frame carries the ones' complement of the opcode in front
//   of the opcode and payload; no command is followed by a pause;
// - the fast sweep starts with 'w' (low step, step count with the direction
//   in bit 7, samples per step as an exponent) after a quick LO tuning;
// - captures, packets and stream reads deliver std::complex<float>;
// - the flash dump is read page by page;
// - opening takes the first free channel pair, with a 2 ms data latency, and
//   involves no port cycle.
// Every command the kq link offers is reached through the base class and
// framed in this dialect.

#include <complex>
#include <cstdint>

#include "kq/core/transport/usb_interface.h"

namespace kqarm {

using Complex32 = std::complex<float>;

class USBInterface : public kq::USBInterface {
 public:
  USBInterface();

  // n samples from raw little-endian int16 pairs, scaled by 2^-15.
  static void ConvertRawTo32fc(const std::uint8_t* raw, Complex32* out, int n);
  // The next n samples of a fast sweep: 1, or 0 when they did not come in
  // the wait budget (nothing read).
  int GetPartialData(Complex32* out, int n);
  // The next 4096 samples of a stream: 0, or -1 when they did not come.
  int GetStreamingPacket(Complex32* out);
  // One capture of count samples: 0, 5 (time-out; received data
  // discarded) or 6 (bad stream header; the stream is stopped).
  int GetSomeData(Complex32* out, int count, unsigned unusedArg = 0);
  // A streamed capture of count / 4096 whole stream packets: 0 or -1.
  int FillHeapData(Complex32* out, int count);
  // Fast sweep over LO step indices start..stop, descending when reverse is
  // set (or stop < start), n samples per step (a power of two). Returns 1.
  int SendFastSweepCommand(int start, int stop, bool reverse, int n);
  // The flash dump, page by page: KQ10 page 0 into eeprom and the rest into
  // block, KQ30 every page into block. False unless every page arrived.
  bool ReadBinFile(std::uint8_t* eeprom, std::uint8_t* block, bool kq30);
};

}  // namespace kqarm
