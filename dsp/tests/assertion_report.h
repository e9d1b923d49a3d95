#pragma once

// The text an ALWAYS_ASSERT failure prints, as a death-test pattern: the
// condition exactly as written in the source, the function and the source name.

#include <string>
#include <string_view>

namespace dsp_test {

inline std::string EscapeRegex(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) {
      out += '\\';
    }
    out += c;
  }
  return out;
}

inline std::string AssertionReport(std::string_view condition, std::string_view function,
                                   std::string_view source) {
  return "Assertion failed: \\(" + EscapeRegex(condition) + "\\), function " +
         EscapeRegex(function) + ", file " + EscapeRegex(source) + ", line";
}

}  // namespace dsp_test
