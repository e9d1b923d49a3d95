#pragma once

// The JD20 serial protocol: one function per exchange. Letters are ASCII, DAC
// codes go high byte first, 32-bit values little-endian. Each function makes
// its exchange once and answers jdCommErr when it fails or the reply does not
// pass its check; outputs are written only on success.

#include "jd/core/jd_api.h"
#include "platform/win32/win32.h"

#include <cstdint>

namespace jd {

// 'E' then '1' (off) or '3' (on); the device answers 'E'.
JdStatus SetOutput(HANDLE port, bool enable);

// 'T'; the device answers 'T'.
JdStatus Trigger(HANDLE port);

// 'V', '0', then the low 16 bits of code; the device answers 'V'.
JdStatus SetVccCode(HANDLE port, int code);

// 'v', then the low 16 bits of code; the device answers 0x00.
JdStatus SetVtuneCode(HANDLE port, int code);

// 'R' and the digit of channel (1 .. 4); the device answers 'R'.
JdStatus SelectChannel(HANDLE port, int channel);

// 'r'; the device answers 'r' and the selected channel's unsigned 16-bit reading.
JdStatus ReadChannel(HANDLE port, std::uint16_t* reading);

// "Srhs"; the device echoes it and adds serial number and firmware version.
JdStatus ReadIdentity(HANDLE port, std::uint32_t* serial, std::uint32_t* firmware);

// "Swhs", serial number, firmware version; the device echoes all 12 bytes.
JdStatus WriteIdentity(HANDLE port, std::uint32_t serial, std::uint32_t firmware);

// 'C', 'r', field; the device echoes those 3 bytes, adds a byte of no meaning
// and the field's 4 bytes (raw bits: int32 for field 0, float32 after).
JdStatus ReadCalibrationField(HANDLE port, int field, std::uint32_t* bits);

// 'C', 'w', field, 0, the 4 bytes; the device echoes the first 3 and returns
// the value it stored, which must equal the one written: as an integer for
// field 0, as a float for the others (so -0 matches +0 and NaN never matches).
JdStatus WriteCalibrationField(HANDLE port, int field, std::uint32_t bits);

}  // namespace jd
