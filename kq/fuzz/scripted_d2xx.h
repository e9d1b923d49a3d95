#pragma once

// The FTDI D2XX calls (platform/ftd2xx/ftd2xx.h) over a script of what one
// analyzer sends, in place of the D2XX layer: linked into the command-link
// fuzz target so that one input drives a whole session in memory, with no
// bridge and no read time-outs to wait for.
//
// The bus holds one analyzer: channel 0 "Vantrel A" (data) and channel 1
// "Vantrel B" (commands), both with the serial text given here followed by
// the channel letter. Every write is taken whole. Each read of the command
// channel takes the next bytes of the script; a read past its end moves
// fewer bytes, as a read time-out does. The data channel and the EEPROM send
// nothing, a purge discards nothing (each script byte counts as arriving
// after the request before it), and no tracking-generator accessory is
// attached.

#include <cstdint>
#include <span>
#include <string_view>

namespace kq_fuzz {

// Attaches the analyzer with serial text `serial` (at most 14 characters
// are kept) whose command channel delivers `script`; both stay valid until
// the next call, which replaces them. Not copied.
void AttachScriptedAnalyzer(std::string_view serial, std::span<const std::uint8_t> script);

}  // namespace kq_fuzz
