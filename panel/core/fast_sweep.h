#pragma once

// The fast sweeps: the analyzer steps its own LO through 0.2 MHz steps on
// one 'N' command and sends one 512-sample packet per step (narrow-band,
// modes 1 and 5); or it reports levels on the command channel for 'B'
// segments (broadband, mode 2), or one packet per 1, 2 or 5 MHz step on the
// 2.9 MHz IF (broadband partial, mode 9). Traces are linear (mW).
//
// Runs on the sweep thread; each sweep allocates its working memory at its
// start, the per-step spectra none.

#include "panel/core/settings.h"
#include "panel/core/usb_interface.h"
#include "panel/core/vt_corrections.h"

namespace panel {

// The lowest start of the broadband partial sweep, Hz: its grid lies on the
// 2.9 MHz IF's range and would not cover a span reaching below.
constexpr double kPartialSweepLowestHz = 140e6;

// Ten times the milliwatt value of x dBm.
double dBm2mW(double x);

class CFastSweep {
 public:
  void PrepFastSweep();
  void SetIF10_7();
  // n + 1 points (mode 2: the broadband sweep's n). A short read sets
  // status to kCaptureFailed and leaves the traces as they were, here and in
  // the broadband sweep.
  void ProcNBSweep(double* minTrace, double* maxTrace, int n);
  // 0, or 2 after a short read (status kCaptureFailed) or when the sweep
  // has failed already (nothing is read).
  int ProcNBSweepChunk(double* wMin, double* wMax, int F, int firstStep, int lastStep);
  void ProcNBSweepChunkLOW(double* wMin, double* wMax, int F, int lowStep, int highStep);
  void VideoAvgFFTPower(const int* I, const int* Q, double* minOut, double* maxOut) const;
  double GetCorrection(int bin, int F) const;
  void ProcBBSweep(double* minTrace, double* maxTrace, int n);
  // One point per step; 0, or 2 after a short packet read (which also sets
  // status to kCaptureFailed and leaves the traces as they were) or for a
  // start below kPartialSweepLowestHz (status kSettingRefused, nothing sent).
  int ProcBBSPSweep(double* minTrace, double* maxTrace, int stepCode);

  CSettings* settings = nullptr;
  CVTCorrections* corrections = nullptr;
  CUSBInterface* usb = nullptr;
  int readFailures = 0;
  double ifFreq = 0.0;
  // 0, or kCaptureFailed after a short packet read; the controller takes and
  // clears it after every sweep.
  int status = 0;

 private:
  void SendSteps(int from, int to);
  void Tally(const int* I, const int* Q, int F, double* wMin, double* wMax, int slot) const;
};

}  // namespace panel
