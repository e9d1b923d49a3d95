// The shipped library as a client loads it: it exports exactly the functions
// its public header declares, and it shares a process with libzr_api without
// either library's symbols standing in for the other's.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "instrument/tests/support/dynamic_symbols.h"
#include "sim/yq/cal_image_builder.h"
#include "yq/core/yq_api.h"
#include "zr/core/zr_api.h"

namespace yq_test {

namespace {

// Defined dynamic symbols of a library, as `nm -D` lists them.
std::set<std::string> ExportedSymbols(const char* library) {
  const std::vector<std::string> symbols = instrument_test::DynamicSymbols(NM_PROGRAM, library, false);
  return {symbols.begin(), symbols.end()};
}

// The function names the public header declares for export: the lines that
// begin with the export marker name one function each.
std::set<std::string> DeclaredFunctions() {
  std::ifstream in(YQ_API_HEADER);
  const std::regex declaration(R"(^YQ_API\s+[^(]*?\b(\w+)\s*\()");
  std::set<std::string> names;
  std::smatch match;
  for (std::string line; std::getline(in, line);) {
    if (std::regex_search(line, match, declaration)) names.insert(match[1]);
  }
  return names;
}

template <typename Function>
Function Lookup(void* library, const char* name) {
  return reinterpret_cast<Function>(dlsym(library, name));
}

// The library a loaded function comes from.
std::string LibraryOf(void* function) {
  Dl_info info{};
  if (dladdr(function, &info) == 0 || info.dli_fname == nullptr) return {};
  return info.dli_fname;
}

TEST(YqSharedLibraryTest, ExportsExactlyTheDeclaredInterface) {
  const std::set<std::string> declared = DeclaredFunctions();
  ASSERT_GT(declared.size(), 80u);
  EXPECT_EQ(declared.count("zrCalDoesCorrectionsExist"), 1u);
  EXPECT_EQ(ExportedSymbols(YQ_API_LIBRARY), declared);
}

TEST(YqSharedLibraryTest, LoadsAndAnswersWithoutAUnit) {
  void* library = dlopen(YQ_API_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  // Each function is called through its declared type, as a client's
  // compiler calls it.
  const auto version = Lookup<decltype(&yqGetAPIVersion)>(library, "yqGetAPIVersion");
  const auto text = Lookup<decltype(&yqGetErrorString)>(library, "yqGetErrorString");
  const auto open = Lookup<decltype(&yqOpenDeviceBySerial)>(library, "yqOpenDeviceBySerial");
  const auto serial = Lookup<decltype(&yqGetSerialNumber)>(library, "yqGetSerialNumber");
  ASSERT_TRUE(version && text && open && serial);
  EXPECT_STREQ(version(), "1.0.5");
  EXPECT_STREQ(text(static_cast<YqStatus>(-10)), "Max devices connected");
  EXPECT_EQ(open(nullptr, 1), -3);
  int value = 0;
  EXPECT_EQ(serial(0, &value), -4);
  EXPECT_EQ(dlsym(library, "_ZN10instrument13GetEpochNanosEv"), nullptr) << "helpers stay inside";
  EXPECT_EQ(dlclose(library), 0);
}

#ifdef ZR_API_LIBRARY
// Both libraries in the global namespace, where a symbol both exported would
// bind to whichever came first: each still answers from its own code.
TEST(YqSharedLibraryTest, SharesAProcessWithTheZrLibrary) {
  void* zr = dlopen(ZR_API_LIBRARY, RTLD_NOW | RTLD_GLOBAL);
  ASSERT_NE(zr, nullptr) << dlerror();
  void* yq = dlopen(YQ_API_LIBRARY, RTLD_NOW | RTLD_GLOBAL);
  ASSERT_NE(yq, nullptr) << dlerror();

  std::vector<std::string> both;
  const std::set<std::string> zrNames = ExportedSymbols(ZR_API_LIBRARY);
  const std::set<std::string> yqNames = ExportedSymbols(YQ_API_LIBRARY);
  std::set_intersection(zrNames.begin(), zrNames.end(), yqNames.begin(), yqNames.end(), std::back_inserter(both));
  EXPECT_TRUE(both.empty()) << "exported by both: " << both.front();

  // The calibration check of each library: the yq one is a C function, the
  // zr ones C++ overloads, and the process finds each in its own library.
  using YqCheck = bool (*)(const YQ70CalData*);
  using ZrCheck = bool (*)(const unsigned char*);
  const auto yqCheck = reinterpret_cast<YqCheck>(dlsym(RTLD_DEFAULT, "zrCalDoesCorrectionsExist"));
  const auto zrCheck = reinterpret_cast<ZrCheck>(dlsym(RTLD_DEFAULT, "_Z25zrCalDoesCorrectionsExistPKh"));
  ASSERT_TRUE(yqCheck && zrCheck);
  EXPECT_EQ(LibraryOf(reinterpret_cast<void*>(yqCheck)), LibraryOf(dlsym(yq, "yqGetAPIVersion")));
  EXPECT_EQ(LibraryOf(reinterpret_cast<void*>(zrCheck)), LibraryOf(dlsym(zr, "zrGetAPIVersion")));
  EXPECT_EQ(dlsym(zr, "zrCalDoesCorrectionsExist"), nullptr) << "the zr library has no C form of its own";

  sim::yq::CalImageBuilder calibrated;
  calibrated.Flat().Date(1704067200).Sign();
  const sim::yq::CalImageBuilder erased;
  EXPECT_TRUE(yqCheck(reinterpret_cast<const YQ70CalData*>(calibrated.Bytes().data())));
  EXPECT_FALSE(yqCheck(reinterpret_cast<const YQ70CalData*>(erased.Bytes().data())));
  EXPECT_FALSE(yqCheck(nullptr));
  EXPECT_FALSE(zrCheck(nullptr));

  // Each library's own tables and texts.
  const auto yqText = Lookup<decltype(&yqGetErrorString)>(yq, "yqGetErrorString");
  const auto zrText = Lookup<decltype(&zrGetErrorString)>(zr, "zrGetErrorString");
  const auto yqOpen = Lookup<decltype(&yqOpenDeviceBySerial)>(yq, "yqOpenDeviceBySerial");
  const auto zrOpen = Lookup<decltype(&zrOpenDeviceBySerial)>(zr, "zrOpenDeviceBySerial");
  ASSERT_TRUE(yqText && zrText && yqOpen && zrOpen);
  EXPECT_STREQ(yqText(static_cast<YqStatus>(6)), "Invalid calibration data");
  EXPECT_STREQ(zrText(static_cast<ZrStatus>(9)), "Invalid cal data, potentially corrupted");
  EXPECT_EQ(yqOpen(nullptr, 1), -3);
  EXPECT_EQ(zrOpen(nullptr, 1), -4);

  // Helpers both compile in stay private to each.
  for (const char* helper : {"_ZN10instrument13GetEpochNanosEv", "_Z18GetProgramDataPathB5cxx11v", "_ZN10instrument20SetIQTriggerSentinelEd"}) {
    EXPECT_EQ(dlsym(RTLD_DEFAULT, helper), nullptr) << helper;
  }

  EXPECT_EQ(dlclose(yq), 0);
  EXPECT_EQ(dlclose(zr), 0);
}
#endif

}  // namespace

}  // namespace yq_test
