#pragma once

// Runs a piece of a test on a thread whose file permission checks bind, so
// that a file of mode 000 really may not be opened. The tests may run as
// root, whose capabilities CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH pass every
// such check; the thread drops them from its effective set. Linux keeps
// capabilities per thread, so the rest of the test process keeps its own, and
// a thread that never had them loses nothing.

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>

namespace win32_test {

// On the calling thread only.
inline bool DropFileAccessOverride() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct sets[_LINUX_CAPABILITY_U32S_3]{};
  if (syscall(SYS_capget, &header, sets) != 0) {
    return false;
  }
  for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
    sets[CAP_TO_INDEX(capability)].effective &= ~CAP_TO_MASK(capability);
  }
  return syscall(SYS_capset, &header, sets) == 0;
}

// Runs body() on a thread of its own without the override and joins it.
template <typename Body>
void RunWithoutFileAccessOverride(const Body& body) {
  std::thread worker([&body] {
    if (!DropFileAccessOverride()) {
      ADD_FAILURE() << "could not drop CAP_DAC_OVERRIDE";
      return;
    }
    body();
  });
  worker.join();
}

}  // namespace win32_test
