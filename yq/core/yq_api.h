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

/* The version of the library this header declares, for checks at compile
 * time; yqGetAPIVersion() reports the loaded library's at run time. */
#define YQ_API_VERSION_MAJOR 1
#define YQ_API_VERSION_MINOR 0
#define YQ_API_VERSION_PATCH 5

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
  yqAbortedErr = -13, /* a fetch ended by yqAbort, yqCloseDevice or yqPresetDevice from another thread */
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
  yqInvalidCalData = 6,    /* calibration image failed its integrity check */
  yqUnitsWithoutAccess = 7 /* the listing left out attached units this user may not open
                              (no udev rule) */
} YqStatus;

/* --------------------------------------------------------------- selections */

/* Values of the enumerations below arrive as any 32-bit value; an export that
 * takes one refuses a value outside its list with yqInvalidParameterErr. */

typedef enum YqBool YQ_ENUM_U32 { yqFalse = 0, yqTrue = 1 } YqBool;

/* Acquisition modes. yqConfigure builds only yqModeSweeping and
 * yqModeIQStreaming; it answers the others with yqInvalidConfigurationErr. */
typedef enum YqMode YQ_ENUM_U32 {
  yqModeIdle = 0,
  yqModeSweeping = 1,
  yqModeRealTime = 2,
  yqModeIQStreaming = 3,
  yqModeIQSweepList = 4,
  yqModeAudio = 5,
  yqModeIQFullBand = 100
} YqMode;

typedef enum YqPowerState YQ_ENUM_U32 { yqPowerOn = 0, yqPowerStandby = 1 } YqPowerState;

/* The 10 MHz reference the unit's timebase locks to. */
typedef enum YqReference YQ_ENUM_U32 { yqRefInternal = 0, yqRefExternal = 1 } YqReference;

/* What the unit's GPIO port does. */
typedef enum YqGPIOFunction YQ_ENUM_U32 {
  yqGPIOTriggerIn = 0,     /* external trigger input of I/Q streaming */
  yqGPIOPPSOut = 1,        /* the GPS receiver's PPS */
  yqGPIOLogicLow = 2,      /* a constant low level */
  yqGPIOLogicHigh = 3,     /* a constant high level */
  yqGPIOUARTDirect = 4,    /* UART output of yqWriteUARTDirect */
  yqGPIOUARTSweep = 5,     /* UART output of the sweep's GPIO switching list */
  yqGPIOReserved = 6       /* stored; the port is left as it is */
} YqGPIOFunction;

typedef enum YqGPSState YQ_ENUM_U32 {
  yqGPSStateNotPresent = 0, /* no valid GPS data */
  yqGPSStateLocked = 1,     /* GPS data valid */
  yqGPSStateDisciplined = 2 /* valid, and the timebase disciplined by GPS */
} YqGPSState;

/* The GPS receiver's dynamic platform model (its navigation engine's
 * assumption about the motion of the antenna), sent to the receiver as it
 * stands. */
typedef enum YqGPSPlatformModel YQ_ENUM_U32 {
  yqGPSPlatformPortable = 0,
  yqGPSPlatformStationary = 2,
  yqGPSPlatformPedestrian = 3,
  yqGPSPlatformAutomotive = 4,
  yqGPSPlatformSea = 5,
  yqGPSPlatformAirborne1g = 6,
  yqGPSPlatformAirborne2g = 7,
  yqGPSPlatformAirborne4g = 8
} YqGPSPlatformModel;

typedef enum YqDetector YQ_ENUM_U32 { yqDetectorAverage = 0, yqDetectorMinMax = 1 } YqDetector;

/* How the FFTs of a sweep point are combined. */
typedef enum YqVideoUnits YQ_ENUM_U32 {
  yqVideoLog = 0,     /* averaged as dB values */
  yqVideoVoltage = 1, /* averaged as magnitudes */
  yqVideoPower = 2,   /* averaged as power */
  yqVideoSample = 3   /* the first FFT only */
} YqVideoUnits;

typedef enum YqScale YQ_ENUM_U32 {
  yqScaleLog = 0,      /* dBm */
  yqScaleLin = 1,      /* mV */
  yqScaleFullScale = 2 /* dB relative to the converter's full scale, uncorrected */
} YqScale;

typedef enum YqWindowType YQ_ENUM_U32 {
  yqWindowFlatTop = 0,
  yqWindowNuttall = 1,
  yqWindowBlackman = 2,
  yqWindowHamming = 3,
  yqWindowGaussian6dB = 4,
  yqWindowRect = 5
} YqWindowType;

typedef enum YqDataType YQ_ENUM_U32 {
  yqDataType32fc = 0, /* interleaved 32-bit float I/Q */
  yqDataType16sc = 1  /* interleaved 16-bit integer I/Q */
} YqDataType;

typedef enum YqTriggerEdge YQ_ENUM_U32 { yqTriggerEdgeRising = 0, yqTriggerEdgeFalling = 1 } YqTriggerEdge;

typedef enum YqAudioType YQ_ENUM_U32 {
  yqAudioTypeAM = 0,
  yqAudioTypeFM = 1,
  yqAudioTypeUSB = 2,
  yqAudioTypeLSB = 3,
  yqAudioTypeCW = 4
} YqAudioType;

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

/* A unit's calibration image: YQ70_CAL_DATA_SIZE bytes, laid out as the unit
 * keeps it in flash. Its fields belong to the calibration maintenance tools;
 * clients allocate the bytes and pass them through. */
typedef struct YQ70CalData YQ70CalData;
#define YQ70_CAL_DATA_SIZE 2097152

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------- conventions */

/*
 * Device handles are the slots of a table of 9 open devices (0..8), filled by
 * the open functions and emptied by yqCloseDevice and yqPresetDevice.
 *
 * Every function that takes a handle checks, in this order: the handle
 * (yqInvalidDeviceErr for one that names no open device), its required
 * pointers (yqNullPtrErr), then its values (yqInvalidParameterErr for an
 * enumeration value outside its list, a number outside the range the
 * declaration gives, or a floating-point value that is not finite), and only
 * then reaches the device; a refused call changes nothing. Those three
 * statuses are not repeated below. Pointers marked "optional" may be null and
 * are then not written; outputs are written only on success unless the
 * declaration says otherwise.
 *
 * Threads: open, close and preset may be called from any threads at once.
 * Calls on one device must not overlap: use a device from one thread at a
 * time, and never close it while another thread uses it, with one
 * exception that stops a fetch that waits: while yqGetSweep or yqGetIQ runs
 * on one thread, yqAbort, yqCloseDevice or yqPresetDevice may be called for
 * the same device on another. That call first ends the fetch's wait (after
 * the transfer or step under way; a sweep the unit no longer answers, after
 * its transfers' time-out), then waits for the fetch to return, and only
 * then stops the engine and frees what the fetch used; yqCloseDevice aborts
 * and waits in this way, it is never refused. The fetch returns
 * yqAbortedErr, whatever it had delivered; fetches called while such a call
 * runs are refused with yqAbortedErr.
 *
 * Statuses a call that talks to the unit may return: yqConnectionLostErr when
 * a transfer failed or timed out (it stays so until the device is opened
 * again), yqInvalidConfigurationErr when the call is not allowed in the
 * current mode (nothing is sent then).
 */

/* ----------------------------------------------------------- open and close */

/* The serial numbers of the attached YQ70 units this process has not opened,
 * in discovery order. On entry *count is the room in `serials`; at most that
 * many are copied and *count becomes the number copied. With *count < 0
 * nothing is copied and *count stays. Lists the USB bus (blocks for a few ms
 * per attached device). Returns 0, or -3 for a null pointer. Only units this
 * user may open are listed: when the bus also holds units of ours that this
 * user may not open (no udev rule gives access), the listing returns the
 * warning 7 (yqUnitsWithoutAccess) with the others listed as usual, and
 * yqGetErrorString(7) names the rules that give access; yqOpenDevice then
 * returns yqDeviceNotFoundErr unless another unit is listed. */
YQ_API YqStatus yqGetDeviceList(int* serials, int* count);

/* Opens the first unit yqGetDeviceList would list, as yqOpenDeviceBySerial.
 * yqDeviceNotFoundErr when there is none. */
YQ_API YqStatus yqOpenDevice(int* handle);

/* Opens the unit with this serial number into the lowest free slot and writes
 * its handle. Brings the unit from its boot program into its run program,
 * loads its calibration (from the per-user cache when current, else from the
 * unit's flash, which is then cached), powers it on and reads its state.
 * Blocks for seconds (each restart of the unit takes 3 s).
 * Returns 0, or yqInvalidCalData (the handle valid all the same) when the
 * calibration image failed its check: the unit measures uncorrected. Errors:
 * yqMaxDevicesConnectedErr when all 9 slots are in use (the bus is not
 * touched); yqInvalidDeviceErr when this process has the unit open already
 * (the unit is not touched); yqDeviceNotFoundErr when no such unit is
 * attached or another program holds it (nothing is sent to it); yqBootErr when it does not start its run
 * program; yqConnectionLostErr when its flash or its data stream cannot be
 * read. On an error no slot is filled and nothing is left open. */
YQ_API YqStatus yqOpenDeviceBySerial(int* handle, int serial);

/* Stops any acquisition, puts the unit into standby and closes the handle.
 * From another thread, ends a waiting fetch first and waits for it (see
 * "Threads" above). 0. */
YQ_API YqStatus yqCloseDevice(int handle);

/* Stops any acquisition (from another thread, as yqCloseDevice), restarts
 * the unit into its boot program and closes the handle; the unit must be opened again. Blocks for 3 s. 0; a failed
 * abort or restart request returns its status with the handle still open. */
YQ_API YqStatus yqPresetDevice(int handle);

/* Stops any acquisition; the device becomes idle. May be called from another
 * thread while a fetch waits (see "Threads" above): returns once that fetch
 * has returned yqAbortedErr. Sends nothing, except after a sweep cut short,
 * whose data left in the unit are drained (100 ms and more). 0. */
YQ_API YqStatus yqAbort(int handle);

/* The fixed text of a status; "Unknown error" for any value not listed in
 * YqStatus, and for yqGPSErr. Never null. After an open on the calling
 * thread that met a unit another program holds, or one this user may not
 * open (permission denied), yqDeviceNotFoundErr's text says so, until the
 * thread's next call. */
YQ_API const char* yqGetErrorString(YqStatus status);

/* The library's version, "major.minor.revision". */
YQ_API const char* yqGetAPIVersion(void);

/* ------------------------------------------------------ device and queries */

/* Leaving standby reprograms the front end (then a 50 ms pause). Sends only
 * when the state changes; yqInvalidConfigurationErr while streaming. */
YQ_API YqStatus yqSetPowerState(int handle, YqPowerState state);
/* The power state set last. No unit traffic; 0, yqNullPtrErr for a null pointer. */
YQ_API YqStatus yqGetPowerState(int handle, YqPowerState* state);

/* The serial number read at open. No unit traffic; 0, yqNullPtrErr for a null pointer. */
YQ_API YqStatus yqGetSerialNumber(int handle, int* serial);
/* The firmware version of the last aux block (zeros before the first). */
YQ_API YqStatus yqGetFirmwareVersion(int handle, int* major, int* minor, int* revision);

/* Supply voltage (V), current (A) and temperature (degC), all optional. Reads
 * the unit's state first when it is more than 1 s old and no stream runs. */
YQ_API YqStatus yqGetDeviceDiagnostics(int handle, float* voltage, float* current, float* temperature);

/* The calibration date of the unit's image, seconds since 1970 (low 32
 * bits). */
YQ_API YqStatus yqGetCalDate(int handle, uint32_t* date);

/* yqInvalidConfigurationErr while streaming; sends only when it changes. */
YQ_API YqStatus yqSetReference(int handle, YqReference reference);
/* The reference set last. No unit traffic; 0, yqNullPtrErr for a null pointer. */
YQ_API YqStatus yqGetReference(int handle, YqReference* reference);

/* Only while idle (else yqInvalidConfigurationErr). Sends what the function
 * needs: the PPS, a level, or the UART set-up with the current baud rate. */
YQ_API YqStatus yqSetGPIOPort(int handle, YqGPIOFunction function);
/* The GPIO port's function set last. No unit traffic; 0, yqNullPtrErr for a null pointer. */
YQ_API YqStatus yqGetGPIOPort(int handle, YqGPIOFunction* function);

/* The UART baud rate of the GPIO port: 81.92 MHz divided by a whole divisor
 * of 1..32768, the nearest to `baud` (so 2500 .. 81.92e6 Bd; other rates
 * take the nearer end). Only while idle. Sends the new set-up when the port
 * is a UART. */
YQ_API YqStatus yqSetUARTBaudRate(int handle, float baud);
/* The rate in force (81.92e6 / divisor). */
YQ_API YqStatus yqGetUARTBaudRate(int handle, float* baud);
/* Sends one byte out of the UART; only when the port is yqGPIOUARTDirect and
 * no stream runs (else yqInvalidConfigurationErr). */
YQ_API YqStatus yqWriteUARTDirect(int handle, uint8_t byte);

/* Whether the unit's GPS receiver disciplines its timebase.
 * yqInvalidConfigurationErr while streaming; sends only when it changes. */
YQ_API YqStatus yqSetGPSTimebaseUpdate(int handle, YqBool enabled);
/* Whether GPS discipline was set on last. No unit traffic; 0, yqNullPtrErr for a null pointer. */
YQ_API YqStatus yqGetGPSTimebaseUpdate(int handle, YqBool* enabled);
/* usingHoldover (optional): the timebase starts from a value GPS discipline
 * stored, newer than the unit's calibration. lastUpdate (optional): when that
 * value was stored, seconds since 1970 (low 32 bits); 0 when none. */
YQ_API YqStatus yqGetGPSHoldoverInfo(int handle, YqBool* usingHoldover, uint32_t* lastUpdate);
/* Reads the unit's state first when it is more than 1 s old and no stream
 * runs. */
YQ_API YqStatus yqGetGPSState(int handle, YqGPSState* state);
/* The last GPS fix, all outputs optional: updated (receiver text arrived since
 * the last call), timestamp (UTC seconds of the last PPS edge), latitude and
 * longitude (degrees, north and east positive), altitude (m), all 0 without a
 * fix; nmea with *nmeaLen >= 1: the receiver text of the last second, cut to
 * *nmeaLen - 1 bytes and terminated, *nmeaLen becoming the bytes written.
 * With refresh yqTrue and no stream running, the unit's state is read first;
 * a failure of that read is returned, with the four numbers written all the
 * same. */
YQ_API YqStatus yqGetGPSInfo(int handle, YqBool refresh, YqBool* updated, int64_t* timestamp,
                             double* latitude, double* longitude, double* altitude, char* nmea,
                             int* nmeaLen);
/* Writes 1..1024 bytes to the GPS receiver (zero-padded to whole 32-bit
 * words). yqInvalidConfigurationErr while streaming. */
YQ_API YqStatus yqWriteToGPS(int handle, const uint8_t* data, int len);
/* Sets the receiver's dynamic platform model: polls its navigation settings,
 * waits for the reply (up to about 2.5 s) and writes them back with the new
 * model. Only while idle (else yqInvalidConfigurationErr). yqGPSErr when GPS
 * data are not valid, the state cannot be read, or no sound reply came. */
YQ_API YqStatus yqSetGPSPlatformModel(int handle, YqGPSPlatformModel model);

/* The fan set point, degC, held within 0..60. yqInvalidConfigurationErr while
 * streaming. */
YQ_API YqStatus yqSetFanSetPoint(int handle, float celsius);
/* The set point in force and the fan reading, both optional. Reads the unit's
 * state first when no stream runs; a failure of that read is returned. */
YQ_API YqStatus yqGetFanSettings(int handle, float* setPoint, float* reading);

/* The mode the device runs (built by the last yqConfigure).
 * No unit traffic; 0, yqNullPtrErr for a null pointer. */
YQ_API YqStatus yqGetCurrentMode(int handle, YqMode* mode);

/* ----------------------------------------------------------------- settings */

/*
 * Settings only edit the device's records; nothing reaches the unit until
 * yqConfigure builds the mode from them, and a change takes effect at the next
 * yqConfigure. A value outside its range is stored as the nearer bound and
 * yqSettingClamped (1) returned.
 */

/* dBm; at most 20.0. */
YQ_API YqStatus yqSetRefLevel(int handle, double dBm);
/* The reference level stored (dBm). No unit traffic; 0, yqNullPtrErr for a null pointer. */
YQ_API YqStatus yqGetRefLevel(int handle, double* dBm);
/* Attenuator index 0..6, or -1 to follow the reference level. */
YQ_API YqStatus yqSetAttenuator(int handle, int atten);
/* The attenuator index stored (-1: follows the reference level). No unit traffic; 0, yqNullPtrErr for a null pointer. */
YQ_API YqStatus yqGetAttenuator(int handle, int* atten);

/* The sweep's centre and span (Hz); both ends held within 9 kHz .. 15 GHz;
 * yqInvalidParameterErr unless the start lies below the stop, or when not
 * finite. */
YQ_API YqStatus yqSetSweepCenterSpan(int handle, double center, double span);
/* The sweep's first and last frequency (Hz), as yqSetSweepCenterSpan. */
YQ_API YqStatus yqSetSweepStartStop(int handle, double start, double stop);
/* RBW and VBW held within 100 Hz .. 10 MHz, then the VBW within RBW / 10000 ..
 * RBW; sweep time within 1e-6 .. 100 s. */
YQ_API YqStatus yqSetSweepCoupling(int handle, double rbw, double vbw, double sweepTime);
/* The sweep's detector and the units FFTs are averaged in;
 * yqInvalidParameterErr for a value outside its enumeration. */
YQ_API YqStatus yqSetSweepDetector(int handle, YqDetector detector, YqVideoUnits units);
/* The traces' scale; yqInvalidParameterErr outside YqScale. */
YQ_API YqStatus yqSetSweepScale(int handle, YqScale scale);
/* The sweep's FFT window; yqInvalidParameterErr outside YqWindowType. */
YQ_API YqStatus yqSetSweepWindow(int handle, YqWindowType window);
/* GPIO bytes sent out of the UART (port yqGPIOUARTSweep) as a sweep passes
 * each frequency (Hz): `count` pairs, sorted by frequency. A count below 1
 * turns switching off, as yqSetSweepGPIOSwitchingDisabled. */
YQ_API YqStatus yqSetSweepGPIOSwitching(int handle, const double* freqs, const uint8_t* masks, int count);
/* Turns the sweep's GPIO switching off. 0. */
YQ_API YqStatus yqSetSweepGPIOSwitchingDisabled(int handle);

/* Span held within 200 kHz .. 40 MHz, centre within 9 kHz .. 15 GHz. */
YQ_API YqStatus yqSetRealTimeCenterSpan(int handle, double center, double span);
/* Held within 2 kHz .. 1 MHz. */
YQ_API YqStatus yqSetRealTimeRBW(int handle, double rbw);
/* yqInvalidParameterErr outside YqDetector. */
YQ_API YqStatus yqSetRealTimeDetector(int handle, YqDetector detector);
/* refLevel (dBm) and range (dB) of the frame's display. */
YQ_API YqStatus yqSetRealTimeScale(int handle, YqScale scale, double refLevel, double range);
/* yqInvalidParameterErr outside YqWindowType. */
YQ_API YqStatus yqSetRealTimeWindow(int handle, YqWindowType window);

/* The sample type yqGetIQ delivers (8 bytes a sample as complex float, 4
 * as complex 16-bit); yqInvalidParameterErr outside YqDataType. */
YQ_API YqStatus yqSetIQDataType(int handle, YqDataType type);
/* Held within 9 kHz .. 15 GHz. */
YQ_API YqStatus yqSetIQCenterFreq(int handle, double center);
/* The centre stored by yqSetIQCenterFreq (Hz). */
YQ_API YqStatus yqGetIQCenterFreq(int handle, double* center);
/* Decimation of the 61.44 MS/s stream: a power of two, 1 .. 8192. */
YQ_API YqStatus yqSetIQSampleRate(int handle, int decimation);
/* Accepted for compatibility; the stream is filtered by decimation only, so
 * the setting always reads as off. */
YQ_API YqStatus yqSetIQSoftwareFilter(int handle, YqBool enabled);
/* Hz; the I/Q configuration holds it within the rate's usable band. The
 * stream is filtered to it where the host decimates (decimations above 4);
 * at 1 to 4 it passes the unit's band, whatever the bandwidth reads back. */
YQ_API YqStatus yqSetIQBandwidth(int handle, double bandwidth);
/* The value yqGetIQ writes into trigger entries no trigger fills (0.0 until
 * set); for every device of the process. yqInvalidParameterErr when not
 * finite. */
YQ_API YqStatus yqSetIQTriggerSentinel(double value);
/* The edge of the external trigger input that yqGetIQ reports;
 * yqInvalidParameterErr outside YqTriggerEdge. */
YQ_API YqStatus yqSetIQExtTriggerEdge(int handle, YqTriggerEdge edge);
/* USB transfers the I/Q stream keeps in flight, held within 2 .. 16. */
YQ_API YqStatus yqSetIQQueueSize(int handle, int size);

/* The I/Q sweep list's sample type (a mode this library does not build);
 * yqInvalidParameterErr outside YqDataType. */
YQ_API YqStatus yqSetIQSweepListDataType(int handle, YqDataType type);
/* Whether the sweep list's samples are corrected; yqInvalidParameterErr
 * for a value other than yqFalse and yqTrue. */
YQ_API YqStatus yqSetIQSweepListCorrected(int handle, YqBool corrected);
/* 1 .. 1000 steps (else yqInvalidParameterErr); kept steps keep their values,
 * new ones take the defaults (1 GHz, automatic attenuation, -20 dBm, 1e6
 * samples). */
YQ_API YqStatus yqSetIQSweepListSteps(int handle, int steps);
/* The number of sweep-list steps. No unit traffic; 0, yqNullPtrErr for a null pointer. */
YQ_API YqStatus yqGetIQSweepListSteps(int handle, int* steps);
/* For step 0 .. steps - 1 (else yqInvalidParameterErr) of the sweep list:
 * the frequency (Hz), held within 9 kHz .. 15 GHz. */
YQ_API YqStatus yqSetIQSweepListFreq(int handle, int step, double freq);
/* The step's reference level, held within -100 .. 20 dBm (attenuation then
 * follows it); yqInvalidParameterErr for a step outside the list or a
 * level not finite. */
YQ_API YqStatus yqSetIQSweepListRef(int handle, int step, double dBm);
/* The step's attenuator index, held within -1 .. 6 (-1: follows the
 * reference level); yqInvalidParameterErr for a step outside the list. */
YQ_API YqStatus yqSetIQSweepListAtten(int handle, int step, int atten);
/* The samples the step captures; yqInvalidParameterErr for a step outside
 * the list. */
YQ_API YqStatus yqSetIQSweepListSampleCount(int handle, int step, uint32_t samples);

/* Held within 9 kHz .. 15 GHz. */
YQ_API YqStatus yqSetAudioCenterFreq(int handle, double center);
/* The demodulation; yqInvalidParameterErr outside YqAudioType. */
YQ_API YqStatus yqSetAudioType(int handle, YqAudioType type);
/* Hz: IF bandwidth held within 500 .. 250000, low pass within 1000 .. 12000,
 * high pass within 20 .. 1000. */
YQ_API YqStatus yqSetAudioFilters(int handle, double ifBandwidth, double lowPass, double highPass);
/* Microseconds, held within 1 .. 100. */
YQ_API YqStatus yqSetAudioFMDeemphasis(int handle, double microseconds);

/* ------------------------------------------------------------ configuration */

/* Builds the acquisition of `mode` from the settings, replacing the one
 * running: powers the unit on, takes its temperature for the corrections and
 * starts the mode. Only yqModeSweeping and yqModeIQStreaming are built; every
 * other value of YqMode gives yqInvalidConfigurationErr and leaves the running
 * acquisition as it was. A failure leaves the device idle. Blocks while the
 * unit is programmed. */
YQ_API YqStatus yqConfigure(int handle, YqMode mode);

/* The configured sweep, all optional: RBW and VBW in force (Hz), frequency of
 * the first point and between points (Hz), points per trace.
 * yqInvalidConfigurationErr unless sweeping. */
YQ_API YqStatus yqGetSweepParameters(int handle, double* actualRBW, double* actualVBW,
                                     double* actualStartFreq, double* binSize, int* sweepSize);
/* The configured real-time analysis, all optional. yqInvalidConfigurationErr
 * unless in real-time mode, which this library does not build. */
YQ_API YqStatus yqGetRealTimeParameters(int handle, double* actualRBW, int* sweepSize,
                                        double* actualStartFreq, double* binSize, int* frameWidth,
                                        int* frameHeight, double* poi);
/* The configured stream's sample rate (S/s) and bandwidth (Hz), both
 * optional. yqInvalidConfigurationErr unless streaming I/Q. */
YQ_API YqStatus yqGetIQParameters(int handle, double* sampleRate, double* bandwidth);
/* The linear factor the stream's complex-float samples carry.
 * yqInvalidConfigurationErr unless streaming I/Q. */
YQ_API YqStatus yqGetIQCorrection(int handle, float* scale);
/* yqInvalidConfigurationErr unless in I/Q sweep-list mode, which this library
 * does not build. */
YQ_API YqStatus yqIQSweepListGetCorrections(int handle, float* corrections);

/* ------------------------------------------------------------------ data */

/* One sweep: the minimum and maximum traces (sweepSize points each, either
 * optional) and the time of the sweep (optional, ns since 1970). Blocks until
 * the sweep is done. yqInvalidConfigurationErr unless sweeping. Warnings:
 * yqTempDrift, yqADCOverflow, yqUncalData. */
YQ_API YqStatus yqGetSweep(int handle, float* sweepMin, float* sweepMax, int64_t* timestamp);

/* yqInvalidConfigurationErr: the real-time mode is not built by this
 * library. */
YQ_API YqStatus yqGetRealTimeFrame(int handle, float* frame, float* alphaFrame, float* sweepMin,
                                   float* sweepMax, int* frameCount, int64_t* timestamp);

/* The next bufferLen (>= 1) samples of the stream, of the configured data
 * type. triggers (optional): positions of up to triggerLen external triggers
 * among them (in samples), the rest of the entries the trigger sentinel; a
 * null `triggers` counts as no room. timestamp (optional): time of the first
 * sample, ns since 1970. purge yqTrue discards what was buffered before.
 * sampleLoss and samplesRemaining (optional): whether samples were lost since
 * the last call, and how many remain buffered. Blocks until the samples are
 * there. yqInvalidConfigurationErr unless streaming I/Q. */
YQ_API YqStatus yqGetIQ(int handle, void* buffer, int bufferLen, double* triggers, int triggerLen,
                        int64_t* timestamp, YqBool purge, int* sampleLoss, int* samplesRemaining);

/* yqInvalidConfigurationErr: the I/Q sweep-list and audio modes are not built
 * by this library. Nothing is written and nothing blocks. */
YQ_API YqStatus yqIQSweepListGetSweep(int handle, void* dst, int64_t* timestamps);
/* yqInvalidConfigurationErr, as yqIQSweepListGetSweep. */
YQ_API YqStatus yqIQSweepListStartSweep(int handle, int position, void* dst, int64_t* timestamps);
/* yqInvalidConfigurationErr, as yqIQSweepListGetSweep. */
YQ_API YqStatus yqIQSweepListFinishSweep(int handle, int position);
/* yqInvalidConfigurationErr: the audio mode is not built by this library. */
YQ_API YqStatus yqGetAudio(int handle, float* audio);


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

/* ------------------------------------------------------- admin
 * Production and service calls on a device opened with yqOpenDevice. Each
 * returns yqInvalidDeviceErr for a handle that names no open device, then
 * yqNullPtrErr for a null pointer. */
extern "C" {
/* The temperature range the unit's calibration image was made for. */
YQ_API YqStatus yqAdminGetTempRange(int handle, YqTempRange* range);
/* Whether the last aux block said the converter's dithering is on; 0. */
YQ_API YqStatus yqAdminHasDithering(int handle, bool& dithering);
/* How the calibration follows temperature; yqInvalidParameterErr for a mode
 * other than the two defined. */
YQ_API YqStatus yqAdminSetCorrectionMode(int handle, YqCorrectionMode mode);
/* The calibration slot of the fixed-index mode, held within 0..6
 * (yqSettingClamped when it was moved). */
YQ_API YqStatus yqAdminSetCorrectionIndex(int handle, int index);
/* Loads the calibration the device corrects with from `cal` (the unit's
 * flash and the cache file are not touched). */
YQ_API YqStatus yqAdminManualLoadCorrections(int handle, const YQ70CalData* cal);
/* Whether the unit's calibration image holds a calibration; 0. */
YQ_API YqStatus yqAdminDeviceHasCorrections(int handle, bool* hasCorrections);
/* The timebase coarse-tune value as set (without the image's tuning offset);
 * 0. */
YQ_API YqStatus yqAdminGetCoarseTuneVal(int handle, uint16_t* value);
/* Sends the timebase DAC value `value` + the image's tuning offset. Sends;
 * yqInvalidConfigurationErr while the device streams; the transport's status
 * after the send. */
YQ_API YqStatus yqAdminSetCoarseTuneVal(int handle, uint16_t value);
/* Sets the full-band LO (Hz, held within 3.84 MHz .. 19.2 GHz;
 * yqInvalidParameterErr when not finite) and asks the configuration for the
 * full-band capture of 8192 complex floats into `out`. The configuration does
 * not admit that mode: yqInvalidConfigurationErr, with the device's mode and
 * engine as they were and `out` untouched. */
YQ_API YqStatus yqAdminGetFullBandIQ(int handle, double loFreq, float* out);
} /* extern "C" */

/* ------------------------------------------------- boot and flash maintenance
 * One unit at a time is held in its boot program for rewriting its flash; its
 * handle is 0. Apart from the opens, every function returns
 * yqDeviceNotFoundErr when no unit is held, then yqInvalidDeviceErr for a
 * handle other than 0, then yqNullPtrErr for a null pointer. A unit this
 * process has open for measurement is never taken: yqInvalidDeviceErr. Page
 * numbers are taken modulo 65536. Every write reads the pages back and fails
 * when they differ. All of them block (an erase takes 2 s, a page 16 ms) and
 * are meant for one maintenance thread. */
extern "C" {
/* Loads the FX3 image at `imagePath` into a unit waiting in its USB chip's
 * own boot loader (a unit whose flash holds no boot program), starts it, and
 * holds the unit when it comes back in its boot program (up to about 5 s). A
 * unit that already runs one of its programs is never taken.
 * yqMaxDevicesConnectedErr when a unit is held already; yqNullPtrErr for a
 * null pointer; yqDeviceNotFoundErr for a missing file, an image that fails
 * its checksum or is larger than the FX3 area, no unit in the chip's loader,
 * a load the chip refuses, or a unit that does not come back. */
YQ_API YqStatus yqBootStrap(int* handle, const char* imagePath);
/* Holds the first unit on the bus when it runs its boot program. */
YQ_API YqStatus yqBootOpenDevice(int* handle);
/* Holds the unit with this serial number; a unit in its run program is sent
 * to its boot program first (3 s). yqMaxDevicesConnectedErr when a unit is
 * held already. */
YQ_API YqStatus yqBootOpenDeviceBySerial(int* handle, int serial);
/* Sends the held unit to its boot program again (3 s) and lets it go. */
YQ_API YqStatus yqBootCloseDevice(int handle);
/* The held unit's serial number (handle 0; else yqInvalidDeviceErr). No
 * unit traffic. */
YQ_API YqStatus yqBootGetSerial(int handle, int* serial);
/* Erase the boot sector: yqFlashErr when the erase fails. */
YQ_API YqStatus yqBootClearBootSector(int handle);
/* Erase the run sector: yqFlashErr when the erase fails. */
YQ_API YqStatus yqBootClearRunSector(int handle);
/* Write an FX3 image file with `serial` stamped into it (run sector: the held
 * unit's serial when below 1). A missing or empty file: yqFileIOErr; a failed
 * write: yqFileIOErr (boot sector), yqFlashErr (run sector). The boot-sector
 * image must carry its boot version. */
YQ_API YqStatus yqBootWriteBootSector(int handle, const char* imagePath, int serial);
/* The run-sector form of yqBootWriteBootSector (above). */
YQ_API YqStatus yqBootWriteRunSector(int handle, const char* imagePath, int serial);
/* Erase the eight blocks of the FPGA program or the calibration area;
 * progress goes 0, 0, 0.125 .. 0.75 before the blocks and 0.875 after the
 * last. The FPGA clear prints "Erasing Page %d\n" before each block. */
YQ_API YqStatus yqBootClearFPGAProgram(int handle, double& progress);
/* The calibration-area form of yqBootClearFPGAProgram (above), silent. */
YQ_API YqStatus yqBootClearCorrections(int handle, double& progress);
/* The FPGA program from a file (yqFileIOErr for a missing or empty one; a
 * failed write yqFlashErr); the 2 MiB calibration image from memory (a
 * failed write yqFileIOErr). Progress rises by 1.0 over the write. */
YQ_API YqStatus yqBootWriteFPGAProgram(int handle, const char* imagePath, double& progress);
/* The 2 MiB calibration image from memory (image holds 2 MiB), as
 * yqBootWriteFPGAProgram; a failed write yqFileIOErr. */
YQ_API YqStatus yqBootWriteCorrections(int handle, const uint8_t* image, double& progress);
/* One 1024-byte page written from data (1024 bytes) and read back:
 * yqFlashErr on failure. */
YQ_API YqStatus yqBootWriteFlashPage(int handle, int page, const uint8_t* data);
/* 32 pages from `page` on into data, which holds 32768 bytes: yqFlashErr
 * on failure. */
YQ_API YqStatus yqBootReadFlashPage(int handle, int page, uint8_t* data);
/* Erases the 256-page flash block at `page`: yqFlashErr on failure. */
YQ_API YqStatus yqBootClearFlashPage(int handle, int page);
} /* extern "C" */

/* The same propagation on an image held by reference. */
inline YQ70CalData& yqCalPropagateSingleTempCal(YQ70CalData& cal, int src, int dst) {
  return *yqCalPropagateSingleTempCal(&cal, src, dst);
}
#endif

#endif /* YQ_API_H */
