/*
 * Gives an example run a fresh data folder and a fake clock, and undoes both at the end.
 */
#include "examples/support/example_support.h"

#include <stdlib.h>

#include <filesystem>

#include "instrument/base/clock_test_hooks.h"
#include "platform/data_folder/data_folder_test_hooks.h"
#include "sim/ftdi/bus.h"
#include "sim/usb/bus.h"

namespace example {

SimulatedBench::SimulatedBench(const char* name) {
  std::string folder = (std::filesystem::temp_directory_path() / (std::string(name) + "XXXXXX")).string();
  // mkdtemp writes the unique name over the six X's in place; on failure folder_ stays empty,
  // which is what Ready() tests.
  if (mkdtemp(folder.data()) == nullptr) {
    std::perror("making the data folder");
    return;
  }
  folder_ = folder + "/";
  OverrideProgramDataPathForTesting(folder_);
  // Streams stamp their samples from the wall clock, here a fixed moment.
  instrument::UseFakeClockForTesting(1'700'000'000'000'000'000ull, 1000);
}

SimulatedBench::~SimulatedBench() {
  sim::usb::Bus::UnplugAll();
  sim::ftdi::ResetBus();
  instrument::UseRealClockForTesting();
  // A failed constructor set no override and left no folder.
  if (Ready()) {
    OverrideProgramDataPathForTesting("");
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
}

}  // namespace example
