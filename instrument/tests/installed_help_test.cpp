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

namespace {

namespace fs = std::filesystem;

struct ShippedLibrary {
  const char* name;
  const char* builtFile;
  const char* textFunction;
  // The listing's warning of units this user may not open.
  int unitsWithoutAccess;
};

// The warnings' values are the public headers' (zrUnitsWithoutAccess, ...);
// the headers are not included, since the libraries are only loaded here.
const ShippedLibrary kLibraries[] = {
    {"zr", ZR_API_LIBRARY, "zrGetErrorString", 10},
    {"yq", YQ_API_LIBRARY, "yqGetErrorString", 7},
    {"wz", WZ_API_LIBRARY, "wzGetErrorString", 10},
    {"qra", QRA_API_LIBRARY, "qraGetErrorString", 3},
};

// Test names and failures show the library alone.
void PrintTo(const ShippedLibrary& library, std::ostream* out) { *out << library.name; }

constexpr const char* kRulesFile = "70-vantrel-instruments.rules";

std::string PermissionTextOf(const fs::path& library, const ShippedLibrary& lib) {
  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  EXPECT_NE(handle, nullptr) << dlerror();
  if (handle == nullptr) return {};
  using TextFunction = const char* (*)(int);
  const auto text = reinterpret_cast<TextFunction>(dlsym(handle, lib.textFunction));
  EXPECT_NE(text, nullptr) << lib.textFunction;
  return text == nullptr ? std::string() : std::string(text(lib.unitsWithoutAccess));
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
