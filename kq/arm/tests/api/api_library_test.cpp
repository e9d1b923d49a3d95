// The shipped ARM library as a client loads it: it exports exactly the
// functions its public header declares (with the shared part), and it shares
// a process with libkq_api, whose exports carry the same names, without
// either library's code standing in for the other's.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "kq/arm/core/kq_api_arm.h"
#include "instrument/tests/support/dynamic_symbols.h"

namespace kqarm_test {
namespace {

std::set<std::string> ExportedSymbols(const char* library) {
  const std::vector<std::string> symbols = instrument_test::DynamicSymbols(NM_PROGRAM, library, false);
  return {symbols.begin(), symbols.end()};
}

// The function names a header declares for export: each line that begins
// with the export marker names one function.
void AddDeclaredFunctions(const std::string& header, std::set<std::string>* names) {
  std::ifstream in(header);
  ASSERT_TRUE(in) << header;
  const std::regex declaration(R"(^KQ_API\s+[^(]*?\b(\w+)\s*\()");
  std::smatch match;
  for (std::string line; std::getline(in, line);) {
    if (std::regex_search(line, match, declaration)) names->insert(match[1]);
  }
}

template <typename Function>
Function Lookup(void* library, const char* name) {
  return reinterpret_cast<Function>(dlsym(library, name));
}

TEST(KqArmLibrary, ExportsExactlyTheDeclaredInterface) {
  std::set<std::string> declared;
  AddDeclaredFunctions(KQ_API_COMMON_HEADER, &declared);
  AddDeclaredFunctions(KQ_API_ARM_HEADER, &declared);
  ASSERT_GT(declared.size(), 40u);
  EXPECT_EQ(declared.count("kqEnableExternalReference"), 1u);
  EXPECT_EQ(declared.count("kqSetCalFilePath"), 0u) << "an export of the kq library only";
  EXPECT_EQ(ExportedSymbols(KQ_API_ARM_LIBRARY), declared);
}

TEST(KqArmLibrary, LoadsAndAnswersWithoutAUnit) {
  void* library = dlopen(KQ_API_ARM_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  const auto version = Lookup<const char* (*)()>(library, "kqGetAPIVersion");
  const auto text = Lookup<const char* (*)(kqStatus)>(library, "kqGetErrorString");
  const auto close = Lookup<kqStatus (*)(int)>(library, "kqCloseDevice");
  ASSERT_TRUE(version && text && close);
  EXPECT_STREQ(version(), "3.0.5");
  EXPECT_STREQ(text(kqIncompatibleFirmwareErr), "Incompatible firmware version");
  EXPECT_EQ(close(0), kqDeviceNotOpenErr);
  EXPECT_EQ(dlsym(library, "_ZN10instrument13GetEpochNanosEv"), nullptr) << "helpers stay inside";
  EXPECT_EQ(dlsym(library, "FT_Open"), nullptr);
  EXPECT_EQ(dlclose(library), 0);
}

#ifdef KQ_API_LIBRARY
// Both libraries in the global namespace, where a symbol of one could bind
// the other's calls: each still answers from its own code and tables.
TEST(KqArmLibrary, SharesAProcessWithTheKqLibrary) {
  void* kq = dlopen(KQ_API_LIBRARY, RTLD_NOW | RTLD_GLOBAL);
  ASSERT_NE(kq, nullptr) << dlerror();
  void* arm = dlopen(KQ_API_ARM_LIBRARY, RTLD_NOW | RTLD_GLOBAL);
  ASSERT_NE(arm, nullptr) << dlerror();

  using Version = const char* (*)();
  using Text = const char* (*)(kqStatus);
  using Open = kqStatus (*)(int*);
  EXPECT_STREQ(Lookup<Version>(kq, "kqGetAPIVersion")(), "3.0.11");
  EXPECT_STREQ(Lookup<Version>(arm, "kqGetAPIVersion")(), "3.0.5");
  EXPECT_STREQ(Lookup<Text>(kq, "kqGetErrorString")(kqUSBCommErr), "USB communications error");
  EXPECT_STREQ(Lookup<Text>(arm, "kqGetErrorString")(kqUSBCommErr), "");
  // Each open reaches its own table and link: with no unit attached, the
  // kq library finds none to list and the ARM build no free pair.
  int device = 5;
  EXPECT_EQ(Lookup<Open>(kq, "kqOpenDevice")(&device), kqDeviceNotFoundErr);
  EXPECT_EQ(device, 5);
  EXPECT_EQ(Lookup<Open>(arm, "kqOpenDevice")(&device), kqDeviceNotFoundErr);
  EXPECT_EQ(device, 0);
  EXPECT_EQ(dlsym(arm, "kqGetProductID"), nullptr);

  EXPECT_EQ(dlclose(arm), 0);
  EXPECT_EQ(dlclose(kq), 0);
}
#endif

}  // namespace
}  // namespace kqarm_test
