#pragma once

// The command stream goes to the unit in whole blocks of 8192 32-bit words
// (32 KiB): the command builder pads to a block's end where a command must
// start the next one, and the link sends nothing shorter.

namespace qra {

constexpr int kBlockWords = 8192;

}  // namespace qra
