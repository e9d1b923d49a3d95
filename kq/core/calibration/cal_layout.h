#pragma once

// Sizes of the calibration images and of their two cache files. The files are
// raw images without header or checksum, read also by the panel program, so
// their sizes are the only check there is: a file of any other size is not a
// cache of this model and is never parsed.

#include <cstddef>

namespace kq {

// The unit's calibration EEPROM.
constexpr size_t kEepromImageBytes = 4096;
// The qvx file keeps the first 3128 bytes of it: the fields the KQ10 models use.
constexpr size_t kQvxFileBytes = 3128;
// The store's block buffer: room for either model's flash dump.
constexpr size_t kBlockBufferBytes = 768000;
// Calibration block files: 16 temperature blocks of 3581 doubles plus 256
// spare bytes (KQ10); 12 blocks of 47634 bytes plus an 8-byte trailer (KQ30).
constexpr size_t kKQ10BlockFileBytes = 458624;
constexpr size_t kKQ30BlockFileBytes = 571616;

// File names are bounded like the fixed 261-byte buffers the panel program
// and older builds format them into: a longer name is refused, not cut.
constexpr size_t kMaxCacheFileName = 260;

}  // namespace kq
