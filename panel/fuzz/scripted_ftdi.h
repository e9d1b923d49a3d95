#pragma once

// The libftdi calls of the panel's link (panel/core/usb_interface.cpp) over a
// script of what one analyzer sends, in place of libftdi: linked into the
// command-link fuzz target so that one input drives a whole session in
// memory.
//
// The bus holds one analyzer, listed with the serial text given here. Every
// write is taken whole. Each read of interface B (the command channel) takes
// the next bytes of the script; once the script is spent, reads fail as on a
// unit that has left the bus, so that the link's read retries end at once
// instead of waiting out their pauses (the count a read returns is the same
// as after a time-out). Interface A sends nothing: its reads fail too. A
// flush discards nothing.

#include <cstdint>
#include <span>
#include <string_view>

namespace panel_fuzz {

// Attaches the analyzer with serial text `serial` (at most 15 characters are
// kept) whose command channel delivers `script`; both stay valid until the
// next call, which replaces them. Not copied.
void AttachScriptedAnalyzer(std::string_view serial, std::span<const std::uint8_t> script);

}  // namespace panel_fuzz
