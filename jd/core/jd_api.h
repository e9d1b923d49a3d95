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
 * Blocking: every call runs on the caller's thread; the library starts no
 * thread. Device calls block for their serial exchanges (each a request and
 * its reply) and fixed waits, as each function states. An exchange takes a
 * few milliseconds with a device that answers; it ends within 2 s (1 s for
 * the write, 1 s for the read) when the device stays silent, and within 26 s
 * when the device keeps sending bytes that are no reply (at most 25 reads of
 * 1 s); a failed exchange gives jdCommErr and no further exchange of that
 * call is made. Opens and closes may come from several threads (they hold one
 * lock around the device table); other calls on one device must not overlap.
 *
 * COM ports on Linux: COM port n (1 .. 255) is the serial device named by the
 * entry "com<n>" (lower case, no leading zeros) of the folder dosdevices in
 * the per-user data folder, ~/.vantrel (the home directory is taken from the
 * password database, not from $HOME); a port without an entry is
 * /dev/ttyS<n-1>, so COM1 is /dev/ttyS0. To reach a unit behind a USB serial
 * adapter as COM3:
 *     mkdir -p ~/.vantrel/dosdevices
 *     ln -s /dev/ttyUSB0 ~/.vantrel/dosdevices/com3
 * (a /dev/serial/by-id/ name stays with the adapter whichever socket it is
 * plugged into). An entry that leads nowhere is not replaced by the default:
 * the open fails with jdPortOpenErr. The folder is read at every open; the
 * first open creates ~/.vantrel when it is missing. Serial devices belong to
 * the group dialout: a user outside it gets jdPortOpenErr, and
 * jdGetErrorString tells that case ("permission denied") from a port with no
 * device and from a port in use.
 *
 * Exclusive use: an open device's port is its own until jdCloseDevice. Every
 * other open of the port is refused, this library's (jdPortOpenErr, "in use")
 * and any other program's (the terminal's exclusive mode, TIOCEXCL: open()
 * fails with EBUSY), locking or not: a terminal program, a modem prober or a
 * second client on the same port would otherwise send its own bytes into the
 * device's exchanges and take the device's replies from them. The system lets
 * privileged programs (CAP_SYS_ADMIN, e.g. root) past the exclusive mode.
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

/* Result of every device call: 0 success, negative an error; jdGetErrorString
 * gives its text. */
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
  jdNotCalibratedErr = -8   /* jdSetVcc, jdSetVtune: the device has no usable calibration */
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
 * Opens COM port comPort ("\\.\COM<comPort>", see "COM ports on Linux" above)
 * and takes the next device slot; *device (one int) receives its index, 0 .. 7,
 * and is written only on jdNoError. Reads the device's calibration marker and,
 * when it is 1, the whole record, which the slot keeps until it is closed. A
 * record that cannot be read completely, or that holds values no unit has
 * (NaN, infinities, volts beyond +-1000 V, raw readings outside 0 .. 65535,
 * two equal points of a line), leaves the device not calibrated. Slots are
 * never reused: a process opens at most eight devices per load of the
 * library, closed ones included.
 * Blocks for 1 exchange (marker not 1) or up to 20 (marker 1); the open of
 * the port itself does not wait.
 * Returns: jdNoError; jdNullPtrErr (device NULL); jdInvalidPortErr (comPort
 * outside 0 .. 255); jdInvalidDeviceErr (eight opens already done; no port is
 * touched); jdPortOpenErr (the port has no device, may not be opened by this
 * user, is in use, here or in another program, or is no serial device: the
 * text of jdGetErrorString says which); jdCommErr (the device did not answer
 * the marker query: the port is closed again and the slot stays free for the
 * next open).
 */
JD_API JdStatus jdOpenDevice(int comPort, int* device);

/*
 * Closes the device's port; later calls on that index return
 * jdInvalidDeviceErr. Makes no exchange and does not wait for the device.
 * Returns: jdNoError; jdInvalidDeviceErr; jdCommErr (the port could not be
 * closed; the device stays open).
 */
JD_API JdStatus jdCloseDevice(int device);

/*
 * Switches the output on (enable true) or off. Blocks for 1 exchange.
 * Returns: jdNoError; jdInvalidDeviceErr; jdCommErr.
 */
JD_API JdStatus jdEnableOutput(int device, bool enable);

/*
 * Sets the supply voltage, volts from 0.5 to 15.25 V, through the Vcc DAC code
 * computed from the calibration record read at open. A voltage at a boundary
 * between two code ranges uses the upper range; the code is kept within the
 * range (0 .. 1023, 0 .. 2047, 0 .. 3071). Blocks for 1 exchange.
 * Returns: jdNoError; jdInvalidDeviceErr; jdNotCalibratedErr (no usable
 * calibration, or two calibration points of the range that give no slope;
 * nothing sent); jdParameterRangeErr (volts outside the range or not finite;
 * nothing sent); jdCommErr.
 */
JD_API JdStatus jdSetVcc(int device, double volts);

/*
 * Sets the tuning voltage, volts from -1 to 28 V, through the Vtune DAC code
 * (0 .. 65535) computed from the calibration record read at open, then waits
 * for the oscillator to settle: 100 ms plus 10 ms per volt of change from the
 * last voltage requested on this slot, or 390 ms the first time. The request
 * is remembered and the wait made even when the exchange fails. Blocks for 1
 * exchange and that wait (100 .. 390 ms).
 * Returns: jdNoError; jdInvalidDeviceErr; jdNotCalibratedErr (as jdSetVcc;
 * nothing sent, no wait); jdParameterRangeErr (nothing sent, no wait);
 * jdCommErr.
 */
JD_API JdStatus jdSetVtune(int device, double volts);

/* Triggers the device. Blocks for 1 exchange.
 * Returns: jdNoError; jdInvalidDeviceErr; jdCommErr. */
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
 * Blocks for 8 exchanges and 4 waits of 50 ms: at least 200 ms.
 * Returns: jdNoError; jdInvalidDeviceErr; jdNullPtrErr (any pointer NULL;
 * nothing sent); jdCommErr.
 */
JD_API JdStatus jdGetDiagnostics(int device, double* d1, double* d2, double* d3, double* d4);

/*
 * Reads the device's serial number and firmware version (unsigned 32-bit
 * values, delivered as one int each, written only on jdNoError). Blocks for 1
 * exchange. Returns: jdNoError; jdInvalidDeviceErr; jdNullPtrErr (nothing
 * sent); jdCommErr.
 */
JD_API JdStatus jdGetSerialAndFirmware(int device, int* serial, int* firmware);

/* The library version, "1.0.0": a static, NUL-terminated text. Does not
 * block. */
JD_API const char* jdGetAPIVersion(void);

/*
 * The text of status: a NUL-terminated English text, never NULL; "Unknown
 * status" for a value that is no JdStatus. Two texts describe the calling
 * thread's latest failure of their kind, naming the COM port's serial device
 * as the user knows it (where a dosdevices link leads, e.g. /dev/ttyUSB0):
 *   jdPortOpenErr, its latest jdOpenDevice that gave it: no serial device at
 *   the path, permission denied, or in use ("COM port 3 could not be opened:
 *   /dev/ttyUSB0 is in use (open in this or another program)");
 *   jdCommErr, its latest failed exchange or close: discarding stale input
 *   failed, writing the request failed or did not end within 1 s, no reply
 *   within 1 s, a reply that stopped short, reading failed (the device hung
 *   up), a reply that did not match the request, or closing failed
 *   ("Communication with the device failed: no reply within 1 s from
 *   /dev/ttyUSB0").
 * Before any such failure they name only the status. These two texts stay
 * valid until the same thread asks for the text of the same status again;
 * the others are static. Does not block.
 */
JD_API const char* jdGetErrorString(JdStatus status);

#ifdef __cplusplus
}  // extern "C"

/*
 * Sends Vcc DAC code `code` as given (its low 16 bits reach the device).
 * Blocks for 1 exchange. Returns: jdNoError; jdInvalidDeviceErr; jdCommErr.
 */
JD_API JdStatus jdAdminDirectSetVcc(int device, int code);

/*
 * Sends Vtune DAC code `code` as given (its low 16 bits), without the settling
 * wait. Blocks for 1 exchange. Returns: jdNoError; jdInvalidDeviceErr;
 * jdCommErr.
 */
JD_API JdStatus jdAdminDirectSetVtune(int device, int code);

/*
 * Reads monitor channels 1, 2, 3 and 4 in turn (select, wait 50 ms, read) and
 * delivers the unsigned 16-bit readings (0 .. 65535, one int each) in argument
 * order: channel 1, 3, 4, 2. The outputs are written only when all four reads
 * succeed. Blocks for 8 exchanges and 4 waits of 50 ms: at least 200 ms.
 * Returns: jdNoError; jdInvalidDeviceErr; jdNullPtrErr (nothing sent);
 * jdCommErr.
 */
JD_API JdStatus jdAdminGetRawDiagnostics(int device, int* ch1, int* ch3, int* ch4, int* ch2);

/* Writes the serial number and firmware version. Blocks for 1 exchange.
 * Returns: jdNoError; jdInvalidDeviceErr; jdCommErr. */
JD_API JdStatus jdAdminSetSerialAndFirmware(int device, unsigned serial, unsigned firmware);

/*
 * Reads the record stored in the device into *record (one JD20CalData, 76
 * bytes). *record is first preset (marker -1, odd-numbered fields 1.0,
 * even-numbered 0.0), then fields 0 to 18 are read in order; on a failure the
 * fields read so far stay and the rest keep their presets. Blocks for up to
 * 19 exchanges, one a field. Returns: jdNoError; jdInvalidDeviceErr;
 * jdNullPtrErr (nothing written or sent); jdCommErr.
 */
JD_API JdStatus jdAdminReadCorrections(int device, JD20CalData* record);

/*
 * Writes fields 0 to 18 of record to the device in order, each checked against
 * the device's echo (floats compared as floats: a NaN never matches), stopping
 * at the first failure with the earlier fields written. Only the device
 * changes: the open slot keeps the record it read at open until the device is
 * opened again. Blocks for up to 19 exchanges, one a field. Returns:
 * jdNoError; jdInvalidDeviceErr; jdCommErr.
 */
JD_API JdStatus jdAdminWriteCorrections(int device, JD20CalData record);

/*
 * Reads the device's marker: *calibrated (one bool, written only on
 * jdNoError) = (marker == 1). Blocks for 1 exchange. Returns: jdNoError;
 * jdInvalidDeviceErr; jdNullPtrErr (nothing sent); jdCommErr.
 */
JD_API JdStatus jdAdminHasCorrections(int device, bool* calibrated);

/*
 * Reads the first 76 bytes of file path (a NUL-terminated file name) into
 * *record (one JD20CalData, 76 bytes). True only when all 76 were read; a
 * shorter file leaves *record partly overwritten. False for a NULL path or
 * record. Touches no device; blocks only for the file read.
 */
JD_API bool jdAdminCalCorrectionLoadFromFile(const char* path, JD20CalData* record);

/*
 * Writes the 76-byte image of *record to file path (a NUL-terminated file
 * name), created or emptied first. True only when all 76 bytes reached the
 * file. False for a NULL path or record. Touches no device; blocks only for
 * the file write.
 */
JD_API bool jdAdminCalCorrectionSaveToFile(const char* path, JD20CalData* record);

#endif /* __cplusplus */

#endif /* JD_API_H */
