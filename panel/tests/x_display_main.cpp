// The window tests need an X display: without one, the test binary runs
// itself again under a virtual X server (xvfb-run picks a free display).
// Listing the tests needs none.

#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

// GTK and the font libraries under it keep their caches until the process
// ends; the leak checker is told to let those be (ours are still checked).
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libpango\n"
         "leak:libgtk-x11-2.0.so\n"
         "leak:libgdk-x11-2.0.so\n"
         "leak:libglib-2.0.so\n"
         "leak:libgobject-2.0.so\n";
}

// Fontconfig, loaded by a GTK helper thread, is not built for the thread
// checker, which then sees races inside it that are none of the panel's.
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_suppressions() {
  return "race:libfontconfig.so\n"
         "race:libpango\n";
}

namespace {

// A GTK or GLib critical or warning means the panel misused the toolkit:
// it fails the running test (those the panel itself silences while GTK
// starts never come here).
void FailOnToolkitComplaint(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer) {
  if ((level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING)) != 0) {
    ADD_FAILURE() << (domain != nullptr ? domain : "") << ": " << message;
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool listing = false;
  for (int i = 1; i < argc; ++i) listing = listing || std::strcmp(argv[i], "--gtest_list_tests") == 0;
  const char* display = std::getenv("DISPLAY");
  if (!listing && (display == nullptr || *display == '\0')) {
    std::vector<char*> args = {const_cast<char*>("xvfb-run"), const_cast<char*>("-a")};
    for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    execvp("xvfb-run", args.data());
    return 127;  // xvfb-run is not installed
  }
  ::testing::InitGoogleTest(&argc, argv);
  g_log_set_default_handler(FailOnToolkitComplaint, nullptr);
  return RUN_ALL_TESTS();
}
