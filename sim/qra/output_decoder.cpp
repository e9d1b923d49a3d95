/*
 * Reduces a recorded word stream to the last value of each synthesizer register and the last
 * control and band words, then computes the output frequency from that snapshot. Parse builds the
 * snapshot, Synthesizer derives VCO and divider from it, and the decoder for each model applies
 * the signal path that follows. A failed check returns at once with ok false and a reason, so
 * later steps can rely on the earlier checks. No state is kept between calls.
 */
#include "sim/qra/output_decoder.h"

#include <array>
#include <iterator>
#include <optional>

namespace sim::qra {
namespace {

// LMX2594 registers.
constexpr int kRegN = 0x24;
constexpr int kRegNumHigh = 0x2A, kRegNumLow = 0x2B;
constexpr int kRegDenHigh = 0x26, kRegDenLow = 0x27;
constexpr int kRegOutputMux = 0x2D;   // bit 11: VCO straight to output A
constexpr int kRegChannelDivider = 0x4B;  // bits 6 … 10: divider code
constexpr int kRegCalibrate = 0x00;   // written last: starts the lock

// Indexed by the divider code, so the order matters: code 1 is 4 and code 4 is 12. The 5-bit field
// can hold up to 31, but the table ends at code 17.
constexpr int kDividers[] = {2, 4, 6, 8, 12, 16, 24, 32, 48, 64, 72, 96, 128, 192, 256, 384, 512, 768};

struct Stream {
  // An empty entry means never written, which differs from a register written with zero.
  std::array<std::optional<uint16_t>, 128> reg;
  int lastRegister = -1;
  std::optional<uint32_t> control;    // last 0x2F word
  std::optional<uint32_t> bandFrame;  // last 0x5D word
  bool anySynthFrame = false;
};

Stream Parse(std::span<const uint32_t> words) {
  Stream s;
  for (const uint32_t w : words) {
    switch (w & 0xFF) {
      case 0x0D: {
        const uint32_t frame = w >> 8;
        // Skipping reads also leaves lastRegister alone, so a read after register 0 does not hide
        // that the lock was started.
        if (frame & 0x800000) break;  // a read
        // Address in bits 16 to 22, value in the low 16: word 0x2400320D gives frame 0x240032,
        // register 0x24 set to 50.
        const int reg = static_cast<int>(frame >> 16) & 0x7F;
        s.reg[static_cast<size_t>(reg)] = static_cast<uint16_t>(frame);
        s.lastRegister = reg;
        s.anySynthFrame = true;
        break;
      }
      case 0x2F:
        s.control = w;
        break;
      case 0x5D:
        s.bandFrame = w;
        break;
      default:
        break;
    }
  }
  return s;
}

DecodedOutput Fail(const char* why) {
  DecodedOutput out;
  out.error = why;
  return out;
}

// The synthesizer's output: VCO and divider from the frames.
DecodedOutput Synthesizer(const Stream& s, bool hasOutputMux) {
  // The output mux register is not required here; when it is absent, the channel divider is used.
  for (const int r : {kRegN, kRegNumHigh, kRegNumLow, kRegDenHigh, kRegDenLow, kRegChannelDivider}) {
    if (!s.reg[static_cast<size_t>(r)]) return Fail("a synthesizer register was never written");
  }
  if (s.lastRegister != kRegCalibrate) return Fail("the frames do not end with register 0, so nothing locks");
  const uint64_t n = *s.reg[kRegN];
  const uint64_t num = uint64_t{*s.reg[kRegNumHigh]} << 16 | *s.reg[kRegNumLow];
  const uint64_t den = uint64_t{*s.reg[kRegDenHigh]} << 16 | *s.reg[kRegDenLow];
  if (den == 0 || num >= den) return Fail("fraction out of range");
  DecodedOutput out;
  // The sum stays exact in 64 bits, since n has 16 bits and den 32. With n 46, num 420e6 and den
  // 480e6 the factor is 46.875, giving 7.5 GHz, which the inclusive limit accepts.
  out.vcoHz = 160e6 * static_cast<double>(n * den + num) / static_cast<double>(den);
  if (out.vcoHz < 7.5e9 || out.vcoHz > 15e9) return Fail("VCO outside 7.5 to 15 GHz");
  const bool direct = hasOutputMux && s.reg[kRegOutputMux] && (*s.reg[kRegOutputMux] & 0x0800);
  if (direct) {
    out.divider = 1;
  } else {
    // The mask drops bit 11 of the register: 0x0840 shifted by 6 is 0x21, masked to code 1,
    // divider 4.
    const int code = (*s.reg[kRegChannelDivider] >> 6) & 0x1F;
    if (code >= static_cast<int>(std::size(kDividers))) return Fail("divider code out of range");
    out.divider = kDividers[code];
  }
  out.ok = true;
  return out;
}

}  // namespace

DecodedOutput DecodeQra50Output(std::span<const uint32_t> words) {
  const Stream s = Parse(words);
  if (!s.control) return Fail("no control word");
  // Bit 20 marks the lower path and stays while the output is muted; bits 18
  // and 19 select the path only when it is not.
  const uint32_t c = *s.control;
  const bool lower = (c >> 20) & 1;
  const bool pathA = (c >> 18) & 1, pathB = (c >> 19) & 1;
  // Both path bits set fails whatever bit 20 says; neither set passes, and bit 20 alone then gives
  // the band.
  if ((pathA && lower) || (pathB && !lower)) return Fail("path bits disagree");
  DecodedOutput out = Synthesizer(s, false);
  if (!out.ok) return out;
  out.band = lower ? 1 : 2;
  const double synthOut = out.vcoHz / out.divider;
  out.outputHz = lower ? synthOut / 2 : synthOut;
  return out;
}

DecodedOutput DecodeQra80Output(std::span<const uint32_t> words) {
  const Stream s = Parse(words);
  if (!s.control) return Fail("no control word");
  const uint32_t c = *s.control;
  const uint32_t amplifier = (c >> 8) & 0xF;
  const int band = static_cast<int>((c >> 16) & 3);  // bit 16: band 1, bit 17: band 2, both: band 3
  if (amplifier == 12 && band == 1) return Fail("muted control word: the band is not shown");
  DecodedOutput out;
  if (band == 0) {
    // Only register writes set this flag, so read frames do not count against the digital band.
    if (s.anySynthFrame) return Fail("synthesizer frames in the digital band");
    out.ok = true;
    out.band = 0;
    out.digital = true;
    return out;
  }
  out = Synthesizer(s, true);
  if (!out.ok) return out;
  // Band 1 halves the synthesizer's output; band 3 doubles it after the
  // synthesizer when the band frame says so.
  out.band = band;
  const double synthOut = out.vcoHz / out.divider;
  if (out.band == 1) {
    out.outputHz = synthOut / 2;
  } else if (out.band == 2) {
    out.outputHz = synthOut;
  } else {
    if (!s.bandFrame) return Fail("no band frame above 6 GHz");
    const bool doubled = *s.bandFrame == 0x0602B65Du;
    if (!doubled && *s.bandFrame != 0x0602AE5Du) return Fail("unknown band frame");
    out.outputHz = doubled ? 2 * synthOut : synthOut;
  }
  return out;
}

}  // namespace sim::qra
