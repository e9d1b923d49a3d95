// The shipped library as a client loads it: its exports, and nothing else.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "kq/core/kq_api.h"
#include "instrument/tests/support/dynamic_symbols.h"

extern "C" const char* KqCClientErrorText(int status);
extern "C" int KqCClientStatusSize(void);
extern "C" int KqCClientIQPacketSize(void);
extern "C" int KqCClientSelfTestPowerOffset(void);

namespace kq_test {
namespace {

// Defined dynamic symbols of the library, demangled.
std::vector<std::string> ExportedSymbols() { return instrument_test::DynamicSymbols(NM_PROGRAM, KQ_API_LIBRARY, true); }

TEST(KqApiLibrary, LoadsAndAnswers) {
  void* library = dlopen(KQ_API_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  using ErrorString = const char* (*)(kqStatus);
  auto errorString = reinterpret_cast<ErrorString>(dlsym(library, "kqGetErrorString"));
  ASSERT_NE(errorString, nullptr);
  EXPECT_STREQ(errorString(kqUSBCommErr), "USB communications error");
  using Version = const char* (*)();
  auto version = reinterpret_cast<Version>(dlsym(library, "kqGetAPIVersion"));
  ASSERT_NE(version, nullptr);
  EXPECT_STREQ(version(), "3.0.11");
  using Close = kqStatus (*)(int);
  auto close = reinterpret_cast<Close>(dlsym(library, "kqCloseDevice"));
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(close(0), kqDeviceNotOpenErr);
  // The timebase correction functions under their argument-typed names.
  EXPECT_NE(dlsym(library, "_Z23kqSetTimebaseCorrectionid"), nullptr);
  EXPECT_NE(dlsym(library, "_Z23kqGetTimebaseCorrectioniPd"), nullptr);
  // The helpers it shares with the other libraries stay inside.
  EXPECT_EQ(dlsym(library, "_ZN10instrument13GetEpochNanosEv"), nullptr);
  EXPECT_EQ(dlsym(library, "FT_Open"), nullptr);
  dlclose(library);
}

TEST(KqApiLibrary, ExportsOnlyTheKqInterface) {
  const std::vector<std::string> symbols = ExportedSymbols();
  ASSERT_FALSE(symbols.empty());
  for (const std::string& s : symbols) {
    EXPECT_TRUE(s.rfind("kq", 0) == 0 && s.rfind("kq::", 0) != 0)
        << s << ": not an export of the interface";
  }
}

// A C client compiles the header to the same types and record layouts as
// the library.
TEST(KqApiLibrary, CClientsShareTheStatusType) {
  EXPECT_EQ(KqCClientStatusSize(), static_cast<int>(sizeof(kqStatus)));
  EXPECT_EQ(KqCClientIQPacketSize(), static_cast<int>(sizeof(kqIQPacket)));
  EXPECT_EQ(KqCClientSelfTestPowerOffset(), static_cast<int>(offsetof(kqSelfTestResults, highBandPower)));
  EXPECT_STREQ(KqCClientErrorText(-5), "Unable to open any more devices");
}

}  // namespace
}  // namespace kq_test
