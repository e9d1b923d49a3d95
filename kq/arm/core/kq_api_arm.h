#ifndef KQ_API_ARM_H
#define KQ_API_ARM_H

/*
 * The kq analyzer library's ARM Linux build (libkq_api_arm): KQ10 and KQ30
 * spectrum analyzers, single precision, sweep and I/Q modes only. The
 * statuses, records and most exports are those of kq_api_common.h; this
 * header adds what differs.
 *
 * Differences a client sees:
 * - kqInitiate admits the modes -1 (idle), 0 (sweep) and 2 (I/Q streaming);
 *   any other mode gives -4 after the running measurement was stopped.
 * - kqOpenDevice opens the first free analyzer into device number 0 (-9
 *   when number 0 is open already: close it first). It writes 0 to *device
 *   before it tries, so *device is 0 after a failed open too (-1 when device
 *   is NULL); kqOpenDeviceBySerialNumber
 *   opens the first free analyzer too, whatever the serial number (-9 when
 *   the number names a unit this process has open).
 * - The calibration is read from the analyzer at every open: -2 for an
 *   analyzer that keeps none in its flash, -11 when the read came short.
 * - An analyzer whose firmware is too old opens with
 *   kqIncompatibleFirmwareErr; its device number is written and stays open
 *   until it is closed.
 * - kqConfigIQ accepts the decimations 1 .. 128, but the analyzer decimates
 *   by at most 16 and this build has no host decimator: kqInitiate in I/Q
 *   mode (2) refuses 32, 64 and 128 with -4, and the device is then idle.
 * - kqGetIQ_32f fills one packet of 16384 / decimation complex samples
 *   (2 x 16384 / decimation floats, interleaved I, Q).
 * - The real-time, audio and tracking-generator exports return -7 and the
 *   double-precision fetches -666, whatever their arguments.
 */

/* The version of the library this header declares, for checks at compile
 * time; kqGetAPIVersion() reports the loaded library's at run time. */
#define KQ_API_ARM_VERSION_MAJOR 3
#define KQ_API_ARM_VERSION_MINOR 0
#define KQ_API_ARM_VERSION_PATCH 5

#include "kq_api_common.h"

/* The analyzer's firmware is older than this library supports. */
#define kqIncompatibleFirmwareErr ((kqStatus)-30)

#ifdef __cplusplus
extern "C" {
#endif

/* Switches the analyzer to an external 10 MHz reference after stopping the
 * running measurement: 0, -89 when no reference is connected (the internal
 * one stays in use), -2 on device type 3. Either way frequencies are no
 * longer corrected by the calibration's timebase ratio. Talks to the unit. */
KQ_API kqStatus kqEnableExternalReference(int device);
/* A one-line legal notice; static, not to be freed. */
KQ_API const char* kqGetCopyright(void);

#ifdef __cplusplus
}
#endif

#endif /* KQ_API_ARM_H */
