#pragma once

namespace instrument {

// Scanners over counted text, for the GPS sentence parsers: the aux blocks hold
// NMEA text that need not be terminated.

// First position p in 0..haystackLen - needleLen where the needleLen bytes of
// needle match (bytes compared as they are, no terminator looked for); null
// when there is none or haystackLen < needleLen; haystack itself when
// needleLen < 1.
char* strstr_len(char* haystack, int haystackLen, const char* needle, int needleLen);

// Splits one field off *cursor: terminates it at the first delimiter and moves
// *cursor past that delimiter, or sets *cursor to null at the end of the text.
// Returns the field (empty between two adjacent delimiters); null when cursor
// or *cursor is null.
char* strsep_sc(char** cursor, char delimiter);

}  // namespace instrument
