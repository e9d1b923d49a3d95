#pragma once

// The defined dynamic symbols of a shared library as `nm` lists them, for the
// tests that check a library exports its API and nothing else. Demangled,
// C++ exports read as their signatures.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace instrument_test {

inline std::vector<std::string> DynamicSymbols(const char* nm, const char* library, bool demangled) {
  const std::string command = std::string(nm) + " -D" + (demangled ? "C" : "") +
                              " --defined-only --format=posix '" + library + "'";
  std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(command.c_str(), "r"), &pclose);
  std::vector<std::string> symbols;
  if (!pipe) return symbols;
  char line[4096];
  while (std::fgets(line, sizeof(line), pipe.get()) != nullptr) {
    const std::string text(line);
    symbols.push_back(text.substr(0, text.find(' ')));
  }
  return symbols;
}

}  // namespace instrument_test
