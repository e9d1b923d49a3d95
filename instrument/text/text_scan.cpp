/*
 * Searches counted text and cuts fields off in place; strsep_sc writes into the caller's buffer
 * and, unlike strstr_len, relies on a terminator.
 */
#include "instrument/text/text_scan.h"

#include <cstring>

namespace instrument {

char* strstr_len(char* haystack, int haystackLen, const char* needle, int needleLen) {
  if (needleLen < 1) return haystack;
  if (haystackLen < needleLen) return nullptr;
  const size_t n = static_cast<size_t>(needleLen);
  // Lengths 5 and 3 try p = 0 to 2, keeping memcmp inside the haystack.
  for (int p = 0; p <= haystackLen - needleLen; ++p) {
    if (std::memcmp(haystack + p, needle, n) == 0) return haystack + p;
  }
  return nullptr;
}

char* strsep_sc(char** cursor, char delimiter) {
  if (cursor == nullptr || *cursor == nullptr) return nullptr;
  char* field = *cursor;
  char* p = field;
  while (*p != '\0' && *p != delimiter) ++p;
  if (*p == delimiter) {
    *p = '\0';
    *cursor = p + 1;
  } else {
    *cursor = nullptr;
  }
  return field;
}

}  // namespace instrument
