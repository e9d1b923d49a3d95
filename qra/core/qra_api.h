#ifndef QRA_API_H
#define QRA_API_H

/*
 * The signal-generator library (libqra_api): QRA50 and QRA80 vector signal
 * generators over USB.
 *
 * Status 0 is success, negative values are errors, positive values are
 * warnings (the request was carried out in an adjusted form).
 *
 * This header holds the types shared by the library's layers; the exported
 * functions are declared here with the device layer that serves them.
 */

#include <stdint.h>

#ifdef __cplusplus
/* Enumerations are 32 bits wide on both sides of the interface. */
#define QRA_ENUM_I32 : int32_t
#else
#define QRA_ENUM_I32
#endif

typedef enum QraStatus QRA_ENUM_I32 {
  qraFileIOErr = -1000,
  qraMemoryErr = -999,
  qraInvalidOperationErr = -11,
  qraWaveformActiveErr = -10,       /* the repeated output already runs */
  qraWaveformInactiveErr = -9,
  qraUSBTransferErr = -5,           /* sticky until the unit is closed */
  qraInvalidParameterErr = -4,
  qraNullPtrErr = -3,
  qraInvalidDeviceErr = -2,
  qraOpenErr = -1,
  qraNoError = 0,
  qraNoPendingOperations = 1,
  qraSettingAdjusted = 2,           /* a value was clamped to its range */
} QraStatus;

typedef enum QraDeviceType QRA_ENUM_I32 {
  QRA50 = 0, /* 30 MHz to 6 GHz, USB product ID 8 */
  QRA80 = 1, /* 100 kHz to 20 GHz, USB product ID 15 */
} QraDeviceType;

#endif /* QRA_API_H */
