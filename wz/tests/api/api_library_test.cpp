// The shipped library as a client loads it: its exports, and nothing else.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "wz/core/wz_api.h"
#include "instrument/tests/support/dynamic_symbols.h"

extern "C" const char* WzCClientErrorText(int status);
extern "C" int WzCClientStatusSize(void);

namespace {

// Defined dynamic symbols of the library, demangled.
std::vector<std::string> ExportedSymbols() { return instrument_test::DynamicSymbols(NM_PROGRAM, WZ_API_LIBRARY, true); }

TEST(WzApiLibrary, LoadsAndAnswers) {
  void* library = dlopen(WZ_API_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  // Each function is called through its declared type, as a client's
  // compiler calls it.
  auto errorString = reinterpret_cast<decltype(&wzGetErrorString)>(dlsym(library, "wzGetErrorString"));
  ASSERT_NE(errorString, nullptr);
  EXPECT_STREQ(errorString(wzUSBTimeoutErr), "USB timeout error");
  using Version = const char* (*)();
  auto version = reinterpret_cast<Version>(dlsym(library, "wzGetAPIVersion"));
  ASSERT_NE(version, nullptr);
  EXPECT_STREQ(version(), "5.0.12");
  // The helpers it shares with the other libraries stay inside.
  EXPECT_EQ(dlsym(library, "_ZN10instrument16InitializeLIBUSBEv"), nullptr);
  EXPECT_EQ(dlsym(library, "_ZN10instrument13GetEpochNanosEv"), nullptr);
  dlclose(library);
}

TEST(WzApiLibrary, ExportsOnlyTheWzInterface) {
  const std::vector<std::string> symbols = ExportedSymbols();
  ASSERT_FALSE(symbols.empty());
  for (const std::string& s : symbols) {
    EXPECT_TRUE(s.rfind("wz", 0) == 0 && s.rfind("wz::", 0) != 0) << s << ": not an export of the interface";
  }
}

TEST(WzApiLibrary, CClientsShareTheStatusType) {
  EXPECT_EQ(WzCClientStatusSize(), static_cast<int>(sizeof(int32_t)));
  EXPECT_STREQ(WzCClientErrorText(8), "Sweep uncalibrated, data invalid or incomplete.");
}

}  // namespace
