#ifndef JD_API_H
#define JD_API_H

/*
 * The jd library: the host side of the JD20 oscillator test device.
 *
 * A client opens up to eight devices, each on a serial COM port, sets each
 * device's supply voltage (Vcc) and tuning voltage (Vtune), switches its
 * output, triggers it, and reads its four monitor channels and its identity.
 * Voltages become DAC codes through the calibration record that the device
 * stores and that jdOpenDevice reads. The jdAdmin functions serve calibration
 * and production: raw DAC codes and monitor readings, the record in the device
 * and in a file, the identity.
 *
 * Every call runs on the caller's thread and blocks for its serial exchanges
 * (each at most about one second when the device does not answer) and fixed
 * waits; the library starts no thread. Opens and closes may come from several
 * threads (they hold one lock around the device table); other calls on one
 * device must not overlap.
 *
 * The jdAdmin functions are C++ functions (exported under their C++ names);
 * the others have C linkage.
 */

/* The version of the library this header declares, for checks at compile
 * time; jdGetAPIVersion() reports the loaded library's at run time. */
#define JD_API_VERSION_MAJOR 1
#define JD_API_VERSION_MINOR 0
#define JD_API_VERSION_PATCH 0

#ifdef __cplusplus
#include <cstdint>
#else
#include <stdbool.h>
#include <stdint.h>
#endif

#define JD_API __attribute__((visibility("default")))

/* Result of every device call: 0 success, negative an error. */
typedef enum JdStatus {
  jdNoError = 0,
  jdPortOpenErr = -1,       /* the COM port could not be opened */
  jdCommErr = -2,           /* a transfer failed, was short or timed out, a reply did not
                               match, or closing the port failed */
  jdNullPtrErr = -3,        /* a pointer argument is NULL */
  jdInvalidPortErr = -4,    /* COM port number outside 0 .. 255 */
  jdParameterRangeErr = -5, /* a voltage outside its range, or not a finite number */
  jdInvalidDeviceErr = -7,  /* device index outside 0 .. 7, slot not open, or eight opens
                               already done */
  jdNotCalibratedErr = -8   /* the device has no usable calibration */
} JdStatus;

/*
 * The calibration record: 76 bytes, little-endian, no padding; the calibration
 * file is this image byte for byte. The device stores it as 19 numbered
 * fields: field 0 is the marker, field n >= 1 the float at byte offset 4n.
 *
 * The Vcc DAC codes form three ranges of two calibration points each: range 0
 * is codes 256 and 768, range 1 codes 1280 and 1792, range 2 codes 2304 and
 * 2816; range r uses elements 2r and 2r+1 of vccVolts and vccMonitorRaw.
 */
typedef struct JD20CalData {
  int32_t marker;         /* field 0: 1 = calibrated, anything else = not */
  float vccVolts[6];      /* fields 1-6: volts out at Vcc codes 256, 768, 1280, 1792, 2304, 2816 */
  float vtuneVolts[2];    /* fields 7-8: volts out at Vtune codes 8192 and 57344 */
  float vccMonitorRaw[6]; /* fields 9-14: raw channel 4 reading at the six Vcc points */
  float ch2Raw[2];        /* fields 15-16: raw channel 2 readings at two points */
  float ch2Value[2];      /* fields 17-18: what channel 2's diagnostic reports at them */
} JD20CalData;

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Opens COM port comPort ("\\.\COM<comPort>") and takes the next device slot;
 * *device receives its index. Reads the device's calibration marker and, when
 * it is 1, the whole record, which the slot keeps until it is closed. A record
 * that cannot be read completely, or that holds values no unit has (NaN,
 * infinities, volts beyond +-1000 V, raw readings outside 0 .. 65535, two
 * equal points of a line), leaves the device not calibrated. Slots are
 * never reused: a process opens at most eight devices per load of the library,
 * closed ones included. Blocks for the exchanges (20 when calibrated).
 * Returns: 0; jdNullPtrErr (device NULL); jdInvalidPortErr (comPort outside
 * 0 .. 255); jdInvalidDeviceErr (eight opens already done; no port is
 * touched); jdPortOpenErr (the port cannot be opened or is already open);
 * jdCommErr (the device did not answer the marker query: the port is closed
 * again and the slot stays free for the next open).
 */
JD_API JdStatus jdOpenDevice(int comPort, int* device);

/*
 * Closes the device's port; later calls on that index return
 * jdInvalidDeviceErr. Returns: 0; jdInvalidDeviceErr; jdCommErr (the port
 * could not be closed; the device stays open).
 */
JD_API JdStatus jdCloseDevice(int device);

/* Switches the output on or off. Returns: 0; jdInvalidDeviceErr; jdCommErr. */
JD_API JdStatus jdEnableOutput(int device, bool enable);

/*
 * Sets the supply voltage, volts from 0.5 to 15.25, through the Vcc DAC code
 * computed from the calibration record read at open. A voltage at a boundary
 * between two code ranges uses the upper range; the code is kept within the
 * range (0 .. 1023, 0 .. 2047, 0 .. 3071). Returns: 0; jdInvalidDeviceErr;
 * jdNotCalibratedErr (no calibration, or two calibration points of the range
 * that give no slope); jdParameterRangeErr (nothing sent); jdCommErr.
 */
JD_API JdStatus jdSetVcc(int device, double volts);

/*
 * Sets the tuning voltage, volts from -1 to 28, through the Vtune DAC code
 * (0 .. 65535) computed from the calibration record read at open, then waits
 * for the oscillator to settle: 100 ms plus 10 ms per volt of change from the
 * last voltage requested on this slot, or 390 ms the first time. The request
 * is remembered and the wait made even when the exchange fails. Returns: 0;
 * jdInvalidDeviceErr; jdNotCalibratedErr (as jdSetVcc; nothing sent, no
 * wait); jdParameterRangeErr (nothing sent, no wait); jdCommErr.
 */
JD_API JdStatus jdSetVtune(int device, double volts);

/* Triggers the device. Returns: 0; jdInvalidDeviceErr; jdCommErr. */
JD_API JdStatus jdTrigger(int device);

/*
 * Reads the four monitor channels and converts them:
 *   *d1 = channel 1 x 0.00553 and *d2 = channel 3 x 0.0313, on every device;
 *   *d3 = the supply voltage in volts, from channel 4 through the Vcc monitor
 *   calibration, and *d4 = channel 2 through its two-point calibration, on a
 *   device calibrated at open (see jdOpenDevice). On any other device (marker
 *   not 1, or a record left unusable) *d3 and *d4 are quiet NaN with
 *   jdNoError: no reading is NaN, so test them with isnan() before use (a NaN
 *   fails every comparison, including range checks written as "d3 > limit").
 * The four outputs (one double each) are written only on jdNoError.
 * Blocks for 8 exchanges and 4 waits of 50 ms: at least 200 ms, at most about
 * 8 s when the device stops answering.
 * Returns: jdNoError; jdInvalidDeviceErr; jdNullPtrErr (any pointer NULL;
 * nothing sent); jdCommErr.
 */
JD_API JdStatus jdGetDiagnostics(int device, double* d1, double* d2, double* d3, double* d4);

/*
 * Reads the device's serial number and firmware version (unsigned 32-bit
 * values, delivered as int). Returns: 0; jdInvalidDeviceErr; jdNullPtrErr;
 * jdCommErr.
 */
JD_API JdStatus jdGetSerialAndFirmware(int device, int* serial, int* firmware);

/* The library version, "1.0.0"; a static text. */
JD_API const char* jdGetAPIVersion(void);

#ifdef __cplusplus
}  // extern "C"

/*
 * Sends Vcc DAC code `code` as given (its low 16 bits reach the device).
 * Returns: 0; jdInvalidDeviceErr; jdCommErr.
 */
JD_API JdStatus jdAdminDirectSetVcc(int device, int code);

/*
 * Sends Vtune DAC code `code` as given (its low 16 bits), without the settling
 * wait. Returns: 0; jdInvalidDeviceErr; jdCommErr.
 */
JD_API JdStatus jdAdminDirectSetVtune(int device, int code);

/*
 * Reads monitor channels 1, 2, 3 and 4 in turn (select, wait 50 ms, read) and
 * delivers the unsigned 16-bit readings in argument order: channel 1, 3, 4, 2.
 * The outputs are written only when all four reads succeed. Returns: 0;
 * jdInvalidDeviceErr; jdNullPtrErr; jdCommErr.
 */
JD_API JdStatus jdAdminGetRawDiagnostics(int device, int* ch1, int* ch3, int* ch4, int* ch2);

/* Writes the serial number and firmware version. Returns: 0; jdInvalidDeviceErr; jdCommErr. */
JD_API JdStatus jdAdminSetSerialAndFirmware(int device, unsigned serial, unsigned firmware);

/*
 * Reads the record stored in the device. *record is first preset (marker -1,
 * odd-numbered fields 1.0, even-numbered 0.0), then fields 0 to 18 are read in
 * order; on a failure the fields read so far stay and the rest keep their
 * presets. Returns: 0; jdInvalidDeviceErr; jdNullPtrErr; jdCommErr.
 */
JD_API JdStatus jdAdminReadCorrections(int device, JD20CalData* record);

/*
 * Writes fields 0 to 18 of record to the device in order, each checked against
 * the device's echo (floats compared as floats: a NaN never matches), stopping
 * at the first failure with the earlier fields written. Only the device
 * changes: the open slot keeps the record it read at open until the device is
 * opened again. Returns: 0; jdInvalidDeviceErr; jdCommErr.
 */
JD_API JdStatus jdAdminWriteCorrections(int device, JD20CalData record);

/*
 * Reads the device's marker: *calibrated = (marker == 1). Returns: 0;
 * jdInvalidDeviceErr; jdNullPtrErr; jdCommErr.
 */
JD_API JdStatus jdAdminHasCorrections(int device, bool* calibrated);

/*
 * Reads the first 76 bytes of file path into *record. True only when all 76
 * were read; a shorter file leaves *record partly overwritten. False for a NULL
 * path or record. Touches no device.
 */
JD_API bool jdAdminCalCorrectionLoadFromFile(const char* path, JD20CalData* record);

/*
 * Writes the 76-byte image of *record to file path, created or emptied first.
 * True only when all 76 bytes reached the file. False for a NULL path or
 * record. Touches no device.
 */
JD_API bool jdAdminCalCorrectionSaveToFile(const char* path, JD20CalData* record);

#endif /* __cplusplus */

#endif /* JD_API_H */
