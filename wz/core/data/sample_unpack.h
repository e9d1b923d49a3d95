#pragma once

// The unit's 14-bit samples, delivered as 16-bit values whose low 2 bits are
// 0, packed 8 samples into 7 words w0..w6: samples 1..7 are w0..w6 with their
// low 2 bits cleared, and those low bits, w0's highest, carry sample 0 from
// its top down.

#include <cstdint>

namespace wz {

// Unpacks the 16352 packed words of one block (from the word after its
// header) into 18688 samples. No pointer test.
void UnpackToShort(const int16_t* src, int16_t* dst);

}  // namespace wz

namespace wz {

// Unpacks the 16 blocks of a pair into `samples` (299008 values) in time
// order: buffer 1 block k to 37376 k, buffer 2 block k to 37376 k + 18688.
void UnpackPair(const int16_t* buffer1, const int16_t* buffer2, int16_t* samples);

}  // namespace wz
