#ifndef YQ_API_H
#define YQ_API_H

/*
 * The yq analyzer library (libyq_api): the YQ70 compact USB spectrum analyzer.
 *
 * Calling conventions shared by the exports below:
 * - Status 0 is success, negative values are errors (nothing is delivered),
 *   positive values are warnings (results are valid).
 * - Frequencies are in Hz, temperatures in degrees C, dates in seconds since
 *   1970-01-01 UTC, unless the declaration says otherwise.
 * - The calibration-image functions take no device handle, keep no state and
 *   never touch a unit; a null image is answered as "nothing there" and never
 *   dereferenced.
 */

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
/* Enumerations are 32 bits wide on both sides of the interface; C++ fixes the
 * underlying type so that any 32-bit value a caller passes is representable
 * and reaches the range check. */
#define YQ_ENUM_U32 : uint32_t
#define YQ_ENUM_I32 : int32_t
#else
#define YQ_ENUM_U32
#define YQ_ENUM_I32
#endif

#define YQ_API __attribute__((visibility("default")))

/* ---------------------------------------------------------------- statuses */

typedef enum YqStatus YQ_ENUM_I32 {
  yqFlashErr = -101,
  yqFileIOErr = -100,
  yqGPSErr = -12,
  yqAllocationErr = -11,
  yqMaxDevicesConnectedErr = -10,
  yqInvalidConfigurationErr = -9,
  yqSweepAlreadyActiveErr = -8,
  yqBootErr = -7,
  yqFramingErr = -6,
  yqConnectionLostErr = -5,
  yqInvalidDeviceErr = -4,
  yqNullPtrErr = -3,
  yqInvalidParameterErr = -2,
  yqDeviceNotFoundErr = -1,
  yqNoError = 0,
  yqSettingClamped = 1,
  yqTempDrift = 2,
  yqADCOverflow = 3,
  yqUncalData = 4,
  yqCPULimited = 5,
  yqInvalidCalData = 6 /* calibration image failed its integrity check */
} YqStatus;

/* --------------------------------------------------------------- selections */

typedef enum YqTriggerEdge YQ_ENUM_U32 { yqTriggerEdgeRising = 0, yqTriggerEdgeFalling = 1 } YqTriggerEdge;

/* How the calibration follows temperature. */
typedef enum YqCorrectionMode YQ_ENUM_U32 {
  yqCorrectionModeSensor = 0,    /* interpolate between the slots around the unit's temperature */
  yqCorrectionModeFixedIndex = 1 /* use one fixed temperature slot */
} YqCorrectionMode;

/* The temperature range a unit was calibrated for, from its calibration image. */
typedef enum YqTempRange YQ_ENUM_I32 {
  yqTempRangeUnknown = -1, /* the image holds a code this library does not know */
  yqTempRange0 = 0,
  yqTempRange1 = 1,
  yqTempRange2 = 2,
  yqTempRangeNotSet = 3    /* the image holds the erased code */
} YqTempRange;

/* ------------------------------------------------------ calibration images */

/* A unit's calibration image: YQ70_CAL_DATA_SIZE bytes, laid out as the unit
 * keeps it in flash. Its fields belong to the calibration maintenance tools;
 * clients allocate the bytes and pass them through. */
typedef struct YQ70CalData YQ70CalData;
#define YQ70_CAL_DATA_SIZE 2097152

#ifdef __cplusplus
extern "C" {
#endif

/* Nominal temperature of calibration slot `index` (clamped to 0..6):
 * -30 + 15 * index degrees C. */
YQ_API double yqCalGetTempFromIndex(int index);

/* Overwrites the image with the neutral calibration: no date (so
 * zrCalDoesCorrectionsExist is false), empty tuning-value list, zero tuning
 * offsets, rough gain 4, 0 dB RF corrections, unit I/Q power ratios, zero
 * phases and 0 dB amplitude responses. Null does nothing. */
YQ_API void yqCalBuildDummyCorrections(YQ70CalData* cal);

/* The newest date the image carries: the larger of its calibration date and
 * the dates of its tuning values (those before the list's first end mark, at
 * most 64). All bits set when the image holds no calibration and no tuning
 * value; 0 for a null image. */
YQ_API uint64_t yqCalGetCorrectionCalDate(const YQ70CalData* cal);

/* True when the image holds a calibration (its calibration date is not all
 * bits set); false for a null image. The name carries the zr prefix for the
 * tools shared with the zr library; its symbol is this library's own. */
YQ_API bool zrCalDoesCorrectionsExist(const YQ70CalData* cal);

/* Copies the calibration of temperature slot `src` to slot `dst` (RF table,
 * the three IF tables and the two channel tables) and sets the temperature of
 * `dst` to that of `src` + 15 degrees C per slot between them. Tuning offsets,
 * rough gains, header and checksum stay as they are, so a version-1 image
 * needs signing again afterwards. A slot outside 0..6 leaves the image
 * unchanged. Returns `cal` (null for a null image). */
YQ_API YQ70CalData* yqCalPropagateSingleTempCal(YQ70CalData* cal, int src, int dst);

/* Reads the first YQ70_CAL_DATA_SIZE bytes of the file at `path` into the
 * image (a longer file's further bytes are ignored). Blocks for the file read.
 * True when all of them were read; false, with the image left as it was, for
 * a null path or image, a file that cannot be opened or read, or a shorter
 * file. The image is not checked. */
YQ_API bool yqCalCorrectionLoadFromFile(const char* path, YQ70CalData* cal);

#ifdef __cplusplus
} /* extern "C" */

/* The same propagation on an image held by reference. */
inline YQ70CalData& yqCalPropagateSingleTempCal(YQ70CalData& cal, int src, int dst) {
  return *yqCalPropagateSingleTempCal(&cal, src, dst);
}
#endif

#endif /* YQ_API_H */
