#ifndef KQ_API_H
#define KQ_API_H

/*
 * The kq analyzer library (libkq_api): KQ10 and KQ30 spectrum analyzers over
 * the FTDI D2XX driver.
 *
 * Calling conventions shared by every export:
 * - Status 0 is success, negative values are errors, positive values are
 *   warnings that still deliver data; kqGetErrorString names each.
 * - Every export that takes a device number checks, in this order: the number
 *   outside 0..7 (-2), the slot not open (-3), a NULL pointer (-1), then its
 *   values.
 * - The exports take no lock: calls on one device must not overlap.
 */

#include <stdint.h>

#ifdef __cplusplus
/* The status is a 32-bit int on both sides of the interface; C++ fixes the
 * underlying type so that any 32-bit value a caller passes is representable. */
#define KQ_ENUM_I32 : int32_t
#else
#define KQ_ENUM_I32
#endif

#define KQ_API __attribute__((visibility("default")))

#ifndef __cplusplus
#include <stdbool.h>
#endif

/* ---------------------------------------------------------------- statuses */

typedef enum kqStatus KQ_ENUM_I32 {
  kqUnknownErr = -666,               /* a mode is set but no engine runs */
  kqFrequencyRangeErr = -99,         /* span outside the frequency range */
  kqInvalidDetectorErr = -95,
  kqInvalidScaleErr = -94,
  kqBandwidthErr = -91,              /* RBW outside 0.1 Hz .. 4.4 GHz */
  kqExternalReferenceNotFound = -89,
  kqOCXOWarmupErr = -20,
  kqCalFileNotFoundErr = -12,
  kqUSBCommErr = -11,                /* a data read failed during this engine's life */
  kqTgNotConnectedErr = -10,
  kqDeviceActiveErr = -9,
  kqDeviceNotFoundErr = -8,
  kqInvalidModeErr = -7,
  kqDeviceNotConfiguredErr = -6,
  kqMaxDevicesReachedErr = -5,
  kqInvalidParameterErr = -4,
  kqDeviceNotOpenErr = -3,
  kqInvalidDeviceErr = -2,
  kqNullPtrErr = -1,
  kqNoError = 0,
  kqNoCorrections = 1,
  kqCompressionWarning = 2,
  kqParameterClamped = 3,
  kqBandwidthClamped = 4
} kqStatus;

/* ------------------------------------------------------------------ types */

/* 1 and 2: KQ10 models (1 calibrated by its EEPROM image alone); 3 and 4:
 * KQ30 models (3 without flash calibration and supply readback). */
typedef int32_t kqDeviceType;

/* In/out record of kqGetIQData. */
typedef struct kqIQPacket {
  float* iqData;            /* interleaved I, Q; room for iqCount pairs */
  int32_t iqCount;          /* in: pairs wanted */
  int32_t purge;            /* in: non-zero empties the ring first */
  int32_t dataRemaining;    /* out */
  int32_t sampleLoss;       /* out */
  int32_t sec;              /* out: time of the first sample */
  int32_t milli;            /* out */
} kqIQPacket;

typedef struct kqSelfTestResults {
  bool highBandPass;
  bool lowBandPass;
  bool attenPass;
  bool secondaryIFPass;
  bool preampPass;
  double highBandPower;     /* dB */
  double lowBandPower;
  double attenStep;
  double secondaryIFPower;
  double preampPower;
} kqSelfTestResults;

#endif /* KQ_API_H */
