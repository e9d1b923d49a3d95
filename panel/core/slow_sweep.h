#pragma once

// The slow sweep: one narrow span at a fixed LO. Picks the IF gain for the
// reference level, plans and programs a fractional-N LO for the 10.7 MHz
// IF, captures a block of I/Q samples, shifts it so the span is centred,
// turns it into averaged flat-top power spectra (overlapping by 7/8), keeps
// the bin-wise minimum and maximum, corrects for the IF filter and the
// decimator droop and scales to milliwatts. With image rejection a second
// pass with another LO plan (another modulus, side or the 2.9 MHz IF) keeps,
// per bin, the second value unless the first is clearly lower.
// CSlowMultiSweep covers wider spans segment by segment.
//
// Runs on the sweep thread; each call allocates its buffers at its start.

#include "panel/core/settings.h"
#include "panel/core/usb_interface.h"
#include "panel/core/vt_corrections.h"

namespace panel {

class CSlowSweep {
 public:
  CSlowSweep() = default;

  // One sweep of settings' span: n + 1 values into each array. 0, 101 (IF
  // overload seen) or 5 (a capture failed; status too).
  int GetSweep(double* minOut, double* maxOut, int n);
  void SetIF10_7();
  // Switches to the 2.9 MHz IF (lowering the gain when the reference would
  // overload it); returns the factor bringing its powers to the 10.7 MHz
  // path's full scale.
  double SetIF2_9();
  // Plans both LOs and programs the primary one.
  void SetBestFracStep();
  void SetBestSecFracStep();
  double GetIFFreq(int ifSel, int clock) const;
  double GetNATSPAN(int clock) const { return corrections->GetNATSPAN(clock); }
  double GetCorr2_9(int decimation, int n, double ifFreq) const;
  static int CheckIFCompression(const int* I, const int* Q, int n);
  static int isPrime(int m);
  // Streamed capture of n / 4096 whole packets: 0 or kCaptureFailed.
  int GetLargeData(int* I, int* Q, int n);
  void ProcessVideo(int count, int N, double* out, const double* ring) const;
  static void ProcessMinMax(int N, const double* avg, double* min, double* max);

  CSettings* settings = nullptr;
  CVTCorrections* corrections = nullptr;
  CUSBInterface* usb = nullptr;
  int mod1 = 0, frac1 = 0, int1 = 0, divider1 = 0;
  bool highSide1 = true;
  int mod2 = 0, frac2 = 0, int2 = 0, divider2 = 0;
  bool highSide2 = false;
  bool secondIF2_9 = false;
  double ifShift1 = 0.0, nominalLO1 = 0.0, actualLO1 = 0.0;
  double ifShift2 = 0.0, nominalLO2 = 0.0, actualLO2 = 0.0;
  int status = 0;

 protected:
  // One capture of L samples (streamed when asked or above one 'S'
  // capture): 0 or kCaptureFailed.
  int Capture(int* I, int* Q, int L, bool streamed);
  void ProgramLO(int INT, int FRAC, int MOD, int divider);
};

class CSlowMultiSweep : public CSlowSweep {
 public:
  // sweepSteps segments of 2 (n / 2) bins each, on a copy of the settings.
  void GetMultiSweep(double* minOut, double* maxOut, double binWidth, int n);
};

}  // namespace panel
