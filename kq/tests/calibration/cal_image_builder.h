#pragma once

// Calibration images with known tables, for the store and correction tests.
// Every table is a simple function of its indices (given below), so that a
// test can state the value a lookup must find; blocks that must take no part
// in an interpolation hold values far off the pattern, so that reading them
// shows.

#include <cstdint>
#include <vector>

namespace kq_test {

// KQ10 EEPROM image (4096 bytes):
//  low-band amplitude, attenuation a, entry i (1 MHz from 1 MHz): 100 + i + 2a
//  high-band amplitude, entry i (10 MHz from 150 MHz): 40 + (i mod 200) + a
//  IF response of IF type 1, entry k: 50 + 2k (entry 25 = 100: 0 dB); type 0: 100
//  preamplifier: low band 20 (2 dB), high band 30 (3 dB), shape below 1 MHz 16
//  type-1 IF-clip bytes: 7 (low band), 9 (high band)
//  words: gain-0 offset 500, gain-2 offset 400, IF clip high 32768 + 1000,
//  IF clip low 32768 - 2000, timebase 32768 + 5000 (ratio 1 + 5e-6)
std::vector<uint8_t> BuildKQ10Eeprom();

// KQ10 calibration block as the flash dump carries it (458752 bytes; the
// file keeps the first 458624). Block t (0..15) is at temperature 10 + 3t
// degrees C; in blocks 0..12:
//  amplitude tables L[t][i][a] = (0.1 + 0.05a) t + 0.001 i (low band), H the
//  same with 0.2 + 0.05a; preamplifier P[t][i] = 0.02 t; IF-type-1 tables
//  J[t][i] = 0.5 + 0.01 t, K[t][i] = 0.7 + 0.01 t.
// Blocks 13..15 hold 1000 in every table.
std::vector<uint8_t> BuildKQ10Block();

// KQ30 calibration block as the flash dump carries it (577536 bytes; the file
// keeps the first 571616). Block t (0..11) is at temperature 5t degrees C.
//  IF-clip rows, global row r (0..1920 across the nine tables), column j:
//  10 + j + 0.01 r + 0.1 t in blocks 4..10, 1000 in blocks 0..3 and 11.
//  With `crossoverRow` d in 0..25, band 4's column 2 lies below band 3's up to
//  row d - 1 and above from d (crossover 8245 MHz + d x 10 MHz); with -1 it
//  stays below throughout (no crossover found).
//  gain-1 offset 2.0; IF responses x = 1.0, y[k] = 0.5 + 0.02 k (block 6).
//  low-gain detector curve point p: ADC 100p, level -60 + 3p (21 points);
//  high-gain curve: ADC 100p + 50, level -50 + 2p (16 points).
//  broadband wide table entry i: ADC 100 (i mod 20), level -30 + 0.01 i;
//  narrow table entry k: ADC 500, level -20 + 0.1 k.
//  trailer: OCXO value 0x1234, timebase word 32768 - 2000 (ratio 1 - 2e-6).
std::vector<uint8_t> BuildKQ30Block(int crossoverRow = 0);

}  // namespace kq_test
