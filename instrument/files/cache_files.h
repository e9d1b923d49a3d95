#pragma once

// Per-unit files in the data folder (data_folder.h): calibration caches and
// the GPS calibration record. Written once here for the zr, yq, wz and qra
// libraries; each library supplies its own file-name pattern and image size.
//
// A cache is only ever a copy of good data: files are written to a temporary
// file beside the target and renamed over it, so a crash or a full disk never
// leaves a half-written cache under the real name, and a file whose size is not
// exactly the image size is treated as absent.

#include <cstddef>
#include <cstdint>
#include <string>

namespace instrument {

// data folder + the name that `format` (one %d-style conversion, e.g.
// "zr%08d.bin") makes of `serial`. Empty when there is no data folder (no
// cache then, rather than one in the working directory), or when the full
// name would be longer than `maxLength` characters: a name cut short would
// point at another file. The file functions below treat an empty name as a
// file that cannot be read or written.
std::string DataFolderFileName(const char* format, int serial, size_t maxLength);

// Writes `size` bytes to `path` through a temporary file and a rename. True
// only when every byte was written and the file took the name. On failure the
// previous file of that name, if any, is left as it was.
bool WriteFileReplacing(const std::string& path, const void* data, size_t size);

// Reads exactly `size` bytes from `path` into `data`. False, with `data`
// untouched, when the file is missing, is no regular file (a FIFO is never
// waited on) or its size differs from `size`; false also when the read comes
// up short (then `data` holds what was read).
bool ReadFileExactly(const std::string& path, void* data, size_t size);

// The GPS calibration record: the last timebase DAC value that GPS discipline
// settled on, and when (seconds since 1970).
struct GpsCalRecord {
  int64_t time = 0;
  uint16_t dac = 0;
};

constexpr size_t kGpsCalRecordSize = 64;

// Writes the 64-byte little-endian record: tag "yqg\0", version 1, time (i64),
// DAC (u16), zero fill. True when the whole record reached the file.
bool WriteGpsCalRecord(const std::string& path, const GpsCalRecord& record);

// Reads a record written by WriteGpsCalRecord. Accepted only when the file is
// 64 bytes long with the tag and version 1; otherwise false and `record` is
// left as it was.
bool ReadGpsCalRecord(const std::string& path, GpsCalRecord& record);

}  // namespace instrument
