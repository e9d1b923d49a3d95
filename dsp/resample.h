#pragma once

// Integer-factor decimation and zero-stuffing interpolation of sample streams
// cut into blocks. The phase carried between calls makes a stream processed
// block by block give exactly the samples of the whole stream processed at
// once, wherever the blocks are cut.

#include "dsp/types.h"

namespace DSP {

// Keeps src[p], src[p + factor], src[p + 2·factor], ... (p = *phase) for every
// index below srcLen, in order, into dst (which may be src), stores their
// number in *dstLen and stores in *phase the offset, in the next block, of the
// next sample to keep. Nothing is written for a null pointer, a length below 1
// or a phase outside 0 … factor − 1.
void SampleDown_32f(const float* src, int srcLen, float* dst, int* dstLen, int factor,
                    int* phase);
void SampleDown_32fc(const Cplx32f* src, int srcLen, Cplx32f* dst, int* dstLen, int factor,
                     int* phase);
void SampleDown_64fc(const Cplx64f* src, int srcLen, Cplx64f* dst, int* dstLen, int factor,
                     int* phase);

// Writes srcLen groups of factor samples: in group i, position *phase holds
// src[i] and the other factor − 1 positions hold 0. *dstLen becomes
// srcLen × factor; *phase is unchanged, since every group is whole. dst holds
// srcLen × factor samples and does not overlap src. Nothing is written for a
// null pointer, a length below 1, a phase outside 0 … factor − 1, or an output
// longer than an int can count.
void SampleUp_32f(const float* src, int srcLen, float* dst, int* dstLen, int factor, int* phase);
void SampleUp_32fc(const Cplx32f* src, int srcLen, Cplx32f* dst, int* dstLen, int factor,
                   int* phase);

}  // namespace DSP
