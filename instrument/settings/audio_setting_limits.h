#pragma once

namespace instrument {

// What the zr and yq families' audio engines take: the IF bandwidth and the
// audio low- and high-pass corners (Hz), and the FM de-emphasis (us). Each
// clamps its values in place; true when any was changed.

bool ClampAudioFilters(double& ifBandwidth, double& lowPass, double& highPass);
bool ClampFMDeemphasis(double& microseconds);

}  // namespace instrument
