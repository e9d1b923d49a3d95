#pragma once

// The per-user data folder: calibration caches, GPS calibration records and the
// network error log of the zr, yq, wz and qra libraries live there.

#include <string>

// The data folder: the home directory of the real user (from the password
// database, never from the environment) followed by "/.vantrel/", trailing
// slash included, so that file names are appended directly. Created with mode
// 0777 when missing. The first call that finds or creates the folder caches the
// path for the rest of the process; a folder deleted later is not made again.
// Returns an empty string when the folder cannot be found or made (the next
// call tries again). Callers then keep no file at all: a name built on the
// empty string would be a relative name in the working directory.
// Thread-safe.
std::string GetProgramDataPath();

// The folder the calibration cache files are written to: the data folder.
std::string GetCorrectionFilePath();

// True when stat() of path succeeds.
bool FileExists(const std::string& path);

// True when remove(path) succeeds.
bool SystemDeleteFile(const char* path);
