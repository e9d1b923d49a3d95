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

/* The version of the library this header declares, for checks at compile
 * time; wzGetAPIVersion() reports the loaded library's at run time. */
#define WZ_API_VERSION_MAJOR 5
#define WZ_API_VERSION_MINOR 0
#define WZ_API_VERSION_PATCH 12

#include <stdint.h>

#ifdef __cplusplus
/* The status is a 32-bit int on both sides of the interface; C++ fixes the
 * underlying type so that any 32-bit value a caller passes is representable. */
#define WZ_ENUM_I32 : int32_t
#else
#define WZ_ENUM_I32
#endif

#define WZ_API __attribute__((visibility("default")))

#ifndef __cplusplus
#include <stdbool.h>
#endif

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
  wzAbortedErr = -20,               /* the fetch was ended by wzAbort or wzCloseDevice
                                       from another thread */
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
  wzInvalidCalData = 9,
  wzUnitsWithoutAccess = 10         /* the listing left out attached units this user may
                                       not open (no udev rule) */
} wzStatus;

/* ------------------------------------------------------------------ types */

/* Device types (wzGetDeviceType, wzGetSerialNumberList2). */
typedef enum wzDeviceType WZ_ENUM_I32 {
  wzDeviceTypeNone = 0,
  wzDeviceTypeWZ50A = 1,
  wzDeviceTypeWZ50C = 2,
  wzDeviceTypeWZ50D = 3
} wzDeviceType;

/* Operating modes (the mode argument of wzInitiate). */
typedef enum wzMode WZ_ENUM_I32 {
  wzModeIdle = -1,
  wzModeSweeping = 0,
  wzModeRealTime = 1,
  wzModeStreaming = 4,
  wzModeAudioDemod = 7,
  wzModeTgSweeping = 8
} wzMode;

/* Power states of the WZ50D. */
typedef enum wzPowerState WZ_ENUM_I32 { wzPowerStateOn = 0, wzPowerStateStandby = 1 } wzPowerState;

/* One read of I/Q samples (wzGetIQ). The caller owns the record and its
 * buffers. */
typedef struct wzIQPacket {
  void* iqData;       /* in: iqCount complex samples, float pairs (data type 0)
                         or int16 pairs (data type 1) */
  int32_t iqCount;    /* in: complex samples wanted */
  int32_t* triggers;  /* in: trigger positions (sample indices of this block);
                         may be null */
  int32_t triggerCount; /* in: room in triggers */
  int32_t purge;      /* in: nonzero discards buffered data first */
  int32_t dataRemaining; /* out: samples still buffered */
  int32_t sampleLoss; /* out: nonzero when samples were lost since the last read */
  int32_t sec;        /* out: time of the first sample, whole seconds */
  int32_t nano;       /* out: and its nanoseconds */
} wzIQPacket;

#ifdef __cplusplus
extern "C" {
#endif

/* Device numbers are 0..7. Every export taking one answers wzDeviceNotOpenErr
 * (-1) for any other number or a free slot before it looks at anything else;
 * then null pointers it needs give wzNullPtrErr (-7). One thread per device
 * at a time, with one exception: while a fetch (wzFetchTrace, wzFetchTrace_32f,
 * wzGetIQ, wzGetIQUnpacked, wzFetchRealTimeFrame, wzFetchAudio) waits, another
 * thread may call wzAbort or wzCloseDevice on the device. Either ends the
 * fetch within about a second, the fetch giving wzAbortedErr (-20); the close
 * aborts the fetch first and waits for it to leave, never freeing what it
 * uses. Opening, or any other call, while another thread uses the device is
 * not supported. */

/* -------------------------------------------------------- open and close */

/* Lists the attached units this process has not opened, at most 8: their
 * serial numbers into serials (room for 8; may be null) and the number into
 * *count. Blocks a few ms per attached USB device. 0; -7 for a null count;
 * -18 (count 0) when libusb cannot be used. Only units this user may open
 * are listed: when the bus also holds units of ours that this user may not
 * open (no udev rule gives access), the listing returns the warning 10
 * (wzUnitsWithoutAccess) with the others listed as usual, and
 * wzGetErrorString(10) names the rules that give access; wzOpenDevice then
 * returns -1 unless another unit is listed. */
WZ_API wzStatus wzGetSerialNumberList(int32_t* serials, int32_t* count);
/* As wzGetSerialNumberList, with each unit's wzDeviceType into types (room
 * for 8; may be null). */
WZ_API wzStatus wzGetSerialNumberList2(int32_t* serials, int32_t* types, int32_t* count);

/* Opens the first listed unit, or the one with `serial`: claims it, reads its
 * calibration from flash and brings it to idle (a WZ50D is powered on, a
 * WZ50A self-calibrates its IF). Blocks for seconds. When the first attempt
 * fails, waits 3 s (a unit still restarting) and tries once more. *device
 * receives the device number, -1 on failure.
 * 0; the warnings wzUncalibratedDevice (6) and wzInvalidCalData (9) leave
 * the device open. Errors: -7; -1 no such unit, unit held by another program
 * (nothing is sent to it), unit this user may not open, already open in
 * this process, or all 8 numbers in use (wzGetErrorString tells the first
 * three apart until the thread's next call); -18 libusb unusable; a
 * transfer status (-14, -15) when reading the calibration failed. */
WZ_API wzStatus wzOpenDevice(int32_t* device);
/* As wzOpenDevice, for the unit with this serial number (-1 when none such
 * is listed). */
WZ_API wzStatus wzOpenDeviceBySerialNumber(int32_t* device, int32_t serial);

/* Stops any acquisition, puts a WZ50D into standby, releases the unit and
 * frees the number. 0, or -1. From another thread while a fetch waits: aborts
 * the fetch (which gives -20) and waits for it to leave before anything is
 * freed; -10, with the device left open, should the calls on the device not
 * have left within 10 s. Calls that reach the number while it closes give -1. */
WZ_API wzStatus wzCloseDevice(int32_t device);

/* Sends the unit the preset command: it restarts. The number stays taken:
 * close it and open again (wzPresetFull does both). 0, or -1. */
WZ_API wzStatus wzPreset(int32_t device);

/* Presets the unit, closes *device, waits 3 s and opens the same unit (by the
 * serial number it was opened with) with the open calls' retry. *device
 * receives the new number. The statuses of wzOpenDeviceBySerialNumber; -7,
 * -1 for a bad *device. */
WZ_API wzStatus wzPresetFull(int32_t* device);

/* ----------------------------------------------------------------- queries */

/* The serial number from the calibration header read at open; -9 when the
 * header was blank. No unit traffic. */
WZ_API wzStatus wzGetSerialNumber(int32_t device, int32_t* serial);
/* The firmware version from the calibration header read at open; -9 when
 * the header was blank. No unit traffic. */
WZ_API wzStatus wzGetFirmwareVersion(int32_t device, int32_t* version);
/* The wzDeviceType of the unit. */
WZ_API wzStatus wzGetDeviceType(int32_t device, int32_t* type);
/* The latest diagnostics the unit sent with its data: temperature (degrees
 * C) and two supply readings. Null pointers are skipped. Always 0 for an
 * open device. */
WZ_API wzStatus wzGetDeviceDiagnostics(int32_t device, float* temperature, float* slot1Value,
                                       float* slot3Value);
/* The sweep plan's trace length, bin size (Hz) and first-bin frequency (Hz).
 * -3 unless sweeping. */
WZ_API wzStatus wzQueryTraceInfo(int32_t device, uint32_t* traceLength, double* binSize, double* start);
/* The real-time frame size. -3 unless in real-time mode. */
WZ_API wzStatus wzQueryRealTimeInfo(int32_t device, int32_t* frameWidth, int32_t* frameHeight);
/* The shortest signal a real-time frame is sure to show at its full level
 * (the probability-of-intercept time, s). -7 for a null pointer; -3 unless
 * in real-time mode. */
WZ_API wzStatus wzQueryRealTimePoi(int32_t device, double* poi);
/* The I/Q stream's sample rate (Hz) and bandwidth (Hz); -3 unless streaming
 * I/Q. Null pointers are skipped. */
WZ_API wzStatus wzQueryIQParameters(int32_t device, double* sampleRate, double* bandwidth);
/* Samples per block, bandwidth (Hz) and integer sample rate of the I/Q
 * stream; -3 unless streaming I/Q. Null pointers are skipped. */
WZ_API wzStatus wzQueryStreamInfo(int32_t device, int32_t* samplesPerBlock, double* bandwidth,
                                  int32_t* sampleRate);
/* The factor that scales I/Q samples to the reference level's full scale.
 * -3 unless streaming I/Q. */
WZ_API wzStatus wzGetIQCorrection(int32_t device, float* correction);

/* The WZ50D's power state (wzPowerState) into *state; other models: -17 (and
 * state 0). No unit traffic. */
WZ_API wzStatus wzGetPowerState(int32_t device, int32_t* state);
/* Sets the WZ50D's power state (wzPowerState); other models: -17; -10
 * while streaming. Queues the command for the unit when the state changes. */
WZ_API wzStatus wzSetPowerState(int32_t device, int32_t state);

/* Runs the WZ50A's IF self-calibration (nothing on the other models). Talks
 * to the unit; blocks. 0. */
WZ_API wzStatus wzSelfCal(int32_t device);
/* Sets the unit's two I/O ports. WZ50A and WZ50C: port1 | port2 is the
 * unit's 32-bit port word, sent as it is; port1 bit 3 or bit 8 routes the
 * reference from outside (bit 8 is then dropped from the word, and
 * frequencies are no longer corrected by the calibration's oscillator ratio);
 * the word the unit has already changes nothing. WZ50D: port1 1 or anything
 * else selects port 1's mode; port2 is port 2's mode: 2 and 3 take external
 * triggers (see wzInitiate's flag 0x10), 6 is the UART (wzWriteUARTImm, at
 * the rate of wzSetUARTRate), 1, 4 and 5 other outputs, anything else as 0.
 * Blocks until the unit's command queue is empty, then 20 ms around the
 * command. -10 unless idle; 0. */
WZ_API wzStatus wzConfigureIO(int32_t device, uint32_t port1, uint32_t port2);
/* Not supported: -17. */
WZ_API wzStatus wzSyncCPUtoGPS(int32_t comPort, int32_t baudRate);
/* The product identification text; static. */
WZ_API const char* wzGetProductID(void);

/* ----------------------------------------------------------- configuration */

/* Each edits the device's settings record; nothing reaches the unit before
 * wzInitiate. A refused call changes nothing; a clamped value is stored
 * clamped and reported with a positive status. Non-finite floating-point
 * arguments: -4. */

/* Reference level (dBm) clamped to -100..20. 0. */
WZ_API wzStatus wzConfigureRefLevel(int32_t device, double reference);
/* Gain and attenuation steps (10 dB each), each clamped to -1 (automatic)..3.
 * 1 when either was clamped. */
WZ_API wzStatus wzConfigureGainAtten(int32_t device, int32_t gain, int32_t atten);
/* Reference level (dBm, clamped silently) and attenuation (dB) clamped to
 * -1 (automatic)..30. 1 when the attenuation was clamped. */
WZ_API wzStatus wzConfigureLevel(int32_t device, double reference, double attenuation);
/* Gain clamped to -1 (automatic)..3. 0. */
WZ_API wzStatus wzConfigureGain(int32_t device, int32_t gain);
/* Centre and span (Hz): -102 for a span below 20 Hz, -103 when it reaches
 * below 9 kHz or above 6.4 GHz. */
WZ_API wzStatus wzConfigureCenterSpan(int32_t device, double center, double span);
/* The I/Q centre (Hz), checked as wzConfigureCenterSpan with a 20 Hz span. */
WZ_API wzStatus wzConfigureIQCenter(int32_t device, double center);
/* RBW (Hz; outside 0.602 Hz..10.1 MHz -106, raised to 1 kHz), VBW (Hz,
 * clamped to 1 kHz..10.1 MHz, never above the RBW), sweep time (s, clamped to
 * 10 us..1 s), RBW shape 0..2 (else -108), rejection 0 or 1 (else -4). 1 when
 * the VBW was lowered to the RBW. */
WZ_API wzStatus wzConfigureSweepCoupling(int32_t device, double rbw, double vbw, double sweepTime,
                                         uint32_t rbwShape, uint32_t rejection);
/* Detector 0 min/max or 1 average (else -100); scale 0 log, 1 linear, 2 log
 * uncorrected, 3 linear uncorrected (else -101). */
WZ_API wzStatus wzConfigureAcquisition(int32_t device, uint32_t detector, uint32_t scale);
/* Video processing units 0..3 (else -110). */
WZ_API wzStatus wzConfigureProcUnits(int32_t device, uint32_t units);
/* Real-time frame scale (dB) clamped to 10..200 and frame rate to 4..30. 1
 * when either was clamped. */
WZ_API wzStatus wzConfigureRealTime(int32_t device, double frameScale, int32_t frameRate);
/* Real-time overlap clamped to 0.5..10. 1 when clamped. */
WZ_API wzStatus wzConfigureRealTimeOverlap(int32_t device, double overlap);
/* I/Q decimation (a power of two 1..8192, else -4) and bandwidth (Hz): 4 or
 * 5 when the bandwidth was clamped to the decimation's upper or lower limit. */
WZ_API wzStatus wzConfigureIQ(int32_t device, int32_t decimation, double bandwidth);
/* I/Q samples as 0 complex float or 1 complex int16 (else -4). */
WZ_API wzStatus wzConfigureIQDataType(int32_t device, int32_t type);
/* The value the I/Q fetch writes into trigger slots that hold no trigger,
 * for every device. 0. */
WZ_API wzStatus wzConfigureIQTriggerSentinel(int32_t sentinel);
/* Audio demodulation: type 0..3 (4 is type 3 tuned 520 Hz higher), centre
 * (Hz), IF bandwidth, low-pass and high-pass cutoffs (Hz), de-emphasis. 0. */
WZ_API wzStatus wzConfigureDemod(int32_t device, int32_t type, double frequency, float ifBandwidth,
                                 float lowPass, float highPass, float deemphasis);
/* Tracking-generator sweep points clamped to 10..1024; the second pass runs
 * when both flags are set; flagB widens the blend. 0. */
WZ_API wzStatus wzConfigTgSweep(int32_t device, int32_t size, bool flagA, bool flagB);

/* ------------------------------------------------------------- acquisition */

/* Starts an acquisition with the settings configured for the device: mode 0
 * sweeps, mode 4 streams I/Q; any other mode is -4 and leaves a running
 * acquisition alone. A running one is stopped first: a stop that did not
 * reach the unit gives wzAbort's status, and the stream runs on. -9 when
 * the unit's calibration header was blank. After an initiate that failed,
 * every fetch gives -3 until an initiate succeeds (or wzAbort stops what
 * still runs): what a stream whose stop was lost delivers belongs to the
 * configuration before.
 * I/Q flags: 0x10 reports external triggers (when the ports are set for
 * them); 0x01 (and on a WZ50C/50D 0x02, which also streams band 0) keeps
 * the raw 80 MHz samples instead of the filtered stream, which wzGetIQ then
 * cannot read (-17). -6 when the stream's buffers cannot be allocated.
 * After a fetch whose transfers failed (a stalled stream, a transfer cut
 * short), what the unit still held is discarded before the next data are
 * asked for, so that the acquisition after it starts in step. */
WZ_API wzStatus wzInitiate(int32_t device, uint32_t mode, uint32_t flag);
/* Stops the acquisition. -3 when idle; else 0 once the unit has the stop.
 * When the stop could not be sent: -15 (-14 for a unit that is gone), and
 * the stream runs on as before, so that wzAbort can be called again.
 * May be called from another thread while a fetch waits: the fetch returns
 * -20 within about a second (a sweep the unit is still sending is read and
 * discarded by the library; the next wzInitiate waits for its end), and the
 * abort returns once the fetch has left; -10 should it not have left within
 * 10 s, the fetch still giving -20 when it does. */
WZ_API wzStatus wzAbort(int32_t device);

/* The next sweep's minimum and maximum traces (trace length values each;
 * null to skip). -3 unless sweeping. The size argument is not read. A
 * failed transfer ends the sweep with its status (-15, or -14 for a unit
 * that is gone) within the transfer time-out; the next sweep starts afresh. */
WZ_API wzStatus wzFetchTrace_32f(int32_t device, uint32_t size, float* min, float* max);
/* As wzFetchTrace_32f into doubles (trace length values each). */
WZ_API wzStatus wzFetchTrace(int32_t device, uint32_t size, double* min, double* max);
/* The next real-time frame into the non-null buffers: minimum and maximum
 * traces (trace length values, dBm on a log scale, else mV, corrected),
 * density and persistence images (256 rows of the frame width, row 0 the
 * lowest level). -3 unless in real-time mode; a failed transfer's status,
 * then the unit's flags as for sweeps; 7 when the host dropped data since
 * the last frame (the frame spans a gap). */
WZ_API wzStatus wzFetchRealTimeFrame(int32_t device, float* min, float* max, float* density,
                                     float* persistence);
/* Reads iqCount I/Q samples into the packet, waiting for them as long as
 * the unit streams: complex float or 16-bit (full scale 10 dB above the
 * reference level, saturated) by the configured data type. Purge first
 * discards what was buffered. Trigger positions are sample indices of this
 * packet; slots without one hold the trigger sentinel. sampleLoss is 1 when
 * a gap (samples dropped by the host) lies before one of the samples read;
 * sec and nano give the time of the first sample, dataRemaining the samples
 * still buffered. -7 for a null packet or iqData; -3 unless streaming I/Q;
 * -4 when the data type configured is not the one the stream was started
 * with (it takes effect at the next wzInitiate); -17 when streaming raw
 * samples (I/Q flags 0x01 or 0x02); a failed transfer's status, then the
 * unit's flags (-13, 2, 8) as for sweeps. */
WZ_API wzStatus wzGetIQ(int32_t device, wzIQPacket* packet);
/* wzGetIQ with the packet's fields as arguments; the four outputs are written
 * to every non-null pointer, 0 when the call failed. */
WZ_API wzStatus wzGetIQUnpacked(int32_t device, void* iqData, int32_t iqCount, int32_t* triggers,
                                int32_t triggerCount, int32_t purge, int32_t* dataRemaining,
                                int32_t* sampleLoss, int32_t* sec, int32_t* nano);
/* The next block of demodulated audio (4096 samples at 32 kHz); -3 unless
 * demodulating; a failed transfer's status (the stream has ended) once the
 * blocks made before it are read, then the unit's flags as for sweeps; 7
 * when the host dropped audio before this block. */
WZ_API wzStatus wzFetchAudio(int32_t device, float* audio);

/* ---------------------------------------------- tracking-generator accessory */

/* Connects the first accessory on the FTDI bus to the device and reads its
 * calibration; -16 when none can be opened. */
WZ_API wzStatus wzAttachTg(int32_t device);
/* Whether an accessory is connected to the device; no traffic. 0, -7. */
WZ_API wzStatus wzIsTgAttached(int32_t device, bool* attached);
/* Asks the running tracking-generator sweep (else -3) to store a thru
 * reference: flag 1 the first, flag 2 the second once the first is stored
 * (else -4). */
WZ_API wzStatus wzStoreTgThru(int32_t device, int32_t flag);
/* Output frequency (Hz) and level (dBm) of the accessory outside the
 * tracking-generator sweep (-3 while it runs): 1 when either was clamped to
 * the accessory's range, -4 when not finite, -16 without an accessory. */
WZ_API wzStatus wzSetTg(int32_t device, double frequency, double amplitude);
/* The accessory's output frequency (Hz) and level (dBm) as last set and
 * clamped; -16 without an accessory, -3 during the tracking-generator
 * sweep. No traffic. */
WZ_API wzStatus wzGetTgFreqAmpl(int32_t device, double* frequency, double* amplitude);
/* Reference sharing: 0 off, 1 the accessory takes the reference, 2 it gives
 * it (-16 without an accessory, -3 during the tracking-generator sweep). */
WZ_API wzStatus wzSetTgReference(int32_t device, int32_t reference);

/* -------------------------------------------------------- WZ50D UART port */

/* All answer -17 on other models. */
/* Baud rate index 0..11 for the next port configuration (else -4). */
WZ_API wzStatus wzSetUARTRate(int32_t device, int32_t rate);
/* During sweeps, send data[i] once the sweep passes frequencies[i] (Hz); 2..8
 * entries (else -4). */
WZ_API wzStatus wzEnableUARTSweeping(int32_t device, const double* frequencies, const uint8_t* data,
                                     int32_t count);
/* Drops the sweep's UART list (WZ50D; else -17). 0. */
WZ_API wzStatus wzDisableUARTSweeping(int32_t device);
/* During I/Q streaming, cycle through data[i], each held for counts[i]
 * blocks; 2..8 entries (else -4). */
WZ_API wzStatus wzEnableUARTStreaming(int32_t device, const uint8_t* data, const uint32_t* counts,
                                      int32_t count);
/* Drops the stream's UART list (WZ50D; else -17). 0. */
WZ_API wzStatus wzDisableUARTStreaming(int32_t device);
/* Sends one byte now; -3 unless port 2 is set to UART (mode 6). */
WZ_API wzStatus wzWriteUARTImm(int32_t device, uint8_t data);

/* ------------------------------------------------------ sample conversions */

/* No device. Both answer -7 for a null src or dst and -4 for a negative len;
 * a len of 0 converts nothing. */
/* dst[i] = src[i] x 2^shift, truncated towards zero and saturated to
 * -32768..32767 (NaN gives -32768). -4 for a shift above 127, where 2^shift is
 * no float. */
WZ_API wzStatus wzConvert_32f16s(const float* src, int16_t* dst, int32_t shift, int32_t len);
/* dst[i] = src[i] x 2^shift; shift -15 gives the full-scale fraction
 * src[i] / 32768. */
WZ_API wzStatus wzConvert_16s32f(const int16_t* src, float* dst, int32_t shift, int32_t len);

/* ------------------------------------------------- maintenance, unmangled */

/* Sets the timebase correction in use (-17 on a WZ50D): the reference
 * oscillator's ratio to its nominal frequency, -4 outside 1 +- 0.001
 * (+-1000 ppm, far beyond any unit's reference), NaN included; an image
 * holding such a ratio is read as 1.0 and the open warns 9. No unit
 * traffic. The other service functions are C++ (below). */
WZ_API wzStatus wzAdminSetTimebaseCorrection(int32_t device, double value);
/* The timebase correction in use into *value (-17 on a WZ50D). No unit
 * traffic. */
WZ_API wzStatus wzAdminGetTimebaseCorrection(int32_t device, double* value);
/* Sets the WZ50D's base tuning value in the calibration in memory (-17 on
 * other models). No unit traffic. */
WZ_API wzStatus wzAdmin50DSetTimebase(int32_t device, uint16_t value);
/* The WZ50D's base tuning value into *value (-17 on other models). No unit
 * traffic. */
WZ_API wzStatus wzAdmin50DGetTimebase(int32_t device, uint16_t* value);

/* Calibration images (no device): the image size in bytes of a device type
 * (0 for an unknown type). */
WZ_API int32_t wzCalGetCalDataSize(int32_t type);
/* Whether a WZ50D image (its first bytes) holds a programmed core band
 * bias. */
WZ_API bool wzCalDoesCBBExist(const uint8_t* image);
/* Whether a WZ50D image (its first bytes) holds programmed correction
 * tables. */
WZ_API bool wzCalDoesCalDataExist(const uint8_t* image);

/* ------------------------------------------------------------------- texts */

/* The fixed text of a status; "Unrecognized Status Code" for any value not
 * listed above. Never null; the text is static. */
WZ_API const char* wzGetErrorString(wzStatus status);

/* The library's version, "major.minor.patch"; static text. */
WZ_API const char* wzGetAPIVersion(void);

#ifdef __cplusplus
}  /* extern "C" */

/* ------------------------------------------------------ maintenance, C++ */

/* Service functions for production and repair, exported under their C++
 * (decorated) names. All answer -1 for a bad or free device number and -7
 * for a null pointer argument. The flash functions
 * refuse while the unit acquires (-10): their commands share the slot that a
 * running acquisition uses. Flash transfers that fail answer -14.
 *
 * Flash map: 64 KiB read pages 0..19 (0x140000 bytes), 256-byte write pages;
 * the FX3 boot image in write pages 0..1023, the calibration image from write
 * page 2048 (read page 8) on, its correction tables from read page 9. */

/* Programs 256-byte page `page` from 256 bytes of data (no erase first). */
WZ_API wzStatus wzAdminWriteFlash(int32_t device, int32_t page, const uint8_t* data);
/* 64 KiB page `page` (0..48) into 65536 bytes of dst; -4 for another page. */
WZ_API wzStatus wzAdminReadFlash(int32_t device, int32_t page, uint8_t* dst);
/* Erases the whole flash. */
WZ_API wzStatus wzAdminClearFlash(int32_t device);
/* Probes: whether the FX3 image (page 0), the calibration header (page 8,
 * bytes 0..255 other than 10 and 11), the correction tables (page 9) or, on
 * a WZ50D only (else false, -17), the core band bias is programmed. A failed
 * read answers its status with has = false. */
WZ_API wzStatus wzAdminFlashHasFX3(int32_t device, bool& has);
/* Probe of the calibration header, as wzAdminFlashHasFX3. */
WZ_API wzStatus wzAdminFlashHasHeader(int32_t device, bool& has);
/* Probe of the correction tables, as wzAdminFlashHasFX3. */
WZ_API wzStatus wzAdminFlashHasCorrections(int32_t device, bool& has);
/* Probe of the WZ50D's core band bias, as wzAdminFlashHasFX3. */
WZ_API wzStatus wzAdminFlashHasCBB(int32_t device, bool& has);
/* WZ50C and WZ50D (else -17): replaces a rough-gain table in use (310
 * bytes): table A from tableA, or, when tableA is null, table B from tableB;
 * both null change nothing. */
WZ_API wzStatus wzAdminApplyRoughGain(int32_t device, const uint8_t* tableA, const uint8_t* tableB);
/* WZ50C (else -17): appends a timebase correction (ppm the ratio is
 * lowered by) to the list in flash; -4 when the ratio would leave
 * 1 +- 0.001. */
WZ_API wzStatus wzAdminAddTimebaseCorrection(int32_t device, double value);
/* WZ50D (else -17): the free tuning-word slots in flash into *count. */
WZ_API wzStatus wzAdminGetAvailableTuningWrites(int32_t device, int32_t* count);
/* WZ50D (else -17): appends a tuning word to the list in flash (-14 when
 * the list is full or a write failed). */
WZ_API wzStatus wzAdminWriteNewTuningValue(int32_t device, uint16_t value);
/* The WZ50C's board revision (1 or 2); rev = -1 and -17 on other models. */
WZ_API wzStatus wzAdminGetWZ50CRev(int32_t device, int32_t* rev);
/* WZ50D core band bias, 201 values (else -17; -3 unless idle): whether the
 * unit generated its table. */
WZ_API wzStatus wzAdminCBBIsFresh(int32_t device, bool* fresh);
/* Would read the WZ50D's core band bias back into table (201 values):
 * -17 on other models and from the unit itself, which cannot; -3 unless
 * idle. */
WZ_API wzStatus wzAdminGetCoreBandBias(int32_t device, uint16_t* table);
/* Writes 201 core-band-bias values (table holds 201) into the WZ50D's flash
 * (else -17; -3 unless idle, or when flash already holds a table; -14 at
 * the first failed write, each given 1000 ms). */
WZ_API wzStatus wzAdminWriteCoreBandBias(int32_t device, const uint16_t* table);
/* The whole flash, 0x140000 bytes, into dst. */
WZ_API wzStatus wzAdminReadFullFlash(int32_t device, uint8_t* dst);
/* The calibration image (wzCalGetCalDataSize bytes) into dst, its 256-byte
 * header erased to 0xFF; *size = its length. -19 when fewer bytes came. */
WZ_API wzStatus wzAdminReadCalData(int32_t device, uint8_t* dst, int32_t* size);
/* Writes len bytes of an FX3 boot image from write page 0 (at most 262144
 * bytes, else -17), or a calibration image from write page 2048 (exactly
 * wzCalGetCalDataSize bytes, else -19); the last page is filled with 0xFF.
 * -1 when the device is closed meanwhile. Erase first: flash is not. */
WZ_API wzStatus wzAdminWriteFX3(int32_t device, const uint8_t* image, int32_t len);
/* Writes a calibration image, as wzAdminWriteFX3 describes. */
WZ_API wzStatus wzAdminWriteCalData(int32_t device, const uint8_t* image, int32_t len);
/* Releases the memory of the I/Q stream's store; -10 unless idle. */
WZ_API wzStatus wzAdminFreeIQBuffer(int32_t device);
/* The FPGA word of the last data trailer the unit sent (0 before any). */
WZ_API wzStatus wzAdminGetFPGAid(int32_t device, uint32_t* id);
/* From the next configuration on: ifOffset (a fraction of the 20 MHz IF)
 * replaces the IF centre of WZ50C/50D sweeps when useIfOffset is true, and
 * loOffset (Hz) is added to the LO and IF words of every step; -4 when
 * |ifOffset| > 0.5 (the analysed band would leave the digitised one) or
 * |loOffset| > 20 MHz (one IF span, beyond any alignment), NaN included. */
WZ_API wzStatus wzAdminSetIFOffset(int32_t device, double ifOffset, double loOffset, bool useIfOffset);
#endif /* __cplusplus */

#endif /* WZ_API_H */
