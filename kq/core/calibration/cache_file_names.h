#pragma once

// The two per-unit cache files in the calibration folder: "<folder>/%08d.qvx"
// (the EEPROM image) and "<folder>/D%08d.bin" (the calibration block).

#include <string>

namespace kq {

struct CacheFileNames {
  std::string qvx;
  std::string block;
};

// Both names for a serial number. Both empty when either would exceed
// kMaxCacheFileName characters (a folder text too long): a name cut short
// would point at another file, so the store then keeps no cache at all.
CacheFileNames MakeCacheFileNames(const std::string& folder, int serialNumber);

}  // namespace kq
