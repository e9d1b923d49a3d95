#pragma once

// The soak program's arguments: the seed of its random choices and how long
// it runs. A run is replayed by giving it the seed another run printed.

#include <cstdint>

namespace soak {

struct Options {
  std::uint64_t seed = 0;
  double seconds = 60.0;
  bool verbose = false;  // prints every cycle's calls and faults
};

// Reads `--seed N`, `--seconds S` (also as --seed=N, --seconds=S) and
// `--verbose`. Without
// a seed, one is drawn from the system's entropy. Prints the usage and exits
// with status 2 on anything else.
Options ParseOptions(int argc, char** argv);

}  // namespace soak
