#include "instrument/install/installed_files.h"

#include <dlfcn.h>

#include <initializer_list>
#include <system_error>

#include "instrument/install/install_layout.h"

namespace instrument {

namespace installed {

namespace {

namespace fs = std::filesystem;

// The guide's name, and that of the README it replaced, which older installs
// and the source tree carry the same section in.
constexpr const char* kGuideNames[] = {"user-guide.md", "README.md"};

fs::path FirstRegularFile(std::initializer_list<fs::path> candidates) {
  for (const fs::path& candidate : candidates) {
    std::error_code error;
    if (fs::is_regular_file(candidate, error)) return candidate.lexically_normal();
  }
  return {};
}

// The file this function's code was loaded from: the shared library, or the
// program when the library is linked into it (dladdr may then give the bare
// program name).
fs::path LoadedFile() {
  Dl_info info{};
  std::error_code error;
  fs::path file;
  if (dladdr(reinterpret_cast<void*>(&LoadedFile), &info) != 0 && info.dli_fname != nullptr) {
    file = info.dli_fname;
  }
  if (!file.has_parent_path()) file = fs::read_symlink("/proc/self/exe", error);
  // The folder of the file itself, not of a symlink to it (the soname's link
  // may lie elsewhere).
  return fs::weakly_canonical(file, error);
}

bool Within(const fs::path& path, const fs::path& folder) {
  const fs::path relative = path.lexically_relative(folder);
  return !relative.empty() && *relative.begin() != "..";
}

HelpFiles Find(const fs::path& loadedFile) {
  // Without a folder of its own, paths beside it would be read from the
  // working directory.
  if (!loadedFile.is_absolute()) return {};
  std::error_code error;
  const fs::path folder = loadedFile.parent_path();
  if (Within(folder, fs::weakly_canonical(VANTREL_BUILD_TREE, error))) {
    const fs::path source = VANTREL_SOURCE_TREE;
    return {FirstRegularFile({source / "udev" / kUdevRulesFileName}),
            FirstRegularFile({source / "doc" / kGuideNames[0], source / kGuideNames[1]})};
  }
  // A configured absolute folder replaces the library's folder here.
  const fs::path docs = folder / VANTREL_DOCDIR_FROM_LIBDIR;
  return {FirstRegularFile({folder / VANTREL_UDEV_RULES_DIR_FROM_LIBDIR / kUdevRulesFileName}),
          FirstRegularFile({docs / kGuideNames[0], docs / kGuideNames[1]})};
}

}  // namespace

const HelpFiles& HelpFilesOfThisLibrary() {
  static const HelpFiles files = Find(LoadedFile());
  return files;
}

std::string GuideSaysMore() {
  const fs::path& guide = HelpFilesOfThisLibrary().guide;
  if (guide.empty()) return {};
  return "; " + guide.string() + ", section \"Permissions\", says more";
}

}  // namespace installed

}  // namespace instrument
