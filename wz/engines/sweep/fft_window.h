#pragma once

// The FFT windows of the wz engines, built from the signal-processing
// library's generators: the window's L = n - zeroPad points at the start of
// n values (the rest zero fill), scaled so that the n values sum to n, so a
// tone in the middle of a bin reads its power whatever the zero fill.
// Types are the RBW shapes: 0 Nuttall, 1 flat top, 2 confined Gaussian
// (sigma 0.1).

namespace wz {

void GenFFTWindow(int type, double* w, int n, int zeroPad);
// The real-time engine's window, whatever the RBW shape: Nuttall over
// n - zeroPad points, summed and scaled in single precision.
void GenRTFFTWindow(float* w, int n, int zeroPad);

}  // namespace wz
