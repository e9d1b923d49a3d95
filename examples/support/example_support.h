#pragma once

// What the examples share. Succeeded() is how each client program reports a
// call, as a user's own program would. SimulatedBench is the bench without
// hardware around it, not part of a client program.

#include <cstdio>
#include <string>

namespace example {

// Whether a call succeeded. A failure (a negative status) prints what failed
// with the library's status text; a warning (a positive one) is printed and
// the data it delivered are used.
template <typename Status, typename StatusText>
bool Succeeded(Status status, const char* what, StatusText statusText) {
  if (status < 0) {
    std::fprintf(stderr, "%s failed: %s\n", what, statusText(status));
    return false;
  }
  if (status > 0) std::printf("%s: warning: %s\n", what, statusText(status));
  return true;
}

// A data folder of the run's own for the libraries' calibration caches (a
// fixed name in the shared temporary folder would be shared by two runs at
// once, and could be made in advance by another user), and the host's clock
// and pauses on the fake clock, so that presets and settle times take no
// real time. On destruction every simulated unit leaves its bus (USB and
// FTDI), the real clock is back and the folder is removed. Simulated units
// are attached after it is made.
class SimulatedBench {
 public:
  explicit SimulatedBench(const char* name);
  ~SimulatedBench();
  SimulatedBench(const SimulatedBench&) = delete;
  SimulatedBench& operator=(const SimulatedBench&) = delete;

  // False when the data folder could not be made (the reason is printed).
  bool Ready() const { return !folder_.empty(); }
  // The data folder, with its trailing slash.
  const std::string& Folder() const { return folder_; }

 private:
  std::string folder_;
};

}  // namespace example
