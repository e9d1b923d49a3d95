#pragma once

// An assertion that stays active in release builds. The libraries treat a
// violated precondition as a programming error of the caller: the report names
// the condition, the function and the source, goes to standard error, and the
// process aborts. Unlike <cassert>, NDEBUG does not switch it off.

namespace platform {

[[noreturn]] void AssertionFailed(const char* condition, const char* function,
                                  const char* source, int line) noexcept;

}  // namespace platform

// `source` is the short name of the source the check belongs to (for example
// "dsp_vector"); reports name sources that way rather than by path.
#define ALWAYS_ASSERT(source, condition)                                         \
  ((condition) ? static_cast<void>(0)                                            \
               : ::platform::AssertionFailed(#condition, __func__, (source), __LINE__))
