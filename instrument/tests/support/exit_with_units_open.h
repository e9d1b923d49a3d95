#pragma once

// A client process that ends with a unit still open must end cleanly: status
// 0 and no sanitizer report. Programs end that way all the time (an
// exception, exit() from a handler, a crash elsewhere in the caller), and the
// library's process-wide objects (device tables, the set of open units, the
// data folder, loggers, plan caches) must then outlive every device and every
// call still running on another thread.
//
// Each case runs in a child process of its own (the threadsafe death-test
// style starts the test executable again), so the process-wide objects are
// built in the order the case builds them and destroyed by the child's own
// exit. Under an emulator, which cannot start the executable again, the child
// is forked instead: CTest runs each case in a process of its own that has
// only set the fixture up when it forks, so the child still builds every
// process-wide object itself. Every case first makes a call on a handle with no unit, so that the
// library's device table is built before the open builds the set of open
// units: the order in which a table destroyed at exit outlives that set.
//
// A library instantiates the suite with a fixture of its own, which the
// suite's fixture derives from:
//
//   class ZrExitClient : public ::testing::Test {   // or the library's fixture
//    protected:
//     void UseFreeHandle();     // a call on a handle that holds no unit
//     int Open();               // attaches a simulated unit and opens it: its
//                               // handle, or -1
//     void Start(int handle);   // leaves the unit working, so that its
//                               // threads still run while the process exits
//     void Use(int handle);     // a short call on the handle and a listing
//     void LeaveNoFiles();      // removes the files the fixture made: the
//                               // child ends without running destructors
//   };
//   INSTANTIATE_TYPED_TEST_SUITE_P(Zr, ExitWithUnitsOpen, ZrExitClient);
//
// The fixture is set up in the parent and in the child, but the unit is
// attached and opened in the child only. A step that fails aborts the child,
// which the expected exit status then reports.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace instrument_test {

template <typename Client>
class ExitWithUnitsOpen : public Client {
 protected:
  // A forked child would share the process-wide objects the parent built in
  // earlier tests, in the parent's order.
#if VANTREL_TESTS_UNDER_EMULATOR
  ExitWithUnitsOpen() { GTEST_FLAG_SET(death_test_style, "fast"); }
#else
  ExitWithUnitsOpen() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
#endif

  // The unit open, working and used once, the device table built before it.
  int OpenedAndWorking() {
    this->UseFreeHandle();
    const int handle = this->Open();
    if (handle < 0) {
      std::fputs("the simulated unit did not open\n", stderr);
      std::abort();
    }
    this->Start(handle);
    this->Use(handle);
    return handle;
  }

  [[noreturn]] void Exit() {
    this->LeaveNoFiles();
    std::exit(0);
  }

  // Text of an AddressSanitizer, LeakSanitizer, ThreadSanitizer or
  // UndefinedBehaviorSanitizer report.
  static ::testing::Matcher<const std::string&> NoSanitizerReport() {
    return ::testing::Not(::testing::ContainsRegex("Sanitizer|runtime error"));
  }
};

TYPED_TEST_SUITE_P(ExitWithUnitsOpen);

// What returning from main does: exit() on the main thread.
TYPED_TEST_P(ExitWithUnitsOpen, ExitOnTheMainThread) {
  EXPECT_EXIT(
      {
        this->OpenedAndWorking();
        this->Exit();
      },
      ::testing::ExitedWithCode(0), this->NoSanitizerReport());
}

// The main thread keeps calling into the library while another thread exits:
// the calls meet the process-wide objects during and after their teardown.
TYPED_TEST_P(ExitWithUnitsOpen, ExitOnAnotherThreadDuringCalls) {
  EXPECT_EXIT(
      {
        const int handle = this->OpenedAndWorking();
        std::atomic<int> calls{0};
        std::thread([&] {
          while (calls.load() < 3) std::this_thread::yield();
          this->Exit();
        }).detach();
        for (;;) {
          this->Use(handle);
          calls.fetch_add(1);
        }
      },
      ::testing::ExitedWithCode(0), this->NoSanitizerReport());
}

// The main thread waits outside the library while another thread exits; the
// unit's own threads keep running.
TYPED_TEST_P(ExitWithUnitsOpen, ExitOnAnotherThreadBetweenCalls) {
  EXPECT_EXIT(
      {
        this->OpenedAndWorking();
        std::thread([&] { this->Exit(); }).join();
      },
      ::testing::ExitedWithCode(0), this->NoSanitizerReport());
}

REGISTER_TYPED_TEST_SUITE_P(ExitWithUnitsOpen, ExitOnTheMainThread, ExitOnAnotherThreadDuringCalls,
                            ExitOnAnotherThreadBetweenCalls);

}  // namespace instrument_test
