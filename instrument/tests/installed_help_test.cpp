// The permission texts of the shipped USB libraries name the help files where
// the library's install put them: a library copied into a prefix other than
// the one the build was configured with names that prefix's files and
// nothing that does not exist; one loaded from the build tree names the
// source tree's. Each library is loaded as a client loads it (dlopen), and
// its listing warning's text, which does not depend on a unit, is read.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "qra/core/qra_api.h"
#include "wz/core/wz_api.h"
#include "yq/core/yq_api.h"
#include "zr/core/zr_api.h"

namespace {

namespace fs = std::filesystem;

struct ShippedLibrary {
  const char* name;
  const char* builtFile;
  // The text of the listing's warning of units this user may not open, from
  // the library loaded as `handle`.
  std::string (*permissionText)(void* handle);
};

// Calls the library's text function with its own status type.
template <typename Status, Status kUnitsWithoutAccess>
std::string WarningText(void* handle, const char* textFunction) {
  using TextFunction = const char* (*)(Status);
  const auto text = reinterpret_cast<TextFunction>(dlsym(handle, textFunction));
  EXPECT_NE(text, nullptr) << textFunction;
  return text == nullptr ? std::string() : std::string(text(kUnitsWithoutAccess));
}

const ShippedLibrary kLibraries[] = {
    {"zr", ZR_API_LIBRARY,
     [](void* handle) { return WarningText<ZrStatus, zrUnitsWithoutAccess>(handle, "zrGetErrorString"); }},
    {"yq", YQ_API_LIBRARY,
     [](void* handle) { return WarningText<YqStatus, yqUnitsWithoutAccess>(handle, "yqGetErrorString"); }},
    {"wz", WZ_API_LIBRARY,
     [](void* handle) { return WarningText<wzStatus, wzUnitsWithoutAccess>(handle, "wzGetErrorString"); }},
    {"qra", QRA_API_LIBRARY,
     [](void* handle) { return WarningText<QraStatus, qraUnitsWithoutAccess>(handle, "qraGetErrorString"); }},
};

// Test names and failures show the library alone.
void PrintTo(const ShippedLibrary& library, std::ostream* out) { *out << library.name; }

constexpr const char* kRulesFile = "70-vantrel-instruments.rules";

std::string PermissionTextOf(const fs::path& library, const ShippedLibrary& lib) {
  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  EXPECT_NE(handle, nullptr) << dlerror();
  if (handle == nullptr) return {};
  return lib.permissionText(handle);
}

// Every absolute path the text names exists, but for the folder it tells the
// user to copy the rules to.
void ExpectOnlyExistingPaths(const std::string& text) {
  static const std::regex kPath(R"(/[^\s,;"()]*[^\s,;"().])");
  for (std::sregex_iterator it(text.begin(), text.end(), kPath), end; it != end; ++it) {
    const std::string path = it->str();
    if (path == "/etc/udev/rules.d/" || path == "/etc/udev/rules.d") continue;
    EXPECT_TRUE(fs::exists(path)) << path << " named in: " << text;
  }
}

void WriteFile(const fs::path& file) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << "help\n";
}

class InstalledHelpTest : public ::testing::TestWithParam<ShippedLibrary> {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "vantrel-prefix-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    prefix_ = pattern;
  }
  void TearDown() override { fs::remove_all(prefix_); }

  // The shipped library copied into the prefix's library folder, as an
  // install under that prefix puts it.
  fs::path InstallLibrary() const {
    const fs::path installed = prefix_ / INSTALL_LIBDIR / fs::path(GetParam().builtFile).filename();
    fs::create_directories(installed.parent_path());
    fs::copy_file(GetParam().builtFile, installed);
    return installed;
  }

  fs::path prefix_;
};

TEST_P(InstalledHelpTest, AnInstallUnderAnotherPrefixNamesItsOwnFiles) {
  const fs::path library = InstallLibrary();
  const fs::path guide = prefix_ / INSTALL_DOCDIR / "user-guide.md";
  const fs::path rules = prefix_ / UDEV_RULES_DIR / kRulesFile;
  WriteFile(guide);
  WriteFile(rules);
  const std::string text = PermissionTextOf(library, GetParam());
  EXPECT_NE(text.find("the udev rules " + rules.string()), std::string::npos) << text;
  EXPECT_NE(text.find(guide.string() + ", section \"Permissions\""), std::string::npos) << text;
  // Not where udev reads rules: the text tells the user to copy them there.
  EXPECT_NE(text.find("copy them to /etc/udev/rules.d/"), std::string::npos) << text;
  ExpectOnlyExistingPaths(text);
}

TEST_P(InstalledHelpTest, HelpFilesThatAreMissingAreNotNamed) {
  const std::string text = PermissionTextOf(InstallLibrary(), GetParam());
  EXPECT_NE(text.find("permission denied"), std::string::npos) << text;
  EXPECT_NE(text.find(kRulesFile), std::string::npos) << "the rules are named by their file name: " << text;
  EXPECT_EQ(text.find(prefix_.string() + "/"), std::string::npos) << text;
  ExpectOnlyExistingPaths(text);
}

TEST_P(InstalledHelpTest, ALibraryInItsBuildTreeNamesTheSourceTreesFiles) {
  const std::string text = PermissionTextOf(GetParam().builtFile, GetParam());
  const fs::path source = SOURCE_TREE;
  EXPECT_NE(text.find((source / "udev" / kRulesFile).string()), std::string::npos) << text;
  const fs::path guide =
      fs::exists(source / "doc/user-guide.md") ? source / "doc/user-guide.md" : source / "README.md";
  EXPECT_NE(text.find(guide.string() + ", section \"Permissions\""), std::string::npos) << text;
  ExpectOnlyExistingPaths(text);
}

INSTANTIATE_TEST_SUITE_P(Libraries, InstalledHelpTest, ::testing::ValuesIn(kLibraries),
                         [](const ::testing::TestParamInfo<ShippedLibrary>& info) { return info.param.name; });

}  // namespace
