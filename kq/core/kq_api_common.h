#ifndef KQ_API_COMMON_H
#define KQ_API_COMMON_H

/*
 * What both kq analyzer libraries share: the statuses, the records that
 * cross the interface, and the exports that behave alike in both. Include
 * the library's own header (kq_api.h or kq_api_arm.h), not this one.
 *
 * Calling conventions shared by every export:
 * - Status 0 is success, negative values are errors, positive values are
 *   warnings that still deliver data; kqGetErrorString names each.
 * - Every export that takes a device number checks, in this order: the number
 *   outside 0..7 (-2), the slot not open (-3), a NULL pointer (-1), then its
 *   values. Non-finite floating-point arguments give -4 before any use.
 * - Threads: calls on one device must not overlap (the library does not
 *   serialise them), but for one case: while a fetch (the data calls below)
 *   waits, another thread may call kqAbort, kqCloseDevice or kqPreset on
 *   its number. That call ends the fetch's wait (within the engine step it
 *   waits for), waits for it to return, then does its work; the fetch
 *   returns kqAbortedErr, whatever it had delivered, and so does a fetch
 *   that comes while the call runs. Different device numbers may be used
 *   from different threads. Opens, closes and presets are serialised by
 *   the library. While
 *   a mode runs, its engine's worker threads (asking for real-time priority,
 *   granted to root) measure on their own; kqInitiate, kqAbort,
 *   kqCloseDevice, kqPreset and every call that uses the unit's link itself
 *   (IF output, self test, timebase) stop and join them first.
 * - Blocking: configuration calls and queries return at once; they only edit
 *   or read the device number's records. A line says "talks to the unit"
 *   where a call waits for the unit's USB bridge; every such wait is bounded
 *   by the link's time-outs. Fetches wait for the measurement they return.
 * - Frequencies are in Hz as the client sees them: the library tunes
 *   f / ratio with the calibration's timebase ratio.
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
  kqBandwidthErr = -91,              /* RBW outside 0.1 Hz .. 6 MHz, or VBW above it */
  kqExternalReferenceNotFound = -89,
  kqOCXOWarmupErr = -20,
  kqAbortedErr = -14,                /* the fetch was ended by kqAbort, kqCloseDevice or kqPreset */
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

/* ------------------------------------------------- values of int arguments
 * Each function takes these as plain int, so the values are the interface;
 * the names only spell them. */

/* kqConfigAcquisition: detector. */
enum {
  kqDetectorMinMax = 0,   /* minimum and maximum over runs of FFT frames */
  kqDetectorAverage = 1   /* the mean of all frames, in both traces */
};

/* kqConfigAcquisition: scale. 2 and 3 are accepted too and deliver as
 * kqScaleLog and kqScaleLin do. */
enum {
  kqScaleLog = 0,          /* dBm */
  kqScaleLin = 1           /* millivolts */
};

/* kqConfigProcUnits: the quantity the FFT frames are averaged in. */
enum {
  kqUnitsLog = 0,          /* dB */
  kqUnitsVoltage = 1,      /* magnitude */
  kqUnitsPower = 2,        /* power */
  kqUnitsSingleFrame = 3   /* power of one frame, no averaging */
};

/* kqInitiate: mode (the modes each build admits: its header). */
enum {
  kqModeIdle = -1,
  kqModeSweeping = 0,
  kqModeRealTime = 1,
  kqModeStreaming = 2,     /* I/Q */
  kqModeAudio = 3,
  kqModeTgSweep = 4        /* tracking-generator sweep */
};

/* kqConfigAudio: demodulation type. 4 is accepted but selects no
 * demodulator. */
enum {
  kqAudioAM = 0,
  kqAudioFM = 1,
  kqAudioUSB = 2,          /* upper sideband */
  kqAudioLSB = 3           /* lower sideband */
};

/* ------------------------------------------------- functions of both builds */

#ifdef __cplusplus
extern "C" {
#endif

/* --------------------------------------------------- discovery and open */

/* Lists the analyzers attached and not opened by this process; reads the
 * FTDI device list (talks to the bridges, not to the units). serials must
 * hold 8 entries; *count receives how many were filled. 0 or -1. */
KQ_API kqStatus kqGetSerialNumberList(int* serials, int* count);
/* Opens the analyzer of that serial number into the lowest free device
 * number: opens its two channels, power-cycles its USB port and opens them
 * again, identifies the model from its firmware text and loads its
 * calibration (from the cache files, else from the unit, then cached).
 * Talks to the unit; blocks for seconds (the port cycle alone takes 2.5 s).
 * 0; -8 when no such analyzer is listed or it cannot be opened (the status
 * text tells a bridge this user may not open, and names the udev rules and
 * user's guide where they lie beside the library loaded (only those that
 * exist), or an analyzer another program holds, which is not
 * touched); -9
 * when this process has it open already; -5 when all 8 numbers are taken;
 * -2 or -11 when its calibration is missing or cannot be read. *device (one
 * int) is written only when the unit is open (the ARM build's kqOpenDevice
 * differs: kq_api_arm.h). */
KQ_API kqStatus kqOpenDeviceBySerialNumber(int* device, int serial);
/* Opens the first analyzer listed, as kqOpenDeviceBySerialNumber; -8 when
 * none is listed. */
KQ_API kqStatus kqOpenDevice(int* device);
/* Stops the running mode (joins its threads), closes the unit's channels
 * and frees the number. Talks to the unit. 0. From another thread while a
 * fetch of the number waits: ends the fetch first (kqAbortedErr). */
KQ_API kqStatus kqCloseDevice(int device);
/* Stops the running mode, power-cycles the unit's USB port and closes it:
 * open it again afterwards. Talks to the unit; blocks 2.5 s for the cycle.
 * 0. May overlap a fetch as kqCloseDevice. */
KQ_API kqStatus kqPreset(int device);

/* ------------------------------------------------------ device information */

/* The serial number read at open into *serial; no unit traffic. 0. */
KQ_API kqStatus kqGetSerialNumber(int device, int* serial);
/* The firmware text read at open: text must hold 16 bytes; all 16 are
 * written (the text, NUL-terminated within them). No unit traffic. 0. */
KQ_API kqStatus kqGetFirmwareString(int device, char* text);
/* The model identified at open (a kqDeviceType, 1 .. 4); no unit traffic. 0. */
KQ_API kqStatus kqGetDeviceType(int device, kqDeviceType* type);
/* Degrees C. While idle, talks to the unit (the value read last when it
 * does not answer); while a mode runs, the value its engine read last. 0. */
KQ_API kqStatus kqQueryTemperature(int device, float* temperature);
/* The unit's USB supply voltage, in volts. Only while idle (-9 while a mode
 * runs); talks to the unit. */
KQ_API kqStatus kqQueryDiagnostics(int device, float* voltage);
/* The library's version text; static. */
KQ_API const char* kqGetAPIVersion(void);
/* The text of a status; static. A value that is no status has a text
 * saying so. */
KQ_API const char* kqGetErrorString(kqStatus status);

/* ----------------------------------------------------------- configuration
 * Each edits the device number's settings record only; kqInitiate applies
 * them to the next measurement. None talks to the unit or blocks. */

/* detector: kqDetectorMinMax or kqDetectorAverage (-95 otherwise); scale:
 * kqScaleLog or kqScaleLin, 2 and 3 accepted as those (-94 otherwise). */
KQ_API kqStatus kqConfigAcquisition(int device, int detector, int scale);
/* The sweep's span, at least 1 Hz, must lie within the model's range (KQ10
 * 1 Hz .. 4.4 GHz, KQ30 100 kHz .. 13 GHz): -99 otherwise. Also the centre
 * of the real-time and I/Q modes. */
KQ_API kqStatus kqConfigCenterSpan(int device, double center, double span);
/* The reference level in dBm (above +20 dBm: clamped, 3). Chooses gain and
 * attenuation automatically from it: undoes kqConfigGainAtten. */
KQ_API kqStatus kqConfigLevel(int device, double ref);
/* Fixed attenuation index 0..3 and gain index 0..2 (larger: clamped, 3);
 * a negative index lets the reference level choose that one. preamp: the
 * KQ10's preamplifier with fixed settings. */
KQ_API kqStatus kqConfigGainAtten(int device, int atten, int gain, bool preamp);
/* RBW 0.1 Hz .. 6 MHz, VBW 0.1 Hz .. RBW: -91 otherwise. Each sweep engine
 * clamps the RBW to its own range at kqInitiate (status 4 there). The slow
 * engine (spans under 201 kHz) resolves no finer than 0.3709 Hz (0.6143 Hz with
 * the Gaussian shape), the longest transform a sweep's memory holds: a
 * narrower RBW is raised to that, and the VBW by the same factor. reject:
 * image rejection (a second pass with the other LO side). */
KQ_API kqStatus kqConfigSweepCoupling(int device, double rbw, double vbw, bool reject);
/* A kqUnits value (-4 otherwise). */
KQ_API kqStatus kqConfigProcUnits(int device, int units);
/* decimation: a power of two 1 .. 128 (-4 otherwise); bandwidth: the I/Q
 * filter's, clamped without a status to what the decimation allows. */
KQ_API kqStatus kqConfigIQ(int device, int decimation, double bandwidth);
/* type: a kqAudio value, 4 for none (-4 above 4). The values are kept as
 * given; kqInitiate refuses (-4) a centre the model cannot tune, and an IF
 * bandwidth of 0 or below or too small for the FM gain (below about 1e-28
 * Hz), with which no finite audio can be made. */
KQ_API kqStatus kqConfigAudio(int device, int type, double centerFreq, double ifBandwidth, double lowPassCutoff,
                              double highPassCutoff, double audioParam);
/* Frame scale 10 .. 200 dB and rate 4 .. 30 frames a second (clamped, 3). */
KQ_API kqStatus kqConfigRealTime(int device, double frameScale, int frameRate);
/* Points per sweep 10 .. 1024 (clamped without a status). */
KQ_API kqStatus kqConfigTgSweep(int device, int sweepSize, bool secondarySweep, bool preamp);

/* ----------------------------------------------------- measurement control */

/* Stops what runs (joins its threads), copies the settings record and sets
 * the mode up: builds its engine, whose threads start measuring. Talks to
 * the unit. A kqMode value; kqModeIdle only stops. 0, or 4 when the RBW was
 * clamped; -4 for a mode the build lacks or settings no plan can use (a
 * sweep past the plan bound, a timebase ratio outside 0.5 .. 2, an audio
 * centre the model cannot tune): the device is then idle. flag is unused. */
KQ_API kqStatus kqInitiate(int device, int mode, int flag);
/* Stops the running mode and joins its threads; the device is idle. 0.
 * The one measurement call that may be made from another thread while a
 * fetch of the number waits: the fetch returns kqAbortedErr. */
KQ_API kqStatus kqAbort(int device);
/* KQ30 models only (-2 otherwise): stops the running mode and routes the
 * input at inputFreq (125 MHz .. 13 GHz) to the IF output at outputFreq
 * (type 3: 34 .. 38 MHz, type 4: 61 .. 65 MHz) with input attenuation
 * 0 .. 30 dB and output gain 0 .. 60 dB (clamped, 3). Talks to the unit. */
KQ_API kqStatus kqConfigIFOutput(int device, double inputFreq, double outputFreq, int inputAtten,
                                 int outputGain);
/* Types 2 and 4 only (-2 otherwise): stops the running mode and measures
 * the built-in test signal through each path. Talks to the unit; blocks
 * for its settle times and captures. -11 when a capture failed (every flag
 * false). */
KQ_API kqStatus kqSelfTest(int device, kqSelfTestResults* results);

/* -------------------------------------------- queries of the running mode
 * No unit traffic; -6 when the device is idle. */

/* The sweep's points, first point's frequency and point spacing (Hz); not
 * in the I/Q mode (-6). */
KQ_API kqStatus kqQuerySweepInfo(int device, int* sweepLength, double* startFreq, double* binSize);
/* I/Q mode only (-6 otherwise): the complex samples a packet holds, the
 * filter bandwidth and the sample rate (Hz). Any pointer may be NULL. */
KQ_API kqStatus kqQueryStreamInfo(int device, int* samplesPerPacket, double* bandwidth, double* sampleRate);
/* Real-time mode only (-6 otherwise): the frame's size in points. Either
 * pointer may be NULL. */
KQ_API kqStatus kqQueryRealTimeFrameInfo(int device, int* width, int* height);

/* ------------------------------------------------------------------ data
 * Each waits for what it returns from the engine's threads; every wait is
 * bounded (a unit that stops sending, a transfer that fails, comes short or
 * loses its framing, or a sweep's temperature reply that does not come,
 * gives -11 from then on). -6 when the device is idle, -7 in a mode that
 * does not deliver this kind of data, kqAbortedErr when kqAbort,
 * kqCloseDevice or kqPreset ended the fetch from another thread. */

/* A whole sweep into each array, which must hold kqQuerySweepInfo's length
 * in floats, in the acquisition's scale. Not in the real-time, I/Q or audio
 * modes (-7). Blocks until the sweep in progress is whole. */
KQ_API kqStatus kqGetSweep_32f(int device, float* min, float* max);
/* As kqGetSweep_32f in doubles (the ARM build: -666, whatever the
 * arguments). */
KQ_API kqStatus kqGetSweep_64f(int device, double* min, double* max);
/* The points measured next: [*start, *stop) of the arrays are filled (each
 * array holds kqQuerySweepInfo's length), the sweep is whole when *stop
 * reaches its length. Not in the real-time, I/Q or audio modes (-7). Waits
 * for the engine's next points. */
KQ_API kqStatus kqGetPartialSweep_32f(int device, float* min, float* max, int* start, int* stop);
/* As kqGetPartialSweep_32f in doubles (the ARM build: -666, whatever the
 * arguments). */
KQ_API kqStatus kqGetPartialSweep_64f(int device, double* min, double* max, int* start, int* stop);
/* Real-time mode: the frame's sweep, kqQuerySweepInfo's length of points in
 * dBm whatever the scale (each of the image's columns may cover several of
 * them), and its image (width x height values, kqQueryRealTimeFrameInfo). */
KQ_API kqStatus kqGetRealTimeFrame(int device, float* sweep, float* frame);
/* I/Q mode: one packet of kqQueryStreamInfo's samples (complex samples:
 * iq must hold 2 x that many floats, interleaved I, Q). Blocks until the
 * next packet has come in. */
KQ_API kqStatus kqGetIQ_32f(int device, float* iq);
/* As kqGetIQ_32f in doubles (the ARM build: -666, whatever the arguments). */
KQ_API kqStatus kqGetIQ_64f(int device, double* iq);
/* Audio mode: the next block of demodulated audio, 4096 samples at
 * 30381.9 Hz (about 135 ms): audio must hold 4096 floats. -6 in any other
 * mode. Blocks until the block is made. (The ARM build: -7, whatever the
 * arguments.) */
KQ_API kqStatus kqGetAudio(int device, float* audio);

/* ------------------------------------------------------ tracking generator
 * The accessory on its own FTDI bridge; these talk to it. */

/* Finds and opens the accessory: -10 when none is attached. */
KQ_API kqStatus kqAttachTg(int device);
/* Whether the accessory is open; no traffic. */
KQ_API kqStatus kqIsTgAttached(int device, bool* attached);
/* In a tracking-generator sweep only (-6 otherwise): stores the sweep just
 * made as the thru reference, 1 the 0 dB thru, 2 the 20 dB thru (-4
 * otherwise). */
KQ_API kqStatus kqStoreTgThru(int device, int flag);
/* A CW output at that frequency (Hz) and amplitude (dBm), outside a
 * tracking-generator sweep (-6 during one). */
KQ_API kqStatus kqSetTg(int device, double frequency, double amplitude);

#ifdef __cplusplus
}
#endif

#endif /* KQ_API_COMMON_H */
