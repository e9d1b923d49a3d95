#pragma once

// The help files that the status texts name: the udev rules that give a user
// the units, and the user's guide with its section "Permissions". They are
// found where this library's install put them, from the folder the library
// was loaded from, so that an install under any prefix (or one a packager
// staged with DESTDIR) names its own files rather than those of the prefix
// the build was configured with; a library run from its build tree names the
// source tree's. A text names only files that exist: one not found is left
// out.
//
// Thread-safe: the files are looked for once, at the first call.

#include <filesystem>
#include <string>

namespace instrument {

namespace installed {

// The rules' file name (udev/ in the source tree).
inline constexpr char kUdevRulesFileName[] = "70-vantrel-instruments.rules";

struct HelpFiles {
  std::filesystem::path udevRules;  // empty when not found
  std::filesystem::path guide;      // empty when not found
};

// The help files of the library this code was loaded with (the program, when
// it is linked in statically), as they lay at the first call.
const HelpFiles& HelpFilesOfThisLibrary();

// "; <guide>, section \"Permissions\", says more", to close a text that
// tells a user how to get access; empty when no guide was found.
std::string GuideSaysMore();

}  // namespace installed

}  // namespace instrument
