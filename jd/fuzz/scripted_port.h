#pragma once

// The Win32 port calls (win32.h) over a script of the bytes a device sends, in
// place of the serial layer: linked into the reply fuzz target so that one
// input drives a whole session in memory, with no terminal and no waits.
//
// Every write is taken whole. Each read takes the next bytes of the script; a
// read past its end moves fewer bytes, as a port's time-out does. A purge
// discards nothing: each byte of the script counts as arriving after the
// request before it, the case where a late reply or noise still reaches the
// next exchange. Sleep returns at once; CreateFileA and QueryDosDeviceA know no
// port, and the scripted port's name is "scripted port".

#include "platform/win32/win32.h"

#include <cstdint>
#include <span>

namespace jd_fuzz {

// The port whose reads deliver script, valid until the next call. The script
// is not copied.
HANDLE OpenScriptedPort(std::span<const std::uint8_t> script);

}  // namespace jd_fuzz
