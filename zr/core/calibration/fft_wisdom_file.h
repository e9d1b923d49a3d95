#pragma once

namespace zr {

// The FFT plan cache's measurements (FFTW wisdom) kept in the data folder as
// "fftwf_wisdom.txt", so that the next process of the same user plans every
// length measured before at once instead of measuring it again (seconds for
// the longer sweeps and real-time spectra). The file is replaced through a
// temporary file and a rename; a damaged or oversized one is ignored and
// replaced by the next measurement.
//
// The plan cache reads and writes the file under its process planner lock
// (platform/ne10/fftw_process_lock.h), so processes of one program take turns;
// between different programs the rename keeps every file whole, and a
// measurement one of them loses is only made again later.

// From now on this library's FFT plans read and write their measurements in
// the data folder, as found now; without a data folder they are kept only for
// this process. Called when a unit is opened, before its engines plan.
// Thread-safe.
void KeepFftWisdomInDataFolder();

}  // namespace zr
