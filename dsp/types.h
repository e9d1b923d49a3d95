#pragma once

// Sample types and selections shared by every part of the signal-processing
// library and by the device libraries that compile it in.

#include <cstdint>

// Complex samples: plain records, real part first. An array of n complex values
// is laid out as 2n scalars, and several primitives rely on that to process it
// as a real array, so these records must stay free of padding and constructors.

// Raw I/Q sample of the instruments; full scale is 32768 in both parts.
struct Cplx16s {
  int16_t re;
  int16_t im;
};

// The library's working sample.
struct Cplx32f {
  float re;
  float im;
};

// Double-precision spectra.
struct Cplx64f {
  double re;
  double im;
};

static_assert(sizeof(Cplx16s) == 4 && sizeof(Cplx32f) == 8 && sizeof(Cplx64f) == 16,
              "complex arrays are processed as interleaved scalar arrays");

// Region of interest of a matrix transpose, in elements.
struct Size_i32 {
  int32_t width;
  int32_t height;
};

namespace DSP {

// Windows for spectrum processing. Callers store and pass the numbers, so the
// values are fixed, and the type holds any int, so that a number that names
// no window reaches the checks that refuse it.
enum SpectrumWindowType : int {
  SpectrumWinFlatTop = 0,
  SpectrumWinNuttall = 1,
  SpectrumWinBlackman = 2,
  SpectrumWinHamming = 3,
  SpectrumWinGaussian6dB = 4,
  SpectrumWinRect = 5,
};

// Windows for filter-tap design. The FIR designers accept WinBlackman only; the
// other two serve the generator library's own designer. Any int, as above.
enum WinType : int {
  WinBlackman = 1,
  WinHamming = 2,
  WinNone = 4,
};

// Which FFT direction, if any, is divided by the length N. Any int, as above.
enum FFTScaling : int {
  FFTScaleForward = 1,
  FFTScaleInverse = 2,
  FFTScaleNone = 8,
};

// Selection passed through to the IIR design; callers pass 0 and 1, so the
// type is an int underneath and names no values of its own.
enum IIRFilterType : int {};

}  // namespace DSP
