#pragma once

// Runs a piece of a test on a thread without some of root's capabilities, so
// that the checks they pass bind: a file of mode 000 really may not be opened
// (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH), a terminal in exclusive mode really
// refuses another open (CAP_SYS_ADMIN). The tests may run as root; the thread
// drops the capabilities from its effective set. Linux keeps capabilities per
// thread, so the rest of the test process keeps its own, and a thread that
// never had them loses nothing.

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <initializer_list>
#include <thread>

namespace win32_test {

// On the calling thread only.
inline bool DropCapabilities(std::initializer_list<int> capabilities) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct sets[_LINUX_CAPABILITY_U32S_3]{};
  if (syscall(SYS_capget, &header, sets) != 0) {
    return false;
  }
  for (const int capability : capabilities) {
    sets[CAP_TO_INDEX(capability)].effective &= ~CAP_TO_MASK(capability);
  }
  return syscall(SYS_capset, &header, sets) == 0;
}

// Runs body() on a thread of its own without capabilities and joins it.
template <typename Body>
void RunWithoutCapabilities(std::initializer_list<int> capabilities, const Body& body) {
  std::thread worker([&capabilities, &body] {
    if (!DropCapabilities(capabilities)) {
      ADD_FAILURE() << "could not drop the capabilities";
      return;
    }
    body();
  });
  worker.join();
}

template <typename Body>
void RunWithoutFileAccessOverride(const Body& body) {
  RunWithoutCapabilities({CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}, body);
}

// Without the override of a terminal's exclusive mode.
template <typename Body>
void RunWithoutExclusiveModeOverride(const Body& body) {
  RunWithoutCapabilities({CAP_SYS_ADMIN}, body);
}

}  // namespace win32_test
