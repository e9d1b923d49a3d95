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
// - opening takes the first free channel pair (Initialize), with a 2 ms data
//   latency, and involves no port cycle (SetupInitialState does nothing);
// - there is no tracking-generator accessory (TG() must not be called).
// Every command the kq link offers is reached through the base class and
// framed in this dialect. Every wait on the unit is bounded: the polling
// reads by their 100,000 us budgets, the others by the channels' read
// time-outs. Sleeps go through SystemSleep.
//
// Threading: as the kq link, one operation at a time.

#include <complex>
#include <cstdint>

#include "kq/core/transport/device_interface.h"

namespace kqarm {

using Complex32 = std::complex<float>;

class DeviceInterface : public kq::DeviceInterface {
 public:
  // Pages of the paged flash dump per model family; a KQ10's page 0 is its
  // EEPROM image.
  static constexpr int kKQ10FlashPages = 115;
  static constexpr int kKQ30FlashPages = 141;
  static constexpr int kFlashPageBytes = 4096;
  // What a page read delivers: a 4-byte word, then the page.
  static constexpr int kFlashPageReadBytes = 4100;
  // Block bytes the paged dump writes.
  static constexpr int kKQ10PagedBlockBytes = (kKQ10FlashPages - 1) * kFlashPageBytes;
  static constexpr int kKQ30PagedBlockBytes = kKQ30FlashPages * kFlashPageBytes;

  DeviceInterface();

  // n samples from raw little-endian int16 pairs, scaled by 2^-15.
  static void ConvertRawTo32fc(const std::uint8_t* raw, Complex32* out, int n);
  // The next n samples of a fast sweep: 1, or 0 when they did not come in
  // the wait budget of 100,000 us (nothing read) or a read came short (out
  // then holds nothing to use).
  int GetPartialData(Complex32* out, int n);
  // The next 4096 samples of a stream (8 packets): 0, or -1 when they did
  // not come within one budget of 100,000 us or a read came short.
  int GetStreamingPacket(Complex32* out);
  // One capture of count samples: 0, 5 (time-out or short read; received
  // data discarded) or 6 (bad stream header; the stream is stopped and the
  // received data discarded). A count below 1 reads nothing after the
  // header and returns 0.
  int GetSomeData(Complex32* out, int count, unsigned unusedArg = 0);
  // A streamed capture of count / 4096 whole stream packets: 0, or -1 when a
  // packet did not come (the stream is stopped and drained either way).
  int FillHeapData(Complex32* out, int count);
  // Fast sweep over LO step indices start..stop, descending when reverse is
  // set (or stop < start), n samples per step (a power of two, at least 2).
  // The LO is first tuned to the lower step. Returns 1.
  int SendFastSweepCommand(int start, int stop, bool reverse, int n);
  // The flash dump, page by page: KQ10 page 0 into eeprom (kEepromBytes) and
  // the rest into block (kKQ10PagedBlockBytes), KQ30 every page into block
  // (kKQ30PagedBlockBytes). False unless every page arrived whole; a dump
  // that breaks off must not be parsed, so the caller then discards both.
  bool ReadBinFile(std::uint8_t* eeprom, std::uint8_t* block, bool kq30) override;
};

}  // namespace kqarm
