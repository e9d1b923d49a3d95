#pragma once

// Opening a file of the data folder. Everything there (calibration caches,
// GPS records, FFT wisdom, the network error log) is ours only as a regular
// file: a FIFO left under such a name would hold a plain open() until some
// other process opened its other end, and a directory or a device is no
// cache either. So the open never waits on what it finds, and refuses all
// but a regular file.

#include <string>

// Opens `path` with `flags` (open(2) access and creation flags; `mode` for a
// file O_CREAT makes) and returns the descriptor, close-on-exec and blocking
// as usual, when the path names a regular file; -1 when it cannot be opened
// or names anything else, which is then left untouched. O_TRUNC takes effect
// only on a regular file.
int OpenRegularFile(const std::string& path, int flags, unsigned mode = 0);
