#pragma once

// The FFT plan cache's measurements (FFTW wisdom) kept in the data folder as
// "fftwf_wisdom.txt", so that the next process of the same user plans every
// length measured before at once instead of measuring it again (seconds for
// the longer sweeps and real-time spectra). The file is replaced through a
// temporary file and a rename; a damaged or oversized one is ignored and
// replaced by the next measurement.
//
// While the cache reads, plans and writes, this library holds a lock on the
// data folder itself (flock), which every library with a data folder takes the
// same way: FFTW's wisdom calls share FFTW's process-wide planner state but
// not its planner lock, and each library has its own plan cache.

// From now on this library's FFT plans read and write their measurements in
// the data folder, as found now; without a data folder they are kept only for
// this process. Called when a unit is opened, before its engines plan.
// Thread-safe.
void KeepFftWisdomInDataFolder();
