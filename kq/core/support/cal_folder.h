#pragma once

// Where the kq library keeps its calibration caches (the two per-unit files
// and the tracking generator's): the folder a client set, else the process's
// working directory. One setting for every unit of the process.

#include <string>

namespace kq {

// Stores the folder; an empty text restores the working directory. Not
// guarded: setting it while another thread opens a unit is not supported.
void setCalFilePath(std::string path);

// The folder set by setCalFilePath when not empty, else getAppDataPath().
// No path separator is appended.
std::string getCorrectionFilePath();

// The working directory as it was at the first call, kept for the life of the
// process so that a client changing directory later does not move the caches.
// Each call checks the folder with stat() and writes "stat: " to standard
// output when that fails (no line end); the remembered text is returned either way.
std::string getAppDataPath();

// True when stat() of the path succeeds.
bool fileExists(const std::string& path);

}  // namespace kq
