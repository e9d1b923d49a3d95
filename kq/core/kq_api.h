#ifndef KQ_API_H
#define KQ_API_H

/*
 * The kq analyzer library (libkq_api): KQ10 and KQ30 spectrum analyzers over
 * the FTDI D2XX driver. The statuses, records and the exports it shares with
 * the ARM build are in kq_api_common.h; this header adds its own.
 */

/* The version of the library this header declares, for checks at compile
 * time; kqGetAPIVersion() reports the loaded library's at run time. */
#define KQ_API_VERSION_MAJOR 3
#define KQ_API_VERSION_MINOR 0
#define KQ_API_VERSION_PATCH 11

#include "kq_api_common.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The calibration-cache folder for later opens; NULL: the working directory.
 * The text is copied. Always 0; no unit traffic. */
KQ_API kqStatus kqSetCalFilePath(const char* path);
/* The library's product number ("7715-2206"); static, not to be freed. */
KQ_API const char* kqGetProductID(void);

/* kqConfigRBWShape: the window family of the FFT. */
enum {
  kqRBWShapeFIRWindow = 1, /* Blackman-windowed low-pass FIR window */
  kqRBWShapeGaussian = 2   /* confined Gaussian */
};

/* kqSetTimebase: the reference to switch to. */
enum {
  kqTimebaseOutput = 1,    /* drive the 10 MHz timebase output (KQ30 models) */
  kqTimebaseExternal = 2   /* take an external 10 MHz reference */
};

/* kqInitiate admits every mode of kqModeIdle .. kqModeTgSweep. */

/* The FFT window family of the sweep and real-time modes: kqRBWShapeFIRWindow
 * or kqRBWShapeGaussian (-4 otherwise). Settings record only; no blocking. */
KQ_API kqStatus kqConfigRBWShape(int device, int shape);
/* The real-time mode's FFT overlap factor, 0.125 .. 10 (clamped, 3; -4 when
 * not finite). Settings record only; no blocking. */
KQ_API kqStatus kqConfigRealTimeOverlap(int device, double overlap);
/* kqTimebaseOutput or kqTimebaseExternal (-4 otherwise); stops the running
 * measurement first. -2 for the output on a KQ10 model or the external
 * reference on device type 3; -89 when no external reference is connected.
 * Once either was set, later calls return 0 and change nothing until the
 * device is closed. Talks to the unit. */
KQ_API kqStatus kqSetTimebase(int device, int timebase);
/* Real-time mode only (-6 otherwise): the probability-of-intercept time,
 * seconds, into *poi (-1 when NULL). No unit traffic. */
KQ_API kqStatus kqQueryRealTimePoi(int device, double* poi);
/* I/Q mode only (-6 when idle, -7 in another mode): count complex samples
 * (I, Q pairs, count >= 1, else -4) into iq, which must hold 2 x count
 * floats, interleaved I, Q. purge non-zero first drops the samples held.
 * Blocks until count pairs have come in at the stream's sample rate
 * (kqQueryStreamInfo); -11 when a data read failed while streaming. */
KQ_API kqStatus kqGetIQ(int device, float* iq, int count, int purge);
/* As kqGetIQ with the packet's iqData, iqCount (pairs; room for 2 x iqCount
 * floats) and purge; also writes the samples still held (dataRemaining, in
 * pairs), whether samples were lost since the last call (sampleLoss), and the
 * time of the first sample (sec, milli). -1 when packet or iqData is NULL, -4
 * when iqCount < 1. */
KQ_API kqStatus kqGetIQData(int device, kqIQPacket* packet);
/* The tracking generator's reference: 0 its own, 1 it outputs its reference
 * for the analyzer, 2 (wide model only) it takes the analyzer's; -4 for other
 * values, -10 when no accessory is attached, -6 during a tracking-generator
 * sweep. Talks to the accessory. */
KQ_API kqStatus kqSetTgReference(int device, int reference);
/* The frequency (Hz) and amplitude (dBm) last set with kqSetTg, as clamped;
 * -1 when either pointer is NULL, -10 when no accessory is attached, -6
 * during a tracking-generator sweep. No traffic. */
KQ_API kqStatus kqGetTgFreqAmpl(int device, double* frequency, double* amplitude);

#ifdef __cplusplus
}

/* Replaces the timebase ratio of the unit's calibration (frequencies are
 * tuned as f / ratio) for this open, from the next kqInitiate on (which
 * refuses a ratio outside 0.5 .. 2 with -4); -4 when not finite. No unit
 * traffic. C++ linkage: exported under its argument-typed name. */
KQ_API kqStatus kqSetTimebaseCorrection(int device, double ratio);
/* The timebase ratio in use (1 for a unit without one) into *ratio (-1 when
 * NULL). No unit traffic. C++ linkage, as kqSetTimebaseCorrection. */
KQ_API kqStatus kqGetTimebaseCorrection(int device, double* ratio);
#endif

#endif /* KQ_API_H */
