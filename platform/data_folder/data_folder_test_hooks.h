#pragma once

// Test-only: never called by library code and not exported from any shared
// library. Tests point the data folder at a temporary folder so that they
// never write into the real home directory.

#include <string>

// From the next GetProgramDataPath() call on, `folder` (with its trailing
// slash) stands in for "<home>/.vantrel/": it is created when missing and
// cached like the real folder. An empty string returns to the home folder.
// Either way the cached path is forgotten.
void OverrideProgramDataPathForTesting(const std::string& folder);
