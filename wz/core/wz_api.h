#ifndef WZ_API_H
#define WZ_API_H

/*
 * The wz analyzer library (libwz_api): WZ50A, WZ50C and WZ50D spectrum
 * analyzers on USB 3.
 *
 * Calling conventions shared by every export:
 * - Status 0 is success, negative values are errors (nothing is delivered),
 *   positive values are warnings (results are valid); wzGetErrorString names
 *   each.
 * - The exports take no lock and never throw.
 */

#include <stdint.h>

#ifdef __cplusplus
/* The status is a 32-bit int on both sides of the interface; C++ fixes the
 * underlying type so that any 32-bit value a caller passes is representable. */
#define WZ_ENUM_I32 : int32_t
#else
#define WZ_ENUM_I32
#endif

#define WZ_API __attribute__((visibility("default")))

/* ---------------------------------------------------------------- statuses */

typedef enum wzStatus WZ_ENUM_I32 {
  wzInvalidModeErr = -112,
  wzReferenceLevelErr = -111,       /* reference level above 20 dBm */
  wzInvalidVideoUnitsErr = -110,    /* video processing units above 3 */
  wzInvalidWindowErr = -109,
  wzInvalidBandwidthTypeErr = -108, /* RBW shape above 2 */
  wzInvalidSweepTimeErr = -107,
  wzInvalidBandwidthErr = -106,     /* RBW outside 0.602 Hz .. 10.1 MHz */
  wzInvalidGainErr = -105,
  wzInvalidAttenuationErr = -104,
  wzFrequencyRangeErr = -103,       /* span reaches below 9 kHz or above 6.4 GHz */
  wzInvalidSpanErr = -102,          /* span below 20 Hz */
  wzInvalidScaleErr = -101,         /* scale above 3 */
  wzInvalidDetectorErr = -100,      /* detector above 1 */
  wzInvalidFileSizeErr = -19,
  wzLibusbInitErr = -18,            /* libusb unusable, the bus not listable, or a stream
                                       transfer refused with an I/O error */
  wzNotSupportedErr = -17,          /* not on this model, or not at all */
  wzTrackingGeneratorNotFound = -16,
  wzUSBTimeoutErr = -15,            /* a transfer failed: timed out, stalled, cancelled,
                                       overflowed or refused */
  wzDeviceConnectionErr = -14,      /* the unit left the bus, or data came back short */
  wzPacketFramingErr = -13,         /* the two halves of a data pair do not follow each other */
  wzGPSErr = -12,
  wzGainNotAutoErr = -11,
  wzDeviceNotIdleErr = -10,
  wzInvalidDeviceErr = -9,          /* the unit's calibration header is blank */
  wzBufferTooSmallErr = -8,
  wzNullPtrErr = -7,
  wzAllocationLimitErr = -6,
  wzAlreadyStreamingErr = -5,
  wzInvalidParameterErr = -4,       /* out of range, or not a finite number */
  wzDeviceNotConfiguredErr = -3,
  wzDeviceNotStreamingErr = -2,
  wzDeviceNotOpenErr = -1,
  wzNoError = 0,
  wzAdjustedParameter = 1,          /* a value was clamped or lowered */
  wzADCOverflow = 2,
  wzNoTriggerFound = 3,
  wzClampedToUpperLimit = 4,
  wzClampedToLowerLimit = 5,
  wzUncalibratedDevice = 6,
  wzDataBreak = 7,
  wzUncalSweep = 8,                 /* data taken while the unit's calibration state changed */
  wzInvalidCalData = 9
} wzStatus;

#ifdef __cplusplus
extern "C" {
#endif

/* The fixed text of a status; "Unrecognized Status Code" for any value not
 * listed above. Never null; the text is static. */
WZ_API const char* wzGetErrorString(wzStatus status);

/* The library's version, "major.minor.patch"; static text. */
WZ_API const char* wzGetAPIVersion(void);

#ifdef __cplusplus
}  /* extern "C" */
#endif

#endif /* WZ_API_H */
