#ifndef ZR_API_H
#define ZR_API_H

/*
 * The zr analyzer library (libzr_api): ZR80 and ZR90 spectrum analyzers over
 * USB and, for the C models, over a UDP network link.
 *
 * Calling conventions shared by every export below:
 * - A device handle is the index 0..15 of a slot in the library's device table,
 *   filled by an open export. Every export that takes a handle checks it first:
 *   taken as an unsigned number it must be at most 15 and its slot must hold an
 *   open device, else zrInvalidDeviceErr (-3) and nothing else happens. Then
 *   the export's own checks run in the order documented with it: required
 *   pointers (zrNullPtrErr, -4), then ranges (zrInvalidParameterErr, -5, or
 *   zrInvalidConfigurationErr, -8, for invalid combinations). Only then is the
 *   device touched, and its status is returned unchanged.
 * - Every floating-point argument must be finite: NaN and infinities give -5
 *   before anything else uses them.
 * - Status 0 is success, negative values are errors (nothing is delivered),
 *   positive values are warnings (results are valid); zrGetErrorString names
 *   each.
 * - Pointers marked "optional" may be null; that output is then skipped. All
 *   other pointers are required.
 * - The exports take no lock, except that open, close and preset serialise on
 *   one process-wide mutex around the device table. Calls on one device must
 *   not overlap; different devices may be used from different threads. The
 *   one exception stops a fetch that waits: while a blocking fetch
 *   (zrGetSweep, zrFinishSweep, zrGetIQ, zrGetRealTimeFrame, zrGetAudio,
 *   zrIQSweepListGetSweep, zrIQSweepListFinishSweep, zrSegIQCaptureWait,
 *   zrSegIQCaptureFull, zrGetIQFullBand, zrGetIQFullBandSweep or
 *   zrFinishCustomData) runs on one thread, zrAbort, zrCloseDevice or
 *   zrPreset may be called for the same device on another. That call first
 *   ends the fetch's wait, then waits for the fetch to return, and only then
 *   stops the engine and frees what the fetch used; zrCloseDevice aborts and
 *   waits in this way, it is never refused. The fetch returns zrAbortedErr
 *   (-17), whatever it had delivered. Fetches called while such a call runs
 *   are refused with -17.
 *   How soon: on a USB unit the data transfers in flight are cancelled, so
 *   that the fetch returns within tens of milliseconds, whether the unit
 *   still sends or has stopped answering, never after a transfer's 2-second
 *   time-out. zrCloseDevice then returns within about a second; so does
 *   zrAbort, which after a cut acquisition brings the unit's stream back in
 *   step (0.1 to 0.5 s) within 0.7 s: a unit that has not answered by
 *   then is left with the lost connection (-6) for the next call. On a
 *   networked unit the receive under way is woken: a unit that still sends
 *   completes it, one that has sent nothing for a quarter second ends it,
 *   which loses the link (-6 from the next call on, until the unit is
 *   opened again); the fetch and the abort then return within about a
 *   second too.
 * - Frequencies are in Hz, levels in dBm, times in seconds, time stamps in
 *   nanoseconds since 1970-01-01 UTC, unless the declaration says otherwise.
 * - Settings exports only edit the device's settings record; nothing reaches
 *   the unit before the next zrConfigure. Continuous values are clamped, never
 *   refused: a clamped value returns zrSettingClamped (1).
 */

/* The version of the library this header declares, for checks at compile
 * time; zrGetAPIVersion() reports the loaded library's at run time. */
#define ZR_API_VERSION_MAJOR 2
#define ZR_API_VERSION_MINOR 3
#define ZR_API_VERSION_PATCH 7

#include <stdint.h>

#ifdef __cplusplus
/* Enumerations are 32 bits wide on both sides of the interface; C++ fixes the
 * underlying type so that any 32-bit value a caller passes is representable
 * and reaches the range check. */
#define ZR_ENUM_U32 : uint32_t
#define ZR_ENUM_I32 : int32_t
#else
#define ZR_ENUM_U32
#define ZR_ENUM_I32
#endif

#define ZR_API __attribute__((visibility("default")))

/* ---------------------------------------------------------------- statuses */

typedef enum ZrStatus ZR_ENUM_I32 {
  zrCalErr = -1003,                   /* timebase value could not be added to the image */
  zrMeasErr = -1002,                  /* full-band capture started twice or finished unstarted */
  zrFlashVerifyErr = -1001,           /* flash read-back differs from what was written */
  zrInvalidCalFileVersionErr = -200,  /* ZR80 calibration image older than version 2 */
  zrInvalidCenterFreqErr = -101,
  zrInvalidDecimationErr = -100,      /* I/Q decimation not a power of two in 1..4096 */
  zrJESDErr = -54,                    /* the unit's converter link never became ready */
  zrNetworkErr = -53,
  zrFX3LoadErr = -52,
  zrMaxDevicesConnectedErr = -51,     /* all 16 device slots are in use */
  zrFPGABootErr = -50,
  zrBootErr = -49,
  zrAbortedErr = -17,                 /* a fetch ended by zrAbort, zrCloseDevice or zrPreset
                                         from another thread */
  zrGPSNotLockedErr = -16,
  zrInvalidAPIVersionErr = -14,
  zrAllocationErr = -13,
  zrSyncErr = -11,                    /* an aux block arrived without its magic word */
  zrInvalidSweepPositionErr = -10,
  zrInvalidConfigurationErr = -8,     /* wrong mode for the call, or invalid combination */
  zrConnectionLostErr = -6,           /* a transfer timed out or came back short */
  zrInvalidParameterErr = -5,
  zrNullPtrErr = -4,
  zrInvalidDeviceErr = -3,
  zrDeviceNotFoundErr = -2,
  zrNoError = 0,
  zrSettingClamped = 1,
  zrAdcOverflow = 2,
  zrUncalData = 3,
  zrTempDrift = 4,
  zrSpanLimited = 5,
  zrHighTemperature = 6,
  zrCPULimited = 7,
  zrAPIOutOfDate = 8,                 /* calibration newer than this library understands */
  zrInvalidCalData = 9,               /* calibration image failed its checksum, or holds
                                         corrections no unit can have */
  zrUnitsWithoutAccess = 10           /* the listing left out attached units this user may
                                         not open (no udev rule) */
} ZrStatus;

/* --------------------------------------------------------------- selections */

typedef enum ZrBool ZR_ENUM_U32 { zrFalse = 0, zrTrue = 1 } ZrBool;

typedef enum ZrDeviceType ZR_ENUM_U32 {
  zrDeviceTypeZR80A = 0,
  zrDeviceTypeZR80B = 1,
  zrDeviceTypeZR80C = 2, /* networked */
  zrDeviceTypeZR90B = 3,
  zrDeviceTypeZR90C = 4  /* networked */
} ZrDeviceType;

typedef enum ZrMode ZR_ENUM_U32 {
  zrModeIdle = 0,
  zrModeSweeping = 1,
  zrModeRealTime = 2,
  zrModeIQStreaming = 3,
  zrModeAudio = 4,
  zrModeSegmentedIQ = 5,
  zrModeIQSweepList = 6
} ZrMode;

typedef enum ZrPowerState ZR_ENUM_U32 { zrPowerStateOn = 0, zrPowerStateStandby = 1 } ZrPowerState;

typedef enum ZrGPIOState ZR_ENUM_U32 { zrGPIOStateOutput = 0, zrGPIOStateInput = 1 } ZrGPIOState;

typedef enum ZrReference ZR_ENUM_U32 { zrReferenceInternal = 0, zrReferenceExternal = 1 } ZrReference;

typedef enum ZrGPSState ZR_ENUM_U32 {
  zrGPSStateNotPresent = 0,  /* no valid GPS data */
  zrGPSStateLocked = 1,      /* GPS data valid */
  zrGPSStateDisciplined = 2  /* GPS data valid and the timebase disciplined to it */
} ZrGPSState;

typedef enum ZrSweepSpeed ZR_ENUM_U32 {
  zrSweepSpeedAuto = 0,
  zrSweepSpeedNormal = 1,
  zrSweepSpeedFast = 2
} ZrSweepSpeed;

typedef enum ZrDetector ZR_ENUM_U32 { zrDetectorAverage = 0, zrDetectorMinMax = 1 } ZrDetector;

typedef enum ZrVideoUnits ZR_ENUM_U32 {
  zrVideoLog = 0,     /* FFT blocks averaged as dB values */
  zrVideoVoltage = 1, /* averaged as magnitudes */
  zrVideoPower = 2,   /* averaged as power */
  zrVideoSample = 3   /* first FFT block of a pass only */
} ZrVideoUnits;

typedef enum ZrScale ZR_ENUM_U32 { zrScaleLog = 0 /* dBm */, zrScaleLin = 1 /* mV */ } ZrScale;

/* Value 1 is not a window: the setters refuse it. */
typedef enum ZrWindowType ZR_ENUM_U32 {
  zrWindowFlatTop = 0,
  zrWindowNuttall = 2,
  zrWindowBlackman = 3,
  zrWindowHamming = 4,
  zrWindowGaussian6dB = 5,
  zrWindowRect = 6
} ZrWindowType;

typedef enum ZrIQStreamSampleRate ZR_ENUM_U32 {
  zrIQStreamSampleRateNative = 0, /* 50 MS/s base rate over USB */
  zrIQStreamSampleRateLTE = 1     /* 61.44 MS/s base rate over USB */
} ZrIQStreamSampleRate;

typedef enum ZrDataType ZR_ENUM_U32 {
  zrDataType32fc = 0, /* interleaved 32-bit float I/Q */
  zrDataType16sc = 1  /* interleaved 16-bit integer I/Q, full scale 32768 */
} ZrDataType;

typedef enum ZrTriggerEdge ZR_ENUM_U32 { zrTriggerEdgeRising = 0, zrTriggerEdgeFalling = 1 } ZrTriggerEdge;

typedef enum ZrTriggerType ZR_ENUM_U32 {
  zrTriggerTypeImm = 0,
  zrTriggerTypeVideo = 1,
  zrTriggerTypeExt = 2,
  zrTriggerTypeFMT = 3 /* frequency-mask trigger */
} ZrTriggerType;

typedef enum ZrAudioType ZR_ENUM_U32 {
  zrAudioTypeAM = 0,
  zrAudioTypeFM = 1,
  zrAudioTypeUSB = 2,
  zrAudioTypeLSB = 3,
  zrAudioTypeCW = 4 /* lower sideband with the centre raised by 520 Hz */
} ZrAudioType;

typedef enum ZrCorrectionMode ZR_ENUM_U32 {
  zrCorrectionModeSensor = 0,   /* temperature from the unit's sensor */
  zrCorrectionModeFixedIndex = 1 /* fixed calibration temperature index */
} ZrCorrectionMode;

/* Status set of the USB maintenance functions (zrConfigUSB...). */
typedef enum ZrInitStatus ZR_ENUM_I32 {
  zrInitNoError = 0,
  zrInitDeviceAlreadyOpen = 1,
  zrInitDeviceNotFound = 2,
  zrInitInvalidDevice = 3,
  zrInitNullPtr = 4,
  zrInitDeviceNotConnected = 5,
  zrInitTransferError = 6,
  zrInitFileIOError = 7
} ZrInitStatus;

/* ------------------------------------------------------------------ records */

typedef struct ZrDeviceDiagnostics {
  float voltage;          /* V */
  float current;          /* A */
  float monitorA;         /* V */
  float monitorB;         /* V */
  float fpgaTemperature;  /* degC */
  float boardTemperatureA;/* degC */
  float boardTemperatureB;/* degC */
  float boardTemperatureC;/* degC */
  float rfBoardTemperature;/* degC */
  float boardTemperatureD;/* degC */
} ZrDeviceDiagnostics;

/* One entry of the GPIO sweep list: the GPIO output byte applied from this
 * frequency upward during a sweep. */
typedef struct ZrGPIOStep {
  double frequency; /* Hz */
  uint8_t data;
} ZrGPIOStep;

/* One LO step of a full-band stepped capture: centre = index x 39.0625 MHz. */
typedef struct ZrFullBandStep {
  int32_t index;
} ZrFullBandStep;

/* Sweep settings with the results of the last sweep configuration. */
typedef struct ZrSweepSettings {
  ZrSweepSpeed speed;
  double center;      /* Hz */
  double span;        /* Hz */
  double rbw;         /* Hz */
  double vbw;         /* Hz */
  ZrDetector detector;
  ZrScale scale;
  ZrVideoUnits videoUnits;
  ZrBool spurReject;
  ZrWindowType window;
  double sweepTime;   /* s */
  /* Results of zrConfigure: */
  double actualRBW;   /* Hz */
  double actualVBW;   /* Hz */
  uint32_t sweepSize; /* trace length, bins (at least 1) */
  double actualStartFreq; /* Hz, frequency of bin 0 */
  double binSize;     /* Hz */
  double windowBandwidth; /* noise bandwidth of the window, bins */
} ZrSweepSettings;

/* Real-time settings with the results of the last real-time configuration. */
typedef struct ZrRealTimeSettings {
  double center;      /* Hz */
  double span;        /* Hz */
  double rbw;         /* Hz */
  ZrDetector detector;
  ZrScale scale;
  double frameRef;    /* dBm, top of the frame */
  double frameScale;  /* dB, height of the frame */
  ZrWindowType window;
  /* Results: */
  double actualRBW;   /* Hz */
  int32_t sweepSize;  /* bins */
  double actualStartFreq; /* Hz */
  double binSize;     /* Hz */
  int32_t frameWidth; /* columns */
  int32_t frameHeight;/* rows */
  double reserved;
  double windowBandwidth; /* bins */
  double poi;         /* s, probability-of-intercept time */
} ZrRealTimeSettings;

/* Calibration images (4 MiB and 8 MiB); their layouts belong to the
 * calibration maintenance tools. */
struct ZR80CalData;
struct ZR90CalData;

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------ discovery and open */

/* Serial numbers (and, for zrGetDeviceList2, device types) of up to 16
 * attached units that this process has not opened, in bus order. Enumerates
 * the USB bus; blocks for its duration. `serials` and `types` (optional) must
 * hold 16 entries; *count receives the number listed.
 * Returns 0, or -4 when count is null. Only units this user may open are
 * listed: when the bus also holds units of ours that this user may not open
 * (no udev rule gives access), the listing returns the warning 10
 * (zrUnitsWithoutAccess) with the others listed as usual, and
 * zrGetErrorString(10) names the rules that give access; zrOpenDevice then
 * returns -2 unless another unit is listed. */
ZR_API ZrStatus zrGetDeviceList(int* serials, int* count);
/* As zrGetDeviceList, with each unit's type into `types` (optional; room for
 * 16). */
ZR_API ZrStatus zrGetDeviceList2(int* serials, ZrDeviceType* types, int* count);

/* Opens the first unit zrGetDeviceList would list, as zrOpenDeviceBySerial.
 * Returns -2 when none is attached. */
ZR_API ZrStatus zrOpenDevice(int* device);

/* Opens the USB unit with this serial number into the lowest free slot and
 * writes its handle to *device (only on success, warnings included). Blocks
 * for seconds: boots the unit into its run program when needed, reads its
 * calibration (flash or cache file) and programs it.
 * Returns 0; 8 (calibration newer than this library) or 9 (calibration image
 * failed its checksum, or holds corrections no unit can have: the unit then
 * measures uncorrected, as one without calibration), both with the device
 * open; -4 device null; -51 all slots in use; -3 when this process has the
 * unit open already; -2 no such unit, or one another program holds (nothing
 * is sent to it; zrGetErrorString says so until the thread's next call);
 * -200 ZR80 calibration too old; -54 or the transport's error status when
 * the unit cannot be brought up. */
ZR_API ZrStatus zrOpenDeviceBySerial(int* device, int serialNumber);

/* Opens a networked unit (ZR80C, ZR90C) at deviceAddr (dotted IPv4) through the
 * host interface hostAddr on UDP port `port`. As zrOpenDeviceBySerial, except
 * that a failed checksum gives no warning (implausible corrections still give
 * 9). Returns -4 when any pointer is null.
 *
 * The network log: what goes wrong on a networked unit's link is written to
 * ~/.vantrel/zr80_error_log.txt (the per-user data folder; restarted past
 * 1,000,000 bytes), one line each stamped with the local date and time, and
 * told to the caller by no status: sockets that could not be made, bound or
 * set up, lost or reordered data packets ("UDP Counters"), short receives,
 * and failed service packets. USB units log nothing.
 * The receive buffer: the open asks the system for a socket receive buffer of
 * 100,000,000 bytes for the data stream. Linux grants at most
 * net.core.rmem_max bytes; the open succeeds with what was granted and logs
 * "Warning: Socket SO_RCVBUF size not properly set, size after setting N",
 * N being twice the buffer granted (200000000 when the whole buffer was).
 * With less, a stream at the unit's full rate loses packets whenever the
 * client falls behind for a moment; to stream without loss set, as root,
 * "sysctl -w net.core.rmem_max=104857600" before the open (and the same in a
 * file of /etc/sysctl.d/ to keep it). */
ZR_API ZrStatus zrOpenNetworkedDevice(int* device, const char* hostAddr, const char* deviceAddr,
                                      uint16_t port);

/* Stops any measurement, puts the unit into standby, releases it and empties
 * the slot. Talks to the unit. From another thread, ends a waiting fetch
 * first and waits for it (see the conventions at the top). Returns 0 or
 * -3. */
ZR_API ZrStatus zrCloseDevice(int device);

/* Aborts the measurement and restarts the unit, then closes the device and
 * empties the slot. From another thread, ends a waiting fetch first (see the
 * conventions at the top). Blocks: 3 s for USB units, 15 s for networked units (the
 * reset packet is sent after the slot is emptied). Returns 0, -3, -53 when the
 * reset packet of a networked unit could not be sent, or the negative status
 * of the abort or of the USB preset request. */
ZR_API ZrStatus zrPreset(int device);

/* Restarts the USB unit with this serial number, then waits 3 s. Returns 0,
 * or -2 when no such unit is attached. A unit this process has open is
 * restarted too: its handle then reports the lost connection (-6). */
ZR_API ZrStatus zrPresetSerial(int serialNumber);

/* Stops the current measurement at once, sweeps queued included; the device
 * becomes idle. May be called from another thread while a fetch waits (see
 * the conventions at the top): returns once that fetch has returned
 * zrAbortedErr. An acquisition or transfer cut short leaves data in the
 * unit, which a USB unit is then drained of (100 ms and more). Returns 0 or
 * -3. */
ZR_API ZrStatus zrAbort(int device);

/* Measures the network throughput of an idle networked unit for
 * durationSeconds (clamped to 0.016..100), blocking that long; writes
 * bytes per second on success. Returns 0; -4; -5 duration not finite; -8 not
 * networked or not idle; -6 a transfer failed. */
ZR_API ZrStatus zrNetworkedSpeedTest(int device, double durationSeconds, double* bytesPerSecond);

/* --------------------------------------------- identity, diagnostics, power */

/* Device type and serial number (both optional), written on success. */
ZR_API ZrStatus zrGetDeviceInfo(int device, ZrDeviceType* type, int* serialNumber);

/* Firmware version numbers (all optional), as the last aux block reported. */
ZR_API ZrStatus zrGetFirmwareVersion(int device, int* major, int* minor, int* revision);

/* Whether the unit has the calibrated IF output (ZR90 only). *present is
 * written whatever the status. Returns 0, -4, or -3 on a ZR80. */
ZR_API ZrStatus zrHasIFOutput(int device, ZrBool* present);

/* Supply voltage (V), current (A) and FPGA temperature (degC), all optional,
 * written on success. Reads a fresh aux block from an idle unit when the last
 * one is older than one second. Returns 0 or -6. */
ZR_API ZrStatus zrGetDeviceDiagnostics(int device, float* voltage, float* current,
                                       float* temperature);

/* All ten diagnostic values, as zrGetDeviceDiagnostics. Returns 0, -4, -6. */
ZR_API ZrStatus zrGetFullDeviceDiagnostics(int device, ZrDeviceDiagnostics* diagnostics);

/* SFP module readings of networked units: temperature (degC), supply (V),
 * transmit and receive power (mW); all optional, written whatever the status
 * (zeros with -8 on units without an SFP port). */
ZR_API ZrStatus zrGetSFPDiagnostics(int device, float* temperature, float* voltage, float* txPower,
                                    float* rxPower);

/* Switches the unit on or to standby. Talks to the unit. Returns 0; -5 state
 * not 0 or 1; -8 while streaming or with sweeps queued; -6. */
ZR_API ZrStatus zrSetPowerState(int device, ZrPowerState state);
/* The power state set last. Returns 0 or -4. */
ZR_API ZrStatus zrGetPowerState(int device, ZrPowerState* state);

/* Factory calibration date, seconds since 1970. Returns 0 or -4. */
ZR_API ZrStatus zrGetCalDate(int device, uint64_t* lastCalDate);

/* Fan switch-on temperature in degC, limited to 10..90 without a warning.
 * Talks to the unit. Returns 0; -8 not idle; -6. */
ZR_API ZrStatus zrSetFanThreshold(int device, int celsius);
/* The fan switch-on temperature set last, degC. Returns 0 or -4. */
ZR_API ZrStatus zrGetFanThreshold(int device, int* celsius);

/* Routes the input at `frequency` (24e9..43.5e9 Hz) to the IF output of a
 * ZR90 that has it calibrated. Talks to the unit. Returns 0; -3 ZR80 or no
 * IF output; -8 not idle; -5 frequency out of range or not finite; -6 the
 * configuration transfer timed out or came back short. */
ZR_API ZrStatus zrSetIFOutput(int device, double frequency);

/* ------------------------------------------------------------- RF front end */

/* Attenuation step 0..6 (0..30 dB in 5 dB steps) or -1 for automatic;
 * other values are clamped silently. Returns 0. */
ZR_API ZrStatus zrSetAttenuator(int device, int atten);
/* The attenuation step stored (-1: automatic). Returns 0. */
ZR_API ZrStatus zrGetAttenuator(int device, int* atten /* optional */);

/* Reference level in dBm, limited to -100 .. 20 without a warning.
 * Returns 0, or -5 when not finite. */
ZR_API ZrStatus zrSetRefLevel(int device, double refLevel);
/* The reference level stored, dBm. Returns 0. */
ZR_API ZrStatus zrGetRefLevel(int device, double* refLevel /* optional */);

/* Preselector in the signal path of the next configuration. -5 above 1. */
ZR_API ZrStatus zrSetPreselector(int device, ZrBool enabled);
/* Whether the preselector is set for the next configuration. Returns 0 or
 * -4. */
ZR_API ZrStatus zrGetPreselector(int device, ZrBool* enabled);

/* -------------------------------------------------------------- GPIO, SPI */

/* Direction of the two GPIO port halves. Talks to the unit. Returns 0; -5
 * either above 1; -8 while streaming or with sweeps queued; -6. */
ZR_API ZrStatus zrSetGPIOState(int device, ZrGPIOState first, ZrGPIOState second);
/* The directions of the two GPIO port halves as set last. Returns 0. */
ZR_API ZrStatus zrGetGPIOState(int device, ZrGPIOState* first /* optional */,
                               ZrGPIOState* second /* optional */);

/* Sets the GPIO output byte at once. Talks to the unit; -8 when busy; -6. */
ZR_API ZrStatus zrWriteGPIOImm(int device, uint8_t data);

/* Reads the GPIO input byte (from a fresh aux block when idle). -4, -6. */
ZR_API ZrStatus zrReadGPIOImm(int device, uint8_t* data);

/* Shifts byteCount (1..4) bytes of `data` out through the GPIO port's SPI
 * lines. Talks to the unit. -5 byteCount out of range; -8 busy; -6. */
ZR_API ZrStatus zrWriteSPI(int device, uint32_t data, int byteCount);

/* GPIO bytes switched by frequency during sweeps: `count` (1..64) steps,
 * copied and sorted by frequency. -4 steps null; -5 count out of range or a
 * frequency not finite. Disabling empties the list. */
ZR_API ZrStatus zrSetGPIOSweepDisabled(int device);
/* Sets the list of GPIO steps, as described above. */
ZR_API ZrStatus zrSetGPIOSweep(int device, ZrGPIOStep* steps, int count);

/* Cyclic GPIO pattern during I/Q streaming: `count` (1..64) states, each held
 * for counts[i] (1..4194302, clamped with status 1) of the unit's steps.
 * -5 count out of range; -4 either array null. */
ZR_API ZrStatus zrSetGPIOSwitchingDisabled(int device);
/* Sets the cyclic pattern: gpio and counts each hold `count` entries. */
ZR_API ZrStatus zrSetGPIOSwitching(int device, uint8_t* gpio, uint32_t* counts, int count);

/* ------------------------------------------------ references, timebase, GPS */

/* Reference output, reference selection and GPS disciplining of the timebase.
 * Each setter talks to the unit when the value changes. Returns 0; -5 above 1
 * (not for zrSetGPSTimebaseUpdate); -8 not idle; -6. The getters return 0 or
 * -4. */
ZR_API ZrStatus zrSetExternalReference(int device, ZrBool enabled);
/* Whether the reference output is on, as set last. */
ZR_API ZrStatus zrGetExternalReference(int device, ZrBool* enabled);
/* Selects the internal or external reference (-5 above 1). */
ZR_API ZrStatus zrSetReference(int device, ZrReference reference);
/* The reference selected last. */
ZR_API ZrStatus zrGetReference(int device, ZrReference* reference);
/* Whether GPS disciplines the timebase. */
ZR_API ZrStatus zrSetGPSTimebaseUpdate(int device, ZrBool enabled);
/* Whether GPS discipline was set on last. */
ZR_API ZrStatus zrGetGPSTimebaseUpdate(int device, ZrBool* enabled);

/* Whether the timebase runs on a GPS-derived value newer than the factory one,
 * and the epoch seconds of that value (0 when none); both optional. */
ZR_API ZrStatus zrGetGPSHoldoverInfo(int device, ZrBool* usingGPSHoldover,
                                     uint64_t* lastHoldoverTime);

/* GPS state (refreshed from the unit when idle). Returns 0, -4, -6. */
ZR_API ZrStatus zrGetGPSState(int device, ZrGPSState* state);

/* Latest GPS fix and NMEA text. With refresh 1 an idle unit is read first.
 * *updated tells whether the fix changed since the last query. The four fix
 * values (optional; degrees, metres) are written whatever the status; nmea
 * receives up to *nmeaLen bytes and *nmeaLen the length written.
 * Returns 0; -16 no fix; -6. */
ZR_API ZrStatus zrGetGPSInfo(int device, ZrBool refresh, ZrBool* updated, int64_t* secSinceEpoch,
                             double* latitude, double* longitude, double* altitude, char* nmea,
                             int* nmeaLen);

/* Sends `length` bytes to the unit's GPS receiver. Talks to the unit.
 * Returns 0; -4; -5 length < 1; -8 not idle or firmware too old; -6. */
ZR_API ZrStatus zrWriteToGPS(int device, const uint8_t* message, int length);

/* ----------------------------------------------------------- sweep settings */

/* The sweep speed; -5 above 2. Settings record only. */
ZR_API ZrStatus zrSetSweepSpeed(int device, ZrSweepSpeed speed);

/* Centre and span, or start and stop. Both ends are kept within 9 kHz..the
 * model's maximum (20.6 GHz ZR80, 44.2 GHz ZR90); a negative span (a start
 * above the stop) is stored as span 0 at the centre. A span of 0, or one
 * narrower than a bin, sweeps one point: the bin at its start. Returns 1
 * when anything was clamped, else 0; -5 when not finite. */
ZR_API ZrStatus zrSetSweepCenterSpan(int device, double center, double span);
/* The sweep's first and last frequency, as zrSetSweepCenterSpan. */
ZR_API ZrStatus zrSetSweepStartStop(int device, double start, double stop);

/* RBW, VBW (Hz) and sweep time (s): VBW is kept within RBW/10000..RBW and the
 * sweep time within 1e-6..100 s (status 1 when changed); the RBW is limited
 * by zrConfigure, to 12.5 Hz..12.5 MHz and to what the sweep's window
 * resolves in the longest transform a sweep makes (2^23 samples at 50 MS/s):
 * no finer than about 22.5 Hz with the flat-top window and 15.8 Hz with the
 * Gaussian one, a raised RBW raising the VBW by the same factor. A longer
 * sweep time gives each step more samples to average, which the sweep takes
 * in as they arrive: its memory does not grow with the sweep time. -5 when
 * not finite. */
ZR_API ZrStatus zrSetSweepCoupling(int device, double rbw, double vbw, double sweepTime);
/* Detector and the units FFT blocks are averaged in; -5 for a value outside
 * its enumeration. */
ZR_API ZrStatus zrSetSweepDetector(int device, ZrDetector detector, ZrVideoUnits units);
/* dBm or mV traces; -5 above 1. */
ZR_API ZrStatus zrSetSweepScale(int device, ZrScale scale);
/* The sweep's FFT window; -5 for 1 or above 6. */
ZR_API ZrStatus zrSetSweepWindow(int device, ZrWindowType window);
/* Whether sweeps reject spurs with a second pass; -5 above 1. */
ZR_API ZrStatus zrSetSweepSpurReject(int device, ZrBool enabled);

/* ------------------------------------------------------- real-time settings */

/* Span 200 kHz..160 MHz, centre within the device range, RBW 1.5 kHz..10 MHz;
 * 1 when clamped. The real-time mode is not configurable in this release. */
ZR_API ZrStatus zrSetRealTimeCenterSpan(int device, double center, double span);
/* The real-time RBW, held within 1.5 kHz..10 MHz (1 when clamped); -5 when
 * not finite. */
ZR_API ZrStatus zrSetRealTimeRBW(int device, double rbw);
/* -5 above 1. */
ZR_API ZrStatus zrSetRealTimeDetector(int device, ZrDetector detector);
/* Scale (-5 above 1), the frame's top (dBm) and height (dB); -5 when not
 * finite. */
ZR_API ZrStatus zrSetRealTimeScale(int device, ZrScale scale, double frameRef, double frameScale);
/* -5 for 1 or above 6. */
ZR_API ZrStatus zrSetRealTimeWindow(int device, ZrWindowType window);

/* -------------------------------------------------------------- I/Q settings */

/* Base sample-rate family. -5 above 1; -8 on units without the LTE rates. */
ZR_API ZrStatus zrSetIQBaseSampleRate(int device, ZrIQStreamSampleRate rate);
/* The sample type zrGetIQ delivers: 8 bytes a sample as 32-bit float
 * pairs, 4 as 16-bit integer pairs; -5 above 1. */
ZR_API ZrStatus zrSetIQDataType(int device, ZrDataType type);
/* The stream's centre (Hz), held within the device range (1 when clamped);
 * -5 when not finite. */
ZR_API ZrStatus zrSetIQCenterFreq(int device, double center);

/* Decimation of the base rate: a power of two in 1..4096, else -100. */
ZR_API ZrStatus zrSetIQSampleRate(int device, int decimation);

/* I/Q bandwidth in Hz (limited by the configuration). A USB unit's stream
 * is filtered to it where the host decimates (decimations above 8); at 1 to
 * 8 it passes the unit's band, whatever the bandwidth reads back. The
 * software-filter flag is accepted and not used. -5 flag above 1. */
ZR_API ZrStatus zrSetIQBandwidth(int device, ZrBool softwareFilter, double bandwidth);
/* The edge of the external trigger input zrGetIQ reports; -5 above 1. */
ZR_API ZrStatus zrSetIQExtTriggerEdge(int device, ZrTriggerEdge edge);

/* Depth of the device's I/Q queue in ms, limited to 5.24288..41.94304 without
 * a warning. The two names are the same function. */
ZR_API ZrStatus zrSetIQQueueSize(int device, float ms);
/* The same function as zrSetIQQueueSize. */
ZR_API ZrStatus zrSetIQUSBQueueSize(int device, float ms);

/* Value written into trigger-buffer entries that hold no trigger (process
 * wide; no handle). Returns 0, or -5 when not finite. */
ZR_API ZrStatus zrSetIQTriggerSentinel(double value);

/* ----------------------------------------------------- I/Q sweep list settings */

/* The sample type of the I/Q sweep list; -5 above 1. */
ZR_API ZrStatus zrSetIQSweepListDataType(int device, ZrDataType type);
/* Whether the sweep list's samples are corrected; -5 above 1. */
ZR_API ZrStatus zrSetIQSweepListCorrected(int device, ZrBool corrected);
/* The number of steps of the I/Q sweep list; -5 outside 1..1200. */
ZR_API ZrStatus zrSetIQSweepListSteps(int device, int steps);
/* The number of steps of the I/Q sweep list. Returns 0 or -4. */
ZR_API ZrStatus zrGetIQSweepListSteps(int device, int* steps);
/* Per step (-5 for a step outside the list): frequency (clamped, 1), reference
 * level (-100..20 dBm, clamped, 1; also selects automatic attenuation),
 * attenuation (-1..6, clamped, 1) and sample count. */
ZR_API ZrStatus zrSetIQSweepListFreq(int device, int step, double frequency);
/* The step's reference level, as described above. */
ZR_API ZrStatus zrSetIQSweepListRef(int device, int step, double refLevel);
/* The step's attenuation, as described above. */
ZR_API ZrStatus zrSetIQSweepListAtten(int device, int step, int atten);
/* The step's sample count, as described above. */
ZR_API ZrStatus zrSetIQSweepListSampleCount(int device, int step, uint32_t samples);

/* ----------------------------------------------------------- audio settings */

/* The audio centre (Hz), held within the device range (1 when clamped); -5
 * when not finite. */
ZR_API ZrStatus zrSetAudioCenterFreq(int device, double center);
/* The demodulation; -5 above 4. */
ZR_API ZrStatus zrSetAudioType(int device, ZrAudioType type);
/* IF bandwidth 500..250000 Hz, low pass 1000..12000 Hz, high pass 20..1000 Hz. */
ZR_API ZrStatus zrSetAudioFilters(int device, double ifBandwidth, double audioLowPass,
                                  double audioHighPass);
/* FM de-emphasis, held within 1..100 us (1 when clamped); -5 when not
 * finite. */
ZR_API ZrStatus zrSetAudioFMDeemphasis(int device, double deemphasis);

/* ------------------------------------------------------------ segmented I/Q */

/* Every export of this group returns -3 on units without segmented capture
 * (only the ZR80B and ZR90B have it), zrSegIQCaptureFinish excepted. The
 * captures themselves run only in the segmented mode, which zrConfigure does
 * not admit in this release: the capture calls return -8. */
ZR_API ZrStatus zrSetSegIQDataType(int device, ZrDataType type);
/* The captures' centre (Hz); -5 when not finite. */
ZR_API ZrStatus zrSetSegIQCenterFreq(int device, double center);
/* Video trigger level in dBm (-100..20, clamped, 1). -5 edge above 1. */
ZR_API ZrStatus zrSetSegIQVideoTrigger(int device, double triggerLevel, ZrTriggerEdge edge);
/* The external trigger's edge; -5 above 1. */
ZR_API ZrStatus zrSetSegIQExtTrigger(int device, ZrTriggerEdge edge);
/* Frequency mask: count (>= 1) points of ascending frequency (Hz) and
 * amplitude (dBm); fftSize one of 512..16384 (powers of two). -4 either array
 * null; -8 count, size or order invalid; -5 a value not finite. */
ZR_API ZrStatus zrSetSegIQFMTParams(int device, int fftSize, const double* frequencies,
                                    const double* amplitudes, int count);
/* The number of segments of a capture; -5 outside 1..250. */
ZR_API ZrStatus zrSetSegIQSegmentCount(int device, int count);
/* Segment `segment` of the list: trigger type, pre-trigger and capture sizes in
 * samples (an immediate trigger adds the pre-trigger to the capture), timeout
 * in s. -5 segment outside the list, a size negative, or the sizes of all
 * segments together above 520,000,000 samples. */
ZR_API ZrStatus zrSetSegIQSegment(int device, int segment, ZrTriggerType type, int preTrigger,
                                  int captureSize, double timeout);
/* The captures the unit's memory holds at once. -4 null. Not in this release's modes: -8 after the checks. */
ZR_API ZrStatus zrSegIQGetMaxCaptures(int device, int* maxCaptures);
/* Starts capture `capture`. Not in this release's modes: -8 after the checks. */
ZR_API ZrStatus zrSegIQCaptureStart(int device, int capture);
/* Blocks until capture `capture` is complete. Not in this release's modes: -8 after the checks. */
ZR_API ZrStatus zrSegIQCaptureWait(int device, int capture);
/* Whether capture `capture` is complete, into *completed; no blocking.
 * Not in this release's modes: -8 after the checks. */
ZR_API ZrStatus zrSegIQCaptureWaitAsync(int device, int capture, ZrBool* completed);
/* Whether the segment's trigger timed out, into *timedOut. Not in this release's modes: -8 after the checks. */
ZR_API ZrStatus zrSegIQCaptureTimeout(int device, int capture, int segment, ZrBool* timedOut);
/* The time of the segment's first sample, ns since 1970. Not in this release's modes: -8 after the checks. */
ZR_API ZrStatus zrSegIQCaptureTime(int device, int capture, int segment, int64_t* timestamp);
/* `length` samples of the segment from `offset` into iq (room for length
 * samples of the configured type). Not in this release's modes: -8 after the checks. */
ZR_API ZrStatus zrSegIQCaptureRead(int device, int capture, int segment, void* iq, int offset,
                                   int length);
/* Releases capture `capture`'s memory (also on units without segmented
 * capture). Not in this release's modes: -8 after the checks. */
ZR_API ZrStatus zrSegIQCaptureFinish(int device, int capture);
/* Start, wait, time-out flag and time of segment 0 (both optional), read of
 * `length` samples from `offset` of segment 0, finish. A failing step finishes
 * the capture and returns its status. */
ZR_API ZrStatus zrSegIQCaptureFull(int device, int capture, void* iq, int offset, int length,
                                   int64_t* timestamp, ZrBool* timedOut);
/* Does nothing and returns 0. */
ZR_API ZrStatus zrSegIQLTEResample(void);

/* ------------------------------------------------- mode, queries, acquisition */

/* Configures the measurement mode: the settings record of that mode is checked
 * and copied into a newly built engine; the previous engine is stopped first.
 * Talks to the unit and blocks while the plan is built. Admitted: sweep (1)
 * and I/Q streaming (3); other modes give -8 and leave the running
 * measurement alone. Returns 0 or a warning (1 the sweep's RBW limited, see
 * zrSetSweepCoupling; 5 span limited); -5 above 6; -8; -6; -13. */
ZR_API ZrStatus zrConfigure(int device, ZrMode mode);
/* The mode the device runs (zrModeIdle after an abort). Returns 0 or -4. */
ZR_API ZrStatus zrGetCurrentMode(int device, ZrMode* mode);

/* The sweep record with the results of the last sweep configuration; -8 when
 * not sweeping. zrGetSweepParameters writes the results (all optional). */
ZR_API ZrStatus zrGetSweepSettings(int device, ZrSweepSettings* settings);
/* The results of the last sweep configuration (all optional); -8 when not
 * sweeping. */
ZR_API ZrStatus zrGetSweepParameters(int device, double* actualRBW, double* actualVBW,
                                     double* actualStartFreq, double* binSize, int* sweepSize);
/* The real-time record with its results; -4 null; -8 unless in the real-time
 * mode, which this release does not configure. */
ZR_API ZrStatus zrGetRealTimeSettings(int device, ZrRealTimeSettings* settings);
/* The real-time results (all optional); -8 unless in the real-time mode. */
ZR_API ZrStatus zrGetRealTimeParameters(int device, double* actualRBW, int* sweepSize,
                                        double* actualStartFreq, double* binSize, int* frameWidth,
                                        int* frameHeight, double* poi);

/* I/Q sample rate (S/s), bandwidth and centre (Hz) of the running stream;
 * -8 when not streaming. */
ZR_API ZrStatus zrGetIQParameters(int device, double* sampleRate /* optional */,
                                  double* bandwidth /* optional */);
/* The running stream's centre (Hz). -4 null; -8 when not streaming. */
ZR_API ZrStatus zrGetIQCenterFreq(int device, double* center);
/* Linear factor the stream applies to 32-bit float samples. */
ZR_API ZrStatus zrGetIQCorrection(int device, float* scale);
/* The sweep list's correction per step (room for the list's steps); -4
 * null; -8 unless in the I/Q sweep-list mode, which this release does not
 * configure. */
ZR_API ZrStatus zrIQSweepListGetCorrections(int device, float* corrections);

/* Acquires one sweep and blocks until it is complete: sweepMin and sweepMax
 * (either may be null) receive sweepSize values in the configured scale;
 * *timestamp (optional) the time of the sweep. Returns 0 or a warning (2 ADC
 * overflow, 3 uncalibrated data, 4 temperature drift, 7 the host took the
 * samples in slower than the unit streamed them, as a long sweep time at an
 * RBW below a few kHz can ask, ...); -8 not sweeping; -6; -11. */
ZR_API ZrStatus zrGetSweep(int device, float* sweepMin, float* sweepMax, int64_t* timestamp);
/* Queued form: start up to 16 sweeps at positions 0..15, finish each in turn. */
ZR_API ZrStatus zrStartSweep(int device, int position);
/* Completes the sweep started at `position` and delivers it as zrGetSweep
 * does (sweepSize values into each array given); blocks until it is
 * complete. */
ZR_API ZrStatus zrFinishSweep(int device, int position, float* sweepMin, float* sweepMax,
                              int64_t* timestamp);
/* GPIO byte output with the sweep queued at `position` (fast sweeps only). */
ZR_API ZrStatus zrSetSweepGPIO(int device, int position, uint8_t data);

/* The next real-time frame; -8 unless in the real-time mode, which this
 * release does not configure. */
ZR_API ZrStatus zrGetRealTimeFrame(int device, float* colorFrame, float* alphaFrame,
                                   float* sweepMin, float* sweepMax, int* frameCount,
                                   int64_t* timestamp);

/* Reads iqBufSize samples (of the configured data type) from the stream into
 * iqBuf, blocking until they are there. triggers (triggerBufSize entries)
 * receives the sample positions of external triggers, the rest holding the
 * trigger sentinel; it may be null only with triggerBufSize 0 or less. With
 * purge 1 the stream's queue is emptied first. On status >= 0: *timestamp time
 * of the first sample, *sampleLoss 1 when samples were dropped since the last
 * call, *samplesRemaining samples still queued (all optional).
 * Returns 0 or 2 (ADC overflow); -4 iqBuf null, or triggers null with a
 * positive triggerBufSize; -5 iqBufSize < 1; -8 not streaming; -6. */
ZR_API ZrStatus zrGetIQ(int device, void* iqBuf, int iqBufSize, double* triggers,
                        int triggerBufSize, int64_t* timestamp, ZrBool purge, int* sampleLoss,
                        int* samplesRemaining);
/* The next block of demodulated audio; -4 null; -8 unless in the audio mode,
 * which this release does not configure. */
ZR_API ZrStatus zrGetAudio(int device, float* audio);
/* One pass of the I/Q sweep list; -8 unless in the I/Q sweep-list mode,
 * which this release does not configure. */
ZR_API ZrStatus zrIQSweepListGetSweep(int device, void* dst, int64_t* timestamps);
/* Queues a pass at `position`; -8, as zrIQSweepListGetSweep. */
ZR_API ZrStatus zrIQSweepListStartSweep(int device, int position, void* dst, int64_t* timestamps);
/* Completes the pass at `position`; -8, as zrIQSweepListGetSweep. */
ZR_API ZrStatus zrIQSweepListFinishSweep(int device, int position);

/* ------------------------------------------------------------ full-band I/Q */

/* Settings of the full-band captures; each returns 0 when stored.
 * Attenuation step 0..6; corrected 0..1; samples per step 2048..32768;
 * trigger type 0..2 (video needs firmware support, else -8); video trigger
 * level in dB (-8 without video trigger support); trigger time-out 0..1 s
 * (-8 without video trigger support). Others -5. */
ZR_API ZrStatus zrSetIQFullBandAtten(int device, int atten);
/* Whether the captures are corrected; -5 above 1. */
ZR_API ZrStatus zrSetIQFullBandCorrected(int device, ZrBool corrected);
/* Samples per LO step, 2048..32768 (else -5). */
ZR_API ZrStatus zrSetIQFullBandSamples(int device, int samples);
/* Immediate, video or external trigger (-5 above 2); video needs the
 * firmware's support (-8 without). */
ZR_API ZrStatus zrSetIQFullBandTriggerType(int device, ZrTriggerType type);
/* The video trigger level, dB; -8 without video trigger support; -5 when
 * not finite. */
ZR_API ZrStatus zrSetIQFullBandVideoTrigger(int device, double triggerLevel);
/* The trigger time-out, 0..1 s (else -5); -8 without video trigger
 * support. */
ZR_API ZrStatus zrSetIQFullBandTriggerTimeout(int device, double seconds);

/* Captures the samples-per-step complex floats (interleaved into iq) at LO step
 * frequencyIndex (centre index x 39.0625 MHz), blocking until done; the device
 * is idle afterwards. -4; -8 not idle; -5 index out of range. */
ZR_API ZrStatus zrGetIQFullBand(int device, float* iq, int frequencyIndex);
/* As zrGetIQFullBand over `steps` (1..64) LO steps startIndex + i x stepSize,
 * each within 0..564, written one after the other. -4; -5 any index out of
 * range. */
ZR_API ZrStatus zrGetIQFullBandSweep(int device, float* iq, int startIndex, int stepSize,
                                     int steps);

/* ------------------------------------------------------- network, versions */

/* Broadcasts a new address (deviceAddr, port) to a networked unit through the
 * host interface hostAddr; nonVolatile 1 stores it in the unit's flash. Blocks
 * 3 s afterwards. Returns 0 when sent, -53 otherwise, -4 on a null text. */
ZR_API ZrStatus zrBroadcastNetworkConfig(const char* hostAddr, const char* deviceAddr,
                                         uint16_t port, ZrBool nonVolatile);

/* Network maintenance through the USB port of networked units; each calls the
 * zrConfigNet function of the same suffix and returns its status. */
ZR_API ZrStatus zrNetworkConfigGetDeviceList(int* serials, int* count);
/* zrConfigNetOpenDevice (below) under its older name. */
ZR_API ZrStatus zrNetworkConfigOpenDevice(int* handle, int serialNumber);
/* zrConfigNetCloseDevice (below) under its older name. */
ZR_API ZrStatus zrNetworkConfigCloseDevice(int handle);
/* zrConfigNetGetMAC (below) under its older name. */
ZR_API ZrStatus zrNetworkConfigGetMAC(int handle, char* mac);
/* zrConfigNetSetIP (below) under its older name. */
ZR_API ZrStatus zrNetworkConfigSetIP(int handle, const char* ip, ZrBool nonVolatile);
/* zrConfigNetGetIP (below) under its older name. */
ZR_API ZrStatus zrNetworkConfigGetIP(int handle, char* ip);
/* zrConfigNetSetPort (below) under its older name. */
ZR_API ZrStatus zrNetworkConfigSetPort(int handle, int port, ZrBool nonVolatile);
/* zrConfigNetGetPort (below) under its older name. */
ZR_API ZrStatus zrNetworkConfigGetPort(int handle, int* port);

/* "2.3.7". */
ZR_API const char* zrGetAPIVersion(void);
/* An empty text. */
ZR_API const char* zrGetProductID(void);
/* Fixed text of a status; "Unknown Error\n" for values outside the table.
 * The text is static and never freed. */
ZR_API const char* zrGetErrorString(ZrStatus status);

/* Kept for older clients: check the handle and return 0 (zrSwitchFPGABuild not
 * even that). zrReplaceSecondaryBuild also reads the device information. */
ZR_API ZrStatus zrGetFPGABuildInfo(int device);
/* Checks the handle; returns 0 or -3. */
ZR_API ZrStatus zrIsSecondaryBuildPresent(int device);
/* Checks the handle; returns 0 or -3. */
ZR_API ZrStatus zrSetCustomFreq(int device);
/* Checks the handle; returns 0 or -3. */
ZR_API ZrStatus zrSetCustomRegister(int device);
/* Returns 0. */
ZR_API ZrStatus zrSwitchFPGABuild(void);
/* Checks the handle and reads the device information; returns 0 or -3. */
ZR_API ZrStatus zrReplaceSecondaryBuild(int device);

/* Custom data transfers (count 1..127 units of 8192 bytes into buffer); the
 * custom mode is not configurable in this release: -8 after the checks. */
ZR_API ZrStatus zrStartCustomData(int device, int count, uint8_t* buffer);
/* Completes a custom transfer; -8, as zrStartCustomData. */
ZR_API ZrStatus zrFinishCustomData(int device);

/* Debug hooks; they do nothing. */
ZR_API void zrStartDebugSystem(void);
/* Does nothing. */
ZR_API void zrStopDebugSystem(void);

#ifdef __cplusplus
} /* extern "C" */

/*
 * Exports under C++ names, so that the ZR80 and ZR90 forms of one function
 * share a name: administration, calibration images, network and USB
 * maintenance, VITA-49 packets. They follow the same check order as the C
 * exports.
 */

/* ---------------------------------------------------- administration */

/* Presence of pretest data and corrections in the unit's calibration image. */
ZR_API ZrStatus zrAdminDeviceHasCorrections(int device, bool* hasPretest, bool* hasCorrections);
/* Replaces the device's corrections with an image of its model. -4 null; -8 while
 * an engine runs (configured, not yet aborted or closed). */
ZR_API ZrStatus zrAdminManualLoadCorrections(int device, const ZR80CalData* cal);
/* The ZR90 form of the above. */
ZR_API ZrStatus zrAdminManualLoadCorrections(int device, const ZR90CalData* cal);
/* Copies the device's whole calibration image (4 MiB ZR80, 8 MiB ZR90). */
ZR_API ZrStatus zrAdminGetCalData(int device, ZR80CalData* cal);
/* The ZR90 form: 8 MiB into cal. */
ZR_API ZrStatus zrAdminGetCalData(int device, ZR90CalData* cal);
/* Temperature from the sensor or a fixed index (zrAdminSetCorrectionIndex);
 * -5 above 1. No unit traffic. */
ZR_API ZrStatus zrAdminSetCorrectionMode(int device, ZrCorrectionMode mode);
/* The fixed temperature index, held within 0..10 (1 when clamped). No unit
 * traffic. */
ZR_API ZrStatus zrAdminSetCorrectionIndex(int device, int index);
/* IF correction filter of LO step `index` at `temperature` (degC) computed from
 * the image alone (no handle is used): 63 complex taps as 126 integers scaled
 * by 131071; inRange false when a tap exceeds its hardware field. -4 null; -5
 * index above 524 (ZR80) or 1129 (ZR90). */
ZR_API ZrStatus zrAdminGetIFCorrectionFilter(ZR80CalData* cal, int index, float temperature,
                                             bool flag, int* taps, bool& inRange);
/* The ZR90 form of the above (index up to 1129). */
ZR_API ZrStatus zrAdminGetIFCorrectionFilter(ZR90CalData* cal, int index, float temperature,
                                             bool flag, int* taps, bool& inRange);

/* Timebase DAC (coarse tune) value: read, set, reload from flash, or write a
 * new one into the unit's calibration flash (closes and reopens the unit,
 * which lands in the lowest free slot). -8 when not idle or while GPS
 * disciplines the timebase; -1003; -2. */
ZR_API ZrStatus zrAdminGetCoarseTuneVal(int device, uint16_t* value);
/* Applies a timebase DAC value now; talks to the unit. -8 when not idle. */
ZR_API ZrStatus zrAdminSetCoarseTuneVal(int device, uint16_t value);
/* Applies the newest timebase value of the calibration image; talks to the
 * unit. -8 when not idle or while GPS disciplines the timebase. */
ZR_API ZrStatus zrAdminLoadFlashTimebaseCal(int device);
/* Writes a new timebase value into the unit's calibration flash, then closes
 * and reopens the unit (the handle may change: it lands in the lowest free
 * slot). Blocks for the flash write and the reopen. -8, -1003, -2, as
 * above. */
ZR_API ZrStatus zrAdminWriteNewTimebaseCal(int device, uint16_t value);

/* LO and front-end calibration hooks. ZR80-only functions (80 in the name)
 * return -3 on a ZR90 and the ZR90 ones -3 on a ZR80. The ZR90 ones that talk
 * to the unit (LO for calibration, gain calibration LO, readback, current
 * flag, gate bias, VVA) return -8 while streaming or with sweeps queued. */
ZR_API ZrStatus zrAdminCalLOStep(int device, int step); /* -5 outside 0..1023; -8 not idle */
/* Sets one entry of the ZR80 image's charge-pump table: LO index loIndex
 * (0..2624: 5 x step + sub-step), temperature index temperatureIndex (0..10)
 * to value. Edits the image in memory only (on a ZR90, whose image has no
 * such table, it has no effect); no unit traffic. -5 either index out of
 * range. */
ZR_API ZrStatus zrAdminForceLOConfig(int device, uint32_t loIndex, int temperatureIndex, uint8_t value);
/* The LO offset used for calibration, 0..4 (else -5). No unit traffic. */
ZR_API ZrStatus zrAdminSetLOOffset(int device, uint32_t offset);
/* ZR80: whether the front end has the HMC862 part. No unit traffic. */
ZR_API ZrStatus zrAdmin80SetUsesHMC862(int device, bool uses);
/* ZR80: the flag set above, into uses. */
ZR_API ZrStatus zrAdmin80GetUsesHMC862(int device, bool& uses);
/* Process-wide LO calibration mode of the ZR90 front ends; no handle. */
ZR_API void zrAdmin90SetLOCalMode(bool enabled);
/* Whether the LO calibration mode is on. */
ZR_API bool zrAdmin90IsLOCalMode();
/* ZR90: tunes the LO to calibration step `step`; talks to the unit. */
ZR_API ZrStatus zrAdmin90SetLOForCal(int device, int step);
/* ZR90: tunes the LO to gain-calibration step `step`; talks to the unit. */
ZR_API ZrStatus zrAdmin90SetGainCalLOStep(int device, int step);
/* ZR90: reads the LO's calibration readback into one byte each (all
 * optional); talks to the unit (a command, then a fresh aux block). -6. */
ZR_API ZrStatus zrAdmin90ReadbackLO(int device, uint8_t* a, uint8_t* b, uint8_t* c);
/* ZR90: the LO current flag (1 or 0) of the readback into *flag; -4 null;
 * talks to the unit, as zrAdmin90ReadbackLO. */
ZR_API ZrStatus zrAdmin90ReadLOCurrentFlag(int device, uint8_t* flag);
/* ZR90: sets the LO gate bias voltages; -5 when not finite; talks to the
 * unit. */
ZR_API ZrStatus zrAdmin90SetLOGateBias(int device, float a, float b);
/* ZR90: sets the VVA to `value` dB; -5 when not finite; talks to the unit. */
ZR_API ZrStatus zrAdmin90SetVVA(int device, float value);
/* ZR90: replaces the VVA table, values holds 461 dB values, for this open;
 * no unit traffic. -4 null. */
ZR_API ZrStatus zrAdmin90OverrideVVA(int device, const float* values);
/* ZR90: replaces the LO gate bias (V) for this open; -5 when not finite. */
ZR_API ZrStatus zrAdmin90OverrideLOGateBias(int device, float value);
/* Whether the unit's image holds core-band-bias data (false on a ZR80).
 * Returns 0. */
ZR_API ZrStatus zrAdmin90HasCBBData(int device, bool& present);
/* Overrides the LO feed-through correction pair for this open. Returns 0. */
ZR_API ZrStatus zrAdmin90SetLOFT(int device, int a, int b);
/* Whether the unit's image holds LO feed-through corrections (true on a
 * ZR80). Returns 0. */
ZR_API ZrStatus zrAdmin90HasLOFTCorrections(int device, bool& present);
/* ZR90: whether the front end has the LTC6947 part. No unit traffic. */
ZR_API ZrStatus zrAdmin90SetUsesLTC6947(int device, bool uses);
/* ZR90: the flag set above, into uses. */
ZR_API ZrStatus zrAdmin90GetUsesLTC6947(int device, bool& uses);
/* Whether the unit has IF output corrections, into present. */
ZR_API ZrStatus zrAdmin90HasIFOutputCorrections(int device, bool& present);
/* zrSetIFOutput without requiring IF output corrections. */
ZR_API ZrStatus zrAdmin90SetIFOutput(int device, double frequency);
/* ZR90: replaces the IF output corrections with a and b, 40 entries each;
 * -4 either null. No unit traffic. */
ZR_API ZrStatus zrAdmin90SetIFOutputCorrections(int device, const int* a, const int* b);
/* ZR90: band-6 test tuning on or off for this open. No unit traffic. */
ZR_API ZrStatus zrAdmin90Band6Backdoor(int device, bool enabled);
/* Process-wide manual preselector filter (0..10; -5 for any other), or
 * automatic selection. */
ZR_API ZrStatus zrAdminSetPreselectorFilter(int filter);
/* Back to automatic preselector selection (process wide). Returns 0. */
ZR_API ZrStatus zrAdminSetAutoPreselector();

/* UDP fragmentation of a networked unit's data (-8 on USB units or when not
 * idle); the getter writes the flag whatever the status. */
ZR_API ZrStatus zrAdminSetNetworkedFragmentation(int device, ZrBool enabled);
/* The fragmentation flag (zrFalse on failure); -4 null; -8 on USB units. */
ZR_API ZrStatus zrAdminGetNetworkedFragmentation(int device, ZrBool* enabled);
/* Aborts the measurement and tests the unit's capture memory (ZR80B, ZR90B;
 * others -8). Blocks for the whole test. */
ZR_API ZrStatus zrAdminFullDDRMemoryCheck(int device, ZrBool* passed);
/* Full-band stepped capture in three calls: configure (1..64 steps, idle unit
 * only), start, finish (blocks; steps x samples-per-step complex floats). */
ZR_API ZrStatus zrAdminConfigFullBandStepped(int device, const ZrFullBandStep* steps, int count);
/* Starts the configured stepped capture; talks to the unit. */
ZR_API ZrStatus zrAdminInitFullBandStepped(int device);
/* Blocks until the stepped capture is done and writes it to iq: room for
 * steps x samples-per-step complex floats (2 floats each). -4 null. */
ZR_API ZrStatus zrAdminFinishFullBandStepped(int device, float* iq);
/* 1 dB attenuation steps chosen from the reference level for the next
 * configuration. Returns 0. */
ZR_API ZrStatus zrAdminSet1dBAttenuation(int device, bool enabled);

/* ------------------------------------------------ calibration images */

/* Nominal calibration temperature of index i (clamped to 0..10), degC. */
ZR_API double zrCalGetTempFromIndex(int i);
/* Bytes of the image held in flash: 4813082 (ZR90) or 2410016 (ZR80). */
ZR_API int zrCalGetCalSizeUsed(bool isZR90);
/* Newest of the calibration date and the timebase entries, seconds since 1970. */
ZR_API uint32_t zrCalGetCorrectionCalDate(const uint8_t* image, bool isZR90);
/* As above, from a ZR80 image (0 for null). */
ZR_API uint32_t zrCalGetCorrectionCalDate(const ZR80CalData* cal);
/* As above, from a ZR90 image (0 for null). */
ZR_API uint32_t zrCalGetCorrectionCalDate(const ZR90CalData* cal);
/* The image's calibration version word (0 for null). */
ZR_API uint32_t zrCalGetCalVersion(const uint8_t* image);
/* Whether a ZR80 image has its flash header. False for a null image. */
ZR_API bool zrCalDoesFlashHeaderExist(const ZR80CalData* cal);
/* Whether a ZR90 image has its flash header. False for a null image. */
ZR_API bool zrCalDoesFlashHeaderExist(const ZR90CalData* cal);
/* Whether the image (either model's, from its first byte) holds pretest
 * data. False for a null image. */
ZR_API bool zrCalDoesPretestDataExist(const uint8_t* image);
/* Whether a ZR90 image holds core-band-bias data. False for a null image. */
ZR_API bool zrCalDoesCBBDataExist(const ZR90CalData* cal);
/* Whether a ZR90 image holds LO feed-through data. False for a null image. */
ZR_API bool zrCalDoesLOFTDataExist(const ZR90CalData* cal);
/* Whether a ZR90 image holds IF output data. False for a null image. */
ZR_API bool zrCalDoesOptIFDataExist(const ZR90CalData* cal);
/* Whether the image (either model's, from its first byte) holds
 * corrections. False for a null image. */
ZR_API bool zrCalDoesCorrectionsExist(const uint8_t* image);
/* The same for a ZR80 image. */
ZR_API bool zrCalDoesCorrectionsExist(const ZR80CalData* cal);
/* The same for a ZR90 image. */
ZR_API bool zrCalDoesCorrectionsExist(const ZR90CalData* cal);
/* Reads a whole image from a file; true only when all of it was read. */
ZR_API bool zrCalCorrectionLoadFromFile(const char* path, ZR80CalData* cal);
/* The ZR90 form (8 MiB). */
ZR_API bool zrCalCorrectionLoadFromFile(const char* path, ZR90CalData* cal);
/* Neutral image: no corrections, unit gains, empty timebase table. */
ZR_API void zrCalBuildDummyCorrections(ZR80CalData& cal);
/* The ZR90 form. */
ZR_API void zrCalBuildDummyCorrections(ZR90CalData& cal);
/* Copies the tables of temperature index `from` to index `to` (both 0..10). */
ZR_API void zrCalPropagateSingleTempCal(ZR80CalData& cal, int from, int to);
/* The ZR90 form. */
ZR_API void zrCalPropagateSingleTempCal(ZR90CalData& cal, int from, int to);
/* Band edges (Hz) of preselector filter 0..10 and the spacing of its 32
 * correction points; another filter leaves the three as they were. */
ZR_API void zrCalGetPreselectFilterInfo(int filter, double& low, double& high, double& binWidth);
/* Whether a ZR90 image's checksum holds. False for a null image. */
ZR_API bool zrCalIsValidChecksum(const ZR90CalData* cal);

/* ------------------------------------ maintenance of networked units (USB port) */

/* A table of 16 maintenance handles of its own; -3 for a handle above 15 or not
 * open. Statuses: -2, -3, -4, -5, -6, -51, -1001. Flash writes block for the
 * whole image. */
ZR_API ZrStatus zrConfigNetGetDeviceList(int* serials, int* count);
/* Opens the maintenance port of the networked unit with that serial number
 * into a free maintenance handle; -4 handle null; -2 no such unit; -51 all
 * 16 handles taken. */
ZR_API ZrStatus zrConfigNetOpenDevice(int* handle, int serial);
/* Never finds a unit in its boot loader this way: -2 (-4 for a null
 * pointer). */
ZR_API ZrStatus zrConfigNetBootstrapDevice(int* handle, const char* path);
/* Closes the maintenance handle. Returns 0 or -3. */
ZR_API ZrStatus zrConfigNetCloseDevice(int handle);
/* zrDeviceTypeZR80C or zrDeviceTypeZR90C; no unit traffic. */
ZR_API ZrStatus zrConfigNetGetDeviceType(int handle, ZrDeviceType* type);
/* Sends the unit the preset command and closes the handle whatever the
 * status. */
ZR_API ZrStatus zrConfigNetPreset(int handle);
/* The FPGA status read when the port opened; no unit traffic. */
ZR_API ZrStatus zrConfigNetGetFPGAStatus(int handle, int* status);
/* Queries the firmware version word (answered within 2 s); -6. */
ZR_API ZrStatus zrConfigNetGetFirmwareVersion(int handle, int* version);
/* Erases the 256-page flash block at page `page` (0..65535, else -5). */
ZR_API ZrStatus zrConfigNetEraseFlashPage(int handle, uint32_t page);
/* Programs page `page` (0..65535, else -5) from 1024 bytes of data. */
ZR_API ZrStatus zrConfigNetWriteFlashPage(int handle, uint32_t page, const uint8_t* data);
/* Reads 32 pages from page `page` (0..65535, else -5) into dst, which holds
 * 32768 bytes. */
ZR_API ZrStatus zrConfigNetReadFlashPage(int handle, uint32_t page, uint8_t* dst);
/* Sets the unit's MAC address from the text "00:1A:2B:3C:4D:5E" (17
 * characters; ':' or '-' between the pairs) and stores it in flash; -5 for
 * another text. */
ZR_API ZrStatus zrConfigNetSetMAC(int handle, const char* mac);
/* Writes the unit's MAC address as "00:1A:2B:3C:4D:5E" (upper case): mac
 * must hold 18 bytes (17 characters and a NUL). Two queries of the unit, each
 * answered within 2 s. -4 mac null; -6 a transfer failed; -5 the unit
 * reported a value wider than 48 bits (nothing written). */
ZR_API ZrStatus zrConfigNetGetMAC(int handle, char* mac);
/* Sets the unit's IPv4 address from dotted decimal text (-5 otherwise);
 * nonVolatile stores it in flash too. */
ZR_API ZrStatus zrConfigNetSetIP(int handle, const char* ip, bool nonVolatile);
/* Writes the unit's IPv4 address as dotted decimal text: ip must hold 16
 * bytes (up to 15 characters and a NUL). One query of the unit, answered
 * within 2 s. -4 ip null; -6 a transfer failed (nothing written). */
ZR_API ZrStatus zrConfigNetGetIP(int handle, char* ip);
/* Sets the unit's UDP port, 0..65535 (else -5); nonVolatile stores it in
 * flash too. */
ZR_API ZrStatus zrConfigNetSetPort(int handle, int port, bool nonVolatile);
/* Queries the unit's UDP port (answered within 2 s). */
ZR_API ZrStatus zrConfigNetGetPort(int handle, int* port);
/* The serial number in the calibration area's first word. */
ZR_API ZrStatus zrConfigNetGetSerialFromFlash(int handle, int* serial);
/* ZR80C only (-3 otherwise): writes the HMC enable flag page. */
ZR_API ZrStatus zrConfigNetWriteHMCEnableBit(int handle);
/* Writes 255 pages of LO data from data, which holds 261120 bytes. */
ZR_API ZrStatus zrConfigNetWriteLOData(int handle, const uint8_t* data);
/* Reads the first 4096 bytes of LO data into data (4096 bytes). */
ZR_API ZrStatus zrConfigNetReadLOData(int handle, uint8_t* data);
/* Reads the 5120 bytes of pretest data into data (5120 bytes). */
ZR_API ZrStatus zrConfigNetReadPretestData(int handle, uint8_t* data);
/* Erases the block of the pretest data. */
ZR_API ZrStatus zrConfigNetClearPretestData(int handle);
/* Writes the FX3 program from the file at `path`, which must hold 262144
 * bytes with a valid checksum and serial marker (-5 otherwise), with
 * `serial` stamped into it. */
ZR_API ZrStatus zrConfigNetWriteFx3(int handle, const char* path, int serial);
/* Erases the two blocks of the FX3 program. */
ZR_API ZrStatus zrConfigNetClearFx3(int handle);
/* Writes the FPGA program from the file at `path`, which must hold
 * 16777216 bytes (-5 otherwise). */
ZR_API ZrStatus zrConfigNetWriteFGPA(int handle, const char* path);
/* Erases the blocks of the FPGA program. */
ZR_API ZrStatus zrConfigNetClearFPGA(int handle);
/* Writes a calibration image from `image`, which holds 4 MiB (ZR80C) or
 * 8 MiB (ZR90C). */
ZR_API ZrStatus zrConfigNetWriteCorrections(int handle, const uint8_t* image);
/* Reads the calibration image into `image`, which holds 4 MiB (ZR80C) or
 * 8 MiB (ZR90C). */
ZR_API ZrStatus zrConfigNetReadCorrections(int handle, uint8_t* image);
/* Erases the calibration area (15 blocks ZR80C, 31 ZR90C). */
ZR_API ZrStatus zrConfigNetClearCorrections(int handle);

/* ------------------------------------------- maintenance of USB units */

/* One unit at a time under handle 0; results are ZrInitStatus values. */
ZR_API ZrInitStatus zrConfigUSBGetDeviceList(int* serials, int* count);
/* Holds the first unit on the bus when it runs its boot program, under handle
 * 0; zrInitDeviceAlreadyOpen when one is held; zrInitDeviceNotFound when
 * none (or the first runs its run program). */
ZR_API ZrInitStatus zrConfigUSBOpenDevice(int* handle);
/* Holds the unit with this serial number, as zrConfigUSBOpenDevice. */
ZR_API ZrInitStatus zrConfigUSBOpenDeviceBySerial(int* handle, int serial);
/* Finds no unit in its boot loader this way: zrInitDeviceNotFound
 * (zrInitDeviceAlreadyOpen, zrInitNullPtr first). */
ZR_API ZrInitStatus zrConfigUSBBootstrapDevice(int* handle, const char* path);
/* The boot program's version; talks to the unit. Statuses of every call
 * below that takes a handle: zrInitInvalidDevice for a handle other than 0, zrInitDeviceNotConnected with no unit held, zrInitTransferError when a transfer fails. */
ZR_API ZrInitStatus zrConfigUSBGetBootVersion(int handle, uint32_t* version);
/* The held unit's serial number (the handle is not read). */
ZR_API ZrInitStatus zrConfigUSBGetDeviceSerial(int handle, int* serial);
/* The serial number in the calibration area's first word (the handle is not
 * read). */
ZR_API ZrInitStatus zrConfigUSBGetSerialFromFlash(int handle, int* serial);
/* Lets the held unit go. */
ZR_API ZrInitStatus zrConfigUSBCloseDevice(int handle);
/* As zrConfigUSBCloseDevice. */
ZR_API ZrInitStatus zrConfigUSBPreset(int handle);
/* The held unit's model. */
ZR_API ZrInitStatus zrConfigUSBGetDeviceType(int handle, ZrDeviceType* type);
/* Writes the HMC enable flag page. */
ZR_API ZrInitStatus zrConfigUSBWriteHMCEnableBit(int handle);
/* Writes 255 pages of LO data from data, which holds 261120 bytes. */
ZR_API ZrInitStatus zrConfigUSBWriteLOCalData(int handle, const uint8_t* data);
/* Erases the first block of the calibration area. */
ZR_API ZrInitStatus zrConfigUSBClearLOCalData(int handle);
/* Erases the 256-page flash block at page `page`. */
ZR_API ZrInitStatus zrConfigUSBEraseFlashPage(int handle, uint16_t page);
/* Erases the boot sector. */
ZR_API ZrInitStatus zrConfigUSBClearBootSector(int handle);
/* Erases the run sector. */
ZR_API ZrInitStatus zrConfigUSBClearRunSector(int handle);
/* Not supported: zrInitFileIOError after the handle check. */
ZR_API ZrInitStatus zrConfigUSBWriteBootSector(int handle, const char* path, int serial);
/* Not supported: zrInitFileIOError after the handle check. */
ZR_API ZrInitStatus zrConfigUSBWriteRunSector(int handle, const char* path, int serial);
/* Erases the FPGA program block by block, printing "Erasing Page %d\n"
 * before each; progress rises from 0 towards 1. */
ZR_API ZrInitStatus zrConfigUSBClearFPGAProgram(int handle, double& progress);
/* Not supported: zrInitFileIOError after the handle check. */
ZR_API ZrInitStatus zrConfigUSBWriteFPGAProgram(int handle, const char* path, double& progress);
/* Erases the calibration area block by block; progress rises from 0
 * towards 1. */
ZR_API ZrInitStatus zrConfigUSBClearCorrections(int handle, double& progress);
/* Writes and verifies a calibration image from `image`, which holds 4 MiB
 * (ZR80) or 8 MiB (ZR90); zrInitFileIOError when a write or the
 * verification fails. */
ZR_API ZrInitStatus zrConfigUSBWriteCorrections(int handle, const uint8_t* image,
                                                double& progress);
/* Makes the unit drop its program and lets it go. */
ZR_API ZrInitStatus zrConfigUSBUnloadFx3Program(int handle);
/* Programs page `page` from 1024 bytes of data. */
ZR_API ZrInitStatus zrConfigUSBWriteFlashPage(int handle, uint16_t page, const uint8_t* data);
/* Reads 32 pages from page `page` into dst, which holds 32768 bytes. */
ZR_API ZrInitStatus zrConfigUSBReadFlashPage(int handle, uint16_t page, uint8_t* dst);
/* Boots the FPGA from flash. */
ZR_API ZrInitStatus zrConfigUSBLoadFPGA(int handle);
/* The fixed text of a ZrInitStatus; static. */
ZR_API const char* zrConfigUSBGetErrorString(ZrInitStatus status);

/* ------------------------------------------------ VITA-49 packets */

/* One packet context per handle 0..15, independent of whether a device is
 * open there. Packets come back in network byte order. */
ZR_API ZrStatus zrSetVrtStreamID(int device, uint32_t id);
/* Samples per data packet, limited to 128..65529. */
ZR_API ZrStatus zrSetVrtPacketSize(int device, uint16_t samples);
/* The samples per data packet and its length in 32-bit words (samples plus
 * the header and trailer words). -3 handle above 15; -4 either null. */
ZR_API ZrStatus zrGetVrtPacketSize(int device, uint16_t* samples, uint32_t* words);
/* The context packet's length in 32-bit words (28); the handle is not read.
 * -4 null. */
ZR_API ZrStatus zrGetVrtContextPktSize(int device, uint32_t* words);
/* A 28-word context packet from the current settings, diagnostics and fix. */
ZR_API ZrStatus zrGetVrtContextPkt(int device, uint32_t* packet, uint32_t* words);
/* `count` data packets from zrGetIQ, back to back: packets holds count x
 * zrGetVrtPacketSize's words; *words the total. Blocks as zrGetIQ does. -4
 * for a count above 0 until zrSetVrtPacketSize has set the packet size. */
ZR_API ZrStatus zrGetVrtPackets(int device, uint32_t* packets, uint32_t* words, uint32_t count,
                                ZrBool purge);

#endif /* __cplusplus */

#endif /* ZR_API_H */
