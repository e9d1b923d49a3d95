/*
 * Walks the command line once, left to right, over an Options that already holds the defaults.
 * Each value is found as text, then converted by the C library, whose end pointer shows whether
 * anything was left unread. A repeated option overwrites the earlier one.
 */
#include "sim/soak/options.h"

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>

namespace soak {
namespace {

[[noreturn]] void Usage(const char* program) {
  std::fprintf(stderr, "usage: %s [--seed N] [--seconds S] [--verbose]\n", program);
  std::exit(2);
}

// The value of `--name V` or `--name=V` at argv[i] (advancing i past V), or
// null when argv[i] is another argument.
const char* ValueOf(std::string_view name, int argc, char** argv, int& i) {
  const std::string_view argument = argv[i];
  if (argument == name) {
    if (i + 1 >= argc) Usage(argv[0]);
    return argv[++i];
  }
  // The size test comes first so that the index after the name stays inside the view.
  if (argument.size() > name.size() && argument.starts_with(name) && argument[name.size()] == '=') {
    return argv[i] + name.size() + 1;
  }
  return nullptr;
}

}  // namespace

Options ParseOptions(int argc, char** argv) {
  Options options;
  bool seeded = false;
  for (int i = 1; i < argc; ++i) {
    char* end = nullptr;
    if (std::string_view(argv[i]) == "--verbose") {
      options.verbose = true;
      continue;
    }
    if (const char* seed = ValueOf("--seed", argc, argv, i)) {
      options.seed = std::strtoull(seed, &end, 10);
      seeded = true;
    } else if (const char* seconds = ValueOf("--seconds", argc, argv, i)) {
      options.seconds = std::strtod(seconds, &end);
      // Negated so that NaN, which strtod can return, is refused along with zero and negatives.
      if (!(options.seconds > 0.0)) Usage(argv[0]);
    } else {
      Usage(argv[0]);
    }
    if (end == nullptr || *end != '\0') Usage(argv[0]);
  }
  if (!seeded) {
    std::random_device entropy;
    // Keeps a drawn seed to 12 digits at most.
    options.seed = (std::uint64_t{entropy()} << 32 | entropy()) % 1000000000000ull;
  }
  return options;
}

}  // namespace soak
