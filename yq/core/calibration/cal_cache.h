#pragma once

// The per-user cache of each unit's calibration image: "yq%08d.bin" (the
// serial number) in the data folder (platform/data_folder/data_folder.h), holding
// the raw 2 MiB image with no header, so that an unchanged unit opens without
// reading its flash.
//
// A cache file is only ever a copy of a good image: it is written through a
// temporary file and a rename, so a failed or interrupted write never leaves a
// partial file under the real name, and a file of any other size than an
// image counts as absent. Each call blocks for its file access; thread-safe.

#include <cstddef>

#include "yq/core/calibration/yq70_cal_data.h"

namespace yq {

inline constexpr size_t kCalImageBytes = cal::kImageSize;

// True when the cache file of `serial` exists (whatever its size).
bool CorrectionFileExists(int serial);

// Writes kCalImageBytes of `image` as the cache file of `serial`. True when
// the whole image reached the file and took its name; false (a previous file
// left as it was) otherwise, and for a null image.
bool SaveCorrectionFile(int serial, const void* image);

// Reads the cache file of `serial` into kCalImageBytes of `image`. True only
// when the file holds exactly one image, all of which was read; false for a
// missing file, one of another size (nothing read) or a failed read.
bool GetCorrectionsFromFile(int serial, void* image);

}  // namespace yq
