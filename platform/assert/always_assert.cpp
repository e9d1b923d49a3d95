/*
 * Prints the failed condition and its place to standard error, flushes it so the report is out,
 * then aborts the process.
 */
#include "platform/assert/always_assert.h"

#include <cstdio>
#include <cstdlib>

namespace platform {

void AssertionFailed(const char* condition, const char* function, const char* source,
                     int line) noexcept {
  std::fprintf(stderr, "Assertion failed: (%s), function %s, file %s, line %d.\n", condition,
               function, source, line);
  std::fflush(stderr);
  std::abort();
}

}  // namespace platform
