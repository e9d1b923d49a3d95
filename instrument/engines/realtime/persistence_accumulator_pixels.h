#pragma once

// Pixel rows of the real-time images: which of the 256 amplitude rows a trace
// value falls on, and the counting of one frame's hits (image layout:
// persistence_accumulator.h).
//
// Log scale, values in dBm: the image spans frameScale dB up to
// frameReference, its top. row = (value - (reference - scale)) x 255 / scale,
// truncated: the gain and offset the instrument's own real-time processor is
// loaded with (registers 0x031 and 0x032 of the hardware plan), so that the
// hardware and the software engines draw the same picture.
// Linear scale, values in mV: the image spans 0 mV to the reference level
// (still given in dBm, as the settings record holds it) converted to mV, with
// the same 255 rows per span; frameScale does not apply.
// Values outside the span, and NaN, land on the edge rows (0 or 255), so a
// row always addresses the image whatever the settings (a frame scale of 0
// included).
//
// The names follow the instruction sets of the maker's hand-written forms;
// here all three are one loop that the compiler vectorises for baseline
// x86-64 (the mapping is a small part of a frame's cost; an AVX2 clone's
// load-time resolver cannot run in the ThreadSanitizer build).

#include <cstdint>

namespace instrument {

void sse41LogToPixel(const float* values, int* rows, int count, float frameScale,
                     float frameReference);
void avx2LogToPixel(const float* values, int* rows, int count, float frameScale,
                    float frameReference);
void sse41MagToPixel(const float* values, int* rows, int count, float frameScale,
                     float frameReference);

namespace rtimage {

// One hit per value into the column its index falls in, for `spectra` sets of
// `count` row indices held one after another: for each set k,
// hits[(i / valuesPerColumn) x kFrameHeight + rows[k x count + i]] += 1 for
// i < count. One spectrum of L bins at D bins per column passes
// valuesPerColumn = D; a frame held bin after bin (D bins of F values per
// column) passes D x F.
// The cells are visited a band of columns at a time through all the sets, so
// that the band stays in the cache (an image is hundreds of kilobytes and
// every spectrum touches every column), and neighbouring increments go to
// different columns, so that none waits for the one before to be stored.
void CountHits(const int* rows, int spectra, int count, int valuesPerColumn, int32_t* hits);

}  // namespace rtimage

}  // namespace instrument
