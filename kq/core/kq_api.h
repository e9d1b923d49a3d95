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

/* The calibration-cache folder for later opens; NULL: the working directory. */
KQ_API kqStatus kqSetCalFilePath(const char* path);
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
KQ_API kqStatus kqConfigRBWShape(int device, int shape);
KQ_API kqStatus kqConfigRealTimeOverlap(int device, double overlap);
/* kqTimebaseOutput or kqTimebaseExternal; stops the running measurement. */
KQ_API kqStatus kqSetTimebase(int device, int timebase);
KQ_API kqStatus kqQueryRealTimePoi(int device, double* poi);
KQ_API kqStatus kqGetIQ(int device, float* iq, int count, int purge);
KQ_API kqStatus kqGetIQData(int device, kqIQPacket* packet);
KQ_API kqStatus kqSetTgReference(int device, int reference);
KQ_API kqStatus kqGetTgFreqAmpl(int device, double* frequency, double* amplitude);

#ifdef __cplusplus
}

/* The timebase ratio of the unit's calibration (frequencies are tuned as
 * f / ratio). C++ linkage: exported under their argument-typed names. */
KQ_API kqStatus kqSetTimebaseCorrection(int device, double ratio);
KQ_API kqStatus kqGetTimebaseCorrection(int device, double* ratio);
#endif

#endif /* KQ_API_H */
