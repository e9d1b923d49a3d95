// The deliverable itself: libjd_api.so exports exactly its 19 functions.

#include <dlfcn.h>
#include <elf.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "jd/core/jd_api.h"
#include "zr/core/zr_api.h"

// The definition is compiled as C, so this declaration needs C linkage for the linker to find the
// unmangled name.
extern "C" int JdHeaderSeenFromC(void);

namespace jd_test {
namespace {

constexpr const char* kLibrary = JD_API_LIBRARY_PATH;

// The names of the symbols the library defines in its dynamic symbol table.
std::set<std::string> DefinedDynamicSymbols(const char* path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> image{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::set<std::string> names;
  // A file that cannot be opened reads as empty, so it ends here too, with an empty set instead of
  // a header read past the image.
  if (image.size() < sizeof(Elf64_Ehdr)) {
    return names;
  }
  // Section offsets count from the start of the file, so the tables can be walked in the raw bytes
  // without loading the library. The casts assume a 64-bit ELF file in the host's byte order.
  const auto* header = reinterpret_cast<const Elf64_Ehdr*>(image.data());
  const auto* sections = reinterpret_cast<const Elf64_Shdr*>(image.data() + header->e_shoff);
  for (int i = 0; i < header->e_shnum; ++i) {
    if (sections[i].sh_type != SHT_DYNSYM) {
      continue;
    }
    // For a symbol table, sh_link is the index of the section holding its strings, and each
    // st_name is an offset into that section.
    const char* strings = image.data() + sections[sections[i].sh_link].sh_offset;
    const auto* symbols = reinterpret_cast<const Elf64_Sym*>(image.data() + sections[i].sh_offset);
    for (std::size_t s = 0; s < sections[i].sh_size / sizeof(Elf64_Sym); ++s) {
      // Undefined entries are the library's imports, not its exports; entry 0 of the table is
      // undefined as well.
      if (symbols[s].st_shndx != SHN_UNDEF && symbols[s].st_name != 0) {
        names.insert(strings + symbols[s].st_name);
      }
    }
  }
  return names;
}

TEST(JdSharedLibraryTest, ExportsExactlyTheInterface) {
  const std::set<std::string> expected = {
      "jdOpenDevice",
      "jdCloseDevice",
      "jdEnableOutput",
      "jdSetVcc",
      "jdSetVtune",
      "jdTrigger",
      "jdGetDiagnostics",
      "jdGetSerialAndFirmware",
      "jdGetAPIVersion",
      "jdGetErrorString",
      "_Z19jdAdminDirectSetVccii",
      "_Z21jdAdminDirectSetVtuneii",
      "_Z24jdAdminGetRawDiagnosticsiPiS_S_S_",
      "_Z27jdAdminSetSerialAndFirmwareijj",
      "_Z22jdAdminReadCorrectionsiP11JD20CalData",
      "_Z23jdAdminWriteCorrectionsi11JD20CalData",
      "_Z21jdAdminHasCorrectionsiPb",
      "_Z32jdAdminCalCorrectionLoadFromFilePKcP11JD20CalData",
      "_Z30jdAdminCalCorrectionSaveToFilePKcP11JD20CalData",
  };
  // Equality catches a leaked symbol as well as a missing one. The _Z names encode their parameter
  // types (the ending ii is two ints), so changing a parameter type of a C++ export also fails
  // here, as it would break clients already linked.
  EXPECT_EQ(DefinedDynamicSymbols(kLibrary), expected);
}

TEST(JdSharedLibraryTest, LoadsAndResolvesCAndCxxExports) {
  // RTLD_NOW binds undefined functions during the load, so one that nothing provides fails here
  // and not at its first call.
  void* library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();

  using Version = const char* (*)();
  const auto version = reinterpret_cast<Version>(dlsym(library, "jdGetAPIVersion"));
  ASSERT_NE(version, nullptr);
  EXPECT_STREQ(version(), "1.0.0");
  EXPECT_NE(dlsym(library, "jdOpenDevice"), nullptr);
  EXPECT_NE(dlsym(library, "_Z19jdAdminDirectSetVccii"), nullptr);
  // The platform layer inside stays private.
  EXPECT_EQ(dlsym(library, "CreateFileA"), nullptr);
  EXPECT_EQ(dlsym(library, "Sleep"), nullptr);

  // The version function and the text it returned may lie in the library's own memory, so the
  // close comes after their last use.
  EXPECT_EQ(dlclose(library), 0);
}

// The C function zeroes its record, so the marker is 0, not 1, and it answers jdNotCalibratedErr;
// -8 pins that status value as C sees it.
TEST(JdSharedLibraryTest, PublicHeaderCompilesAsC) { EXPECT_EQ(JdHeaderSeenFromC(), -8); }

#ifdef ZR_API_LIBRARY_PATH
// Two of our libraries in one client: loaded into the global namespace, where
// any symbol both defined would bind to whichever came first, each still
// answers from its own code, and no name is defined by both.
TEST(JdSharedLibraryTest, SharesAProcessWithTheZrLibrary) {
  void* jd = dlopen(kLibrary, RTLD_NOW | RTLD_GLOBAL);
  ASSERT_NE(jd, nullptr) << dlerror();
  void* zr = dlopen(ZR_API_LIBRARY_PATH, RTLD_NOW | RTLD_GLOBAL);
  ASSERT_NE(zr, nullptr) << dlerror();

  // Each function is called through its declared type, as a client's
  // compiler calls it.
  const auto jdVersion = reinterpret_cast<decltype(&jdGetAPIVersion)>(dlsym(jd, "jdGetAPIVersion"));
  const auto jdOpen = reinterpret_cast<decltype(&jdOpenDevice)>(dlsym(jd, "jdOpenDevice"));
  const auto zrError = reinterpret_cast<decltype(&zrGetErrorString)>(dlsym(zr, "zrGetErrorString"));
  const auto zrOpen = reinterpret_cast<decltype(&zrOpenDeviceBySerial)>(dlsym(zr, "zrOpenDeviceBySerial"));
  ASSERT_TRUE(jdVersion && jdOpen && zrError && zrOpen);
  EXPECT_STREQ(jdVersion(), "1.0.0");
  // The null pointer is refused before the port is tried, so this call needs no device on port 1.
  EXPECT_EQ(jdOpen(1, nullptr), jdNullPtrErr);
  EXPECT_STREQ(zrError(static_cast<ZrStatus>(9)), "Invalid cal data, potentially corrupted");
  EXPECT_EQ(zrOpen(nullptr, 1), -4);

  const std::set<std::string> jdNames = DefinedDynamicSymbols(kLibrary);
  const std::set<std::string> zrNames = DefinedDynamicSymbols(ZR_API_LIBRARY_PATH);
  // Without this, a library file that could not be read would share no names with the other and
  // pass the check below.
  ASSERT_FALSE(zrNames.empty());
  std::vector<std::string> both;
  // set_intersection needs both ranges sorted, which std::set guarantees.
  std::set_intersection(jdNames.begin(), jdNames.end(), zrNames.begin(), zrNames.end(), std::back_inserter(both));
  // The message is built only on failure, so front() is not called on an empty vector.
  EXPECT_TRUE(both.empty()) << "defined by both: " << both.front();

  EXPECT_EQ(dlclose(zr), 0);
  EXPECT_EQ(dlclose(jd), 0);
}
#endif

}  // namespace
}  // namespace jd_test
