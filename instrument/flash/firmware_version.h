#pragma once

namespace instrument {

// Feature gates of the device libraries compare a unit's firmware version with
// the first version that has the feature.

// True when (major, minor, revision) is at least (refMajor, refMinor,
// refRevision) in lexicographic order.
constexpr bool FirmwareIsNewer(int major, int minor, int revision, int refMajor, int refMinor,
                               int refRevision) {
  if (major != refMajor) return major > refMajor;
  if (minor != refMinor) return minor > refMinor;
  return revision >= refRevision;
}

}  // namespace instrument
