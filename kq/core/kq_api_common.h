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

/* Discovery and open. The serial list must hold 8 entries. */
KQ_API kqStatus kqGetSerialNumberList(int* serials, int* count);
KQ_API kqStatus kqOpenDeviceBySerialNumber(int* device, int serial);
KQ_API kqStatus kqOpenDevice(int* device);
KQ_API kqStatus kqCloseDevice(int device);
/* Power-cycles the unit and closes it: open it again afterwards. */
KQ_API kqStatus kqPreset(int device);

/* Device information. The firmware text takes up to 16 bytes. */
KQ_API kqStatus kqGetSerialNumber(int device, int* serial);
KQ_API kqStatus kqGetFirmwareString(int device, char* text);
KQ_API kqStatus kqGetDeviceType(int device, kqDeviceType* type);
KQ_API kqStatus kqQueryTemperature(int device, float* temperature);
KQ_API kqStatus kqQueryDiagnostics(int device, float* voltage);
KQ_API const char* kqGetAPIVersion(void);
KQ_API const char* kqGetErrorString(kqStatus status);

/* Configuration: edits the device number's settings; kqInitiate applies them. */
KQ_API kqStatus kqConfigAcquisition(int device, int detector, int scale);
KQ_API kqStatus kqConfigCenterSpan(int device, double center, double span);
KQ_API kqStatus kqConfigLevel(int device, double ref);
KQ_API kqStatus kqConfigGainAtten(int device, int atten, int gain, bool preamp);
KQ_API kqStatus kqConfigSweepCoupling(int device, double rbw, double vbw, bool reject);
KQ_API kqStatus kqConfigProcUnits(int device, int units);
KQ_API kqStatus kqConfigIQ(int device, int decimation, double bandwidth);
KQ_API kqStatus kqConfigAudio(int device, int type, double centerFreq, double ifBandwidth, double lowPassCutoff,
                              double highPassCutoff, double audioParam);
KQ_API kqStatus kqConfigRealTime(int device, double frameScale, int frameRate);
KQ_API kqStatus kqConfigTgSweep(int device, int sweepSize, bool secondarySweep, bool preamp);

/* Measurement control (the modes each build admits: its header). */
KQ_API kqStatus kqInitiate(int device, int mode, int flag);
KQ_API kqStatus kqAbort(int device);
KQ_API kqStatus kqConfigIFOutput(int device, double inputFreq, double outputFreq, int inputAtten,
                                 int outputGain);
KQ_API kqStatus kqSelfTest(int device, kqSelfTestResults* results);

/* Queries of the running mode. */
KQ_API kqStatus kqQuerySweepInfo(int device, int* sweepLength, double* startFreq, double* binSize);
KQ_API kqStatus kqQueryStreamInfo(int device, int* samplesPerPacket, double* bandwidth, double* sampleRate);
KQ_API kqStatus kqQueryRealTimeFrameInfo(int device, int* width, int* height);

/* Data. */
KQ_API kqStatus kqGetSweep_32f(int device, float* min, float* max);
KQ_API kqStatus kqGetSweep_64f(int device, double* min, double* max);
KQ_API kqStatus kqGetPartialSweep_32f(int device, float* min, float* max, int* start, int* stop);
KQ_API kqStatus kqGetPartialSweep_64f(int device, double* min, double* max, int* start, int* stop);
KQ_API kqStatus kqGetRealTimeFrame(int device, float* sweep, float* frame);
KQ_API kqStatus kqGetIQ_32f(int device, float* iq);
KQ_API kqStatus kqGetIQ_64f(int device, double* iq);
KQ_API kqStatus kqGetAudio(int device, float* audio);

/* Tracking generator. kqStoreTgThru: 1 the 0 dB thru, 2 the 20 dB thru. */
KQ_API kqStatus kqAttachTg(int device);
KQ_API kqStatus kqIsTgAttached(int device, bool* attached);
KQ_API kqStatus kqStoreTgThru(int device, int flag);
KQ_API kqStatus kqSetTg(int device, double frequency, double amplitude);

#ifdef __cplusplus
}
#endif

#endif /* KQ_API_COMMON_H */
