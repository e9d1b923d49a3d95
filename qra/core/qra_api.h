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

/* The version of the library this header declares, for checks at compile
 * time; qraGetAPIVersion() reports the loaded library's at run time. */
#define QRA_API_VERSION_MAJOR 1
#define QRA_API_VERSION_MINOR 2
#define QRA_API_VERSION_PATCH 3

#include <stdint.h>

#define QRA_API __attribute__((visibility("default")))

#ifdef __cplusplus
/* Enumerations are 32 bits wide on both sides of the interface. */
#define QRA_ENUM_I32 : int32_t
#else
#define QRA_ENUM_I32
#endif

typedef enum QraStatus QRA_ENUM_I32 {
  qraFileIOErr = -1000,
  qraMemoryErr = -999,
  qraAbortedErr = -12,              /* an output wait ended by qraAbort, qraCloseDevice or
                                       qraPreset from another thread */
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
  qraUnitsWithoutAccess = 3,        /* the listing left out attached units this user may
                                       not open (no udev rule) */
} QraStatus;

typedef enum QraDeviceType QRA_ENUM_I32 {
  QRA50 = 0, /* 30 MHz to 6 GHz, USB product ID 8 */
  QRA80 = 1, /* 100 kHz to 20 GHz, USB product ID 15 */
} QraDeviceType;

typedef enum QraBool QRA_ENUM_I32 {
  qraFalse = 0,
  qraTrue = 1,
} QraBool;

/* State 0 sets the timebase bit of the front-end control word. */
typedef enum QraTimebaseState QRA_ENUM_I32 {
  qraTimebaseState0 = 0,
  qraTimebaseState1 = 1,
} QraTimebaseState;

/* The device corrects I/Q imbalance with a single-point correction (mode 1);
 * no call changes it. */
typedef enum QraImbalanceCorrectionMode QRA_ENUM_I32 {
  qraImbalanceCorrectionFilters = 0,
  qraImbalanceCorrectionSingle = 1,
} QraImbalanceCorrectionMode;

/*
 * Calling conventions of the functions below:
 * - A handle is a slot index 0..7 filled by an open. Every call that takes
 *   one checks it first (-2 for a handle outside 0..7 or a closed slot), then
 *   its pointers (-3), then its values (-4), before anything changes.
 * - Threads: calls on one handle must not overlap (the library does not
 *   serialise them), but for one case: while qraSubmitIQ, qraFlushAndWait
 *   or qraOutputWaveform waits for the unit on one thread, qraAbort,
 *   qraCloseDevice or qraPreset may be called for the same handle on
 *   another. That call ends the wait at once, waits for the waiting call to
 *   return, and only then drops what is queued (waiting for the transfers
 *   already in flight, which the unit takes at its pace or which end with
 *   their time-out) or closes the unit; a close or preset aborts and waits
 *   in this way, it is never refused. The waiting call returns
 *   qraAbortedErr (-12), whatever it had queued, and so does any of those
 *   three output calls made while the abort, close or preset runs.
 *   Different handles may be used from different threads. Opens, closes
 *   and presets are serialised by the library. Each open unit runs a filter
 *   thread and a transmit thread, and a repeated output (qraRepeatWaveform,
 *   qraOutputCW) a repeat thread of its handle; every call that changes the
 *   output stops and joins the repeat thread first.
 * - Blocking: queries return at once with stored values unless the line says
 *   "talks to the unit". Calls that talk to the unit wait for its USB
 *   transfers (bounded by their time-outs; a failed transfer gives -5 from
 *   then on until the unit is closed). Setters stop a running repeated
 *   output, apply the setting and start it again ("restarts"), so they also
 *   wait for the transmit thread to confirm the stop.
 */

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------ library */

/* "1.2.3"; static text. */
QRA_API const char* qraGetAPIVersion(void);
/* The text of a status; "Unknown status" for any other value. Static text.
 * After an open on the calling thread that met a unit another program holds,
 * or one this user may not open (permission denied), qraOpenErr's text says
 * so, until the thread's next call. */
QRA_API const char* qraGetErrorString(QraStatus status);
/* Only 1 sets power-saving off: every unit's filter thread then polls (a
 * core kept busy, lower latency) instead of blocking. Shared by all units. */
QRA_API void qraEnablePowerSavingCpuMode(QraBool enabled);
/* Writes the flag above; a NULL pointer is ignored. */
QRA_API void qraIsPowerSavingCpuModeEnabled(QraBool* enabled);

/* ------------------------------------------------------- discovery and open */

/* Lists the attached units that no handle of this process holds; reads the
 * USB bus. *deviceCount: room in the arrays on entry (nothing copied at 0 or
 * below), units copied on return. 0, or -3 for a NULL pointer. Only units
 * this user may open are listed: when the bus also holds units of ours that
 * this user may not open (no udev rule gives access), the listing returns the
 * warning 3 (qraUnitsWithoutAccess) with the others listed as usual, and
 * qraGetErrorString(3) names the rules that give access; qraOpenDevice then
 * returns -1 unless another unit is listed. */
QRA_API QraStatus qraGetDeviceList(int* serials, int* deviceCount);
/* As qraGetDeviceList with the model of each; either array may be NULL. */
QRA_API QraStatus qraGetDeviceList2(int* serials, QraDeviceType* types, int* deviceCount);
/* Opens the first unit listed (-1 when none) into the lowest free slot. */
QRA_API QraStatus qraOpenDevice(int* handle);
/* Opens the unit of that serial number: boots it when needed, reads its
 * calibration (from the cache file or its flash) and starts the unit's
 * threads; blocks for seconds. 0, or 3 for a QRA80 whose calibration image
 * fails its checksum (opened uncalibrated); -1 when all eight slots are
 * taken or the unit cannot be opened, with *handle untouched. */
QRA_API QraStatus qraOpenDeviceBySerial(int* handle, int serialNumber);
/* Stops the output (as qraAbort), joins the unit's threads, releases the
 * unit and frees the handle. Returns 0. From another thread while an output
 * call of the handle waits: ends that call first (qraAbortedErr), see the
 * threads convention above. */
QRA_API QraStatus qraCloseDevice(int handle);
/* Stops a repeated output and discards everything queued, waiting until the
 * transmit thread confirms. Talks to the unit. May be called from another
 * thread while qraSubmitIQ, qraFlushAndWait or qraOutputWaveform waits on
 * the handle: that call returns qraAbortedErr, and the handle takes new
 * samples once the abort has returned. */
QRA_API QraStatus qraAbort(int handle);
/* Stops the output, resets the unit and releases the handle; blocks 3 s. The
 * unit reappears on the bus some seconds later. May overlap an output call
 * that waits, as qraCloseDevice. */
QRA_API QraStatus qraPreset(int handle);
/* Reads the temperature (talks to the unit) and applies the sample rate,
 * frequency and level again with the calibration of that temperature.
 * Returns 0. */
QRA_API QraStatus qraRecal(int handle);

/* ----------------------------------------------------------------- queries
 * None stops a repeated output. */

/* Talks to the unit: degrees C; 0 or -5. */
QRA_API QraStatus qraReadTemperature(int handle, float* celsius);
/* The output frequency set last, Hz. 0. */
QRA_API QraStatus qraGetFrequency(int handle, double* hz);
/* The output level set last, dBm. 0. */
QRA_API QraStatus qraGetLevel(int handle, double* dBm);
/* The client-side rate of the current resampling plan. */
QRA_API QraStatus qraGetSampleRate(int handle, double* samplesPerSecond);
/* The serial number read at open. 0. */
QRA_API QraStatus qraGetSerialNumber(int handle, int* serialNumber);
/* The model identified at open. 0. */
QRA_API QraStatus qraGetDeviceType(int handle, QraDeviceType* type);
/* The firmware version read at open. 0. */
QRA_API QraStatus qraGetFirmwareVersion(int handle, int* version);
/* The date word of the calibration image in use. */
QRA_API QraStatus qraGetCalDate(int handle, unsigned int* date);
/* The stored state; returns the USB status (0 or -5). */
QRA_API QraStatus qraGetRFOutputState(int handle, QraBool* enabled);
/* The timebase state set last. 0. */
QRA_API QraStatus qraGetTimebase(int handle, QraTimebaseState* state);
/* The stored offset in ppm; returns the USB status. */
QRA_API QraStatus qraGetTimebaseOffset(int handle, double* ppm);
/* The digital scale of the current level setting. */
QRA_API QraStatus qraGetIQScale(int handle, double* scale);
/* The I and Q offsets set last, in DAC codes; -3 when either pointer is
 * NULL. 0. */
QRA_API QraStatus qraGetIQOffset(int handle, short* i, short* q);
/* Always false in this library. */
QRA_API QraStatus qraGetDigitalTuning(int handle, QraBool* enabled);
/* The trigger output's pulse length set last, seconds. 0. */
QRA_API QraStatus qraGetTriggerLength(int handle, double* seconds);
/* -5 once the unit's transport has failed, else 0. */
QRA_API QraStatus qraGetUSBStatus(int handle);
/* Whether a repeated output runs on the handle. */
QRA_API QraStatus qraIsWaveformActive(int handle, QraBool* active);

/* ---------------------------------------------------------------- settings
 * Each talks to the unit and restarts a running repeated output unless the
 * line says otherwise; a failed setting skips the restart and returns the
 * failure. */

/* 12.5e3 to 54e6 complex samples/s, else -4 with nothing changed. Builds a
 * new resampling plan and applies the frequency again. */
QRA_API QraStatus qraSetSampleRate(int handle, double samplesPerSecond);
/* QRA50 30e6 to 6e9 Hz, QRA80 100e3 to 20e9 Hz: clamped to the nearer bound
 * with 2. -11 when more than 511 frequency changes are still waiting after
 * 1 s. */
QRA_API QraStatus qraSetFrequency(int handle, double hz);
/* -120 to +10 dBm, clamped silently (0). */
QRA_API QraStatus qraSetLevel(int handle, double dBm);
/* Even values -50 to +20 dB, else -4: fixed gain and attenuation until the
 * next qraSetLevel. */
QRA_API QraStatus qraSetAtten(int handle, int dB);
/* 0 or 1, else -4. Stops a repeated output without restarting it and
 * discards what is queued. 0 or -5. */
QRA_API QraStatus qraSetRFOutputState(int handle, QraBool enabled);
/* 0 or 1, else -4. Restarts a running output whatever the result. */
QRA_API QraStatus qraSetTimebase(int handle, QraTimebaseState state);
/* -2 to +2 ppm, clamped with 2. 0, 2 or -5. */
QRA_API QraStatus qraSetTimebaseOffset(int handle, double ppm);
/* -1024 to 1024 DAC codes each, clamped with 2. */
QRA_API QraStatus qraSetIQOffset(int handle, short i, short q);
/* 1e-7 to 0.1 s, clamped with 2. Stored only: no restart, no transfer. */
QRA_API QraStatus qraSetTriggerLength(int handle, double seconds);
/* Not supported: -11 for 0 or 1, -4 for other values. Nothing changes. */
QRA_API QraStatus qraSetDigitalTuning(int handle, QraBool enabled);
/* Not supported: -11, or -4 for a value above 1. Nothing changes. */
QRA_API QraStatus qraSetImbalanceCorrectionMode(int handle, QraImbalanceCorrectionMode mode);

/* ------------------------------------------------------------------ output
 * iq: count interleaved I/Q pairs at full scale +-1.0, read during the call
 * only. Each of these stops a running repeated output without restarting
 * it, unless the line says otherwise. The three calls that wait for the unit
 * (qraSubmitIQ, qraFlushAndWait, qraOutputWaveform) return qraAbortedErr
 * when qraAbort, qraCloseDevice or qraPreset ended the wait from another
 * thread; what they had queued is then dropped. */

/* Queues the samples behind those submitted before; blocks while the unit's
 * sample rings are full, so a caller paces itself to the output rate. A
 * count below 1 queues nothing. Returns the USB status. */
QRA_API QraStatus qraSubmitIQ(int handle, float* iq, int count);
/* Places a trigger pulse at the current end of the submitted samples. */
QRA_API QraStatus qraSubmitTrigger(int handle);
/* Sends what is queued without waiting. -10 while a repeated output runs
 * (not stopped); 1 when nothing was submitted since the last flush. */
QRA_API QraStatus qraFlush(int handle);
/* Sends what is queued and blocks until the unit acknowledged it all. -10
 * while a repeated output runs (not stopped). */
QRA_API QraStatus qraFlushAndWait(int handle);
/* qraSubmitIQ then qraFlushAndWait: returns when the waveform has played. */
QRA_API QraStatus qraOutputWaveform(int handle, float* iq, int count);
/* Copies the waveform and plays it again and again, without gaps, on the
 * handle's repeat thread until a call that changes the output; returns once
 * the unit plays it (at most 1 s). -4 for a count below 1. */
QRA_API QraStatus qraRepeatWaveform(int handle, float* iq, int count);
/* A continuous wave at the set frequency and level: one full-scale sample
 * repeated, as qraRepeatWaveform. */
QRA_API QraStatus qraOutputCW(int handle);

#ifdef __cplusplus
} /* extern "C" */

/*
 * Maintenance (production and service), C++ only: exported under their
 * decorated names, several as overloads by image type. The images and the
 * VCO table are byte for byte as the unit's flash holds them.
 *
 * Calls that reach the unit's flash switch its SPI mode on and off around
 * the whole operation (the single-page calls and qraMemSetSpiMode excepted)
 * and are refused with qraWaveformActiveErr while a repeated output runs, as
 * are the DAC and gain calls. Flash results are 0 or qraUSBTransferErr.
 */
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <vector>

namespace qra {

/* The factory calibration images of the two models, byte for byte as the
 * unit's flash holds them (little-endian, no padding between fields), and
 * byte for byte as the cache files hold them. Tables run
 * [temperature slot][RF step][...], the first index slowest. An image is
 * 1.5 MiB (QRA50) or 5 MiB (QRA80): allocate it on the heap. */
constexpr int kTempSlots = 6;
constexpr int QRA50_RF_STEPS = 309;
constexpr int QRA80_RF_STEPS = 1010;
constexpr int QRA50_RF_CONFIGS = 40;
/* Baseband points: point k lies at -25 MHz + k x 1.5625 MHz from the carrier. */
constexpr int kBasebandPoints = 33;
constexpr int kAttenSettings = 16; /* QRA80 attenuator index 0 to 15 */
constexpr int kDacTableEntries = 512;
constexpr uint16_t kDacFreeEntry = 0xFFFF;

/* I/Q offset of the output, in DAC codes. */
struct CalIQOffset {
  float re;
  float im;
};

namespace detail {
/* The timebase of an uncalibrated unit. */
constexpr uint16_t kDefaultDacSetting = 42654;
constexpr uint16_t kDefaultDacCountsPerPpm = 4196;

template <typename Table>
void FillCalTable(Table& table, float value) {
  float* first = &table[0][0][0];
  std::fill(first, first + sizeof(table) / sizeof(float), value);
}

/* Uncalibrated (date 0), flat, balanced and without offset, the unused area
 * erased, the timebase at its nominal setting. */
template <typename Image>
void LoadCommonCalDefaults(Image& image) {
  image.date = 0;
  std::fill(std::begin(image.temperature), std::end(image.temperature), 0.0f);
  FillCalTable(image.amplitude, 0.0f);
  std::memset(image.iqOffset, 0, sizeof(image.iqOffset));
  FillCalTable(image.amplitudeFlatness, 1.0f);
  FillCalTable(image.spareTable, 0.0f);
  FillCalTable(image.imbalanceAmplitude, 1.0f);
  FillCalTable(image.imbalancePhase, 0.0f);
  std::memset(image.unused, 0xFF, sizeof(image.unused));
  image.dacCountsPerPpm = kDefaultDacCountsPerPpm;
  image.dacTable[0] = kDefaultDacSetting;
  std::fill(std::begin(image.dacTable) + 1, std::end(image.dacTable), kDacFreeEntry);
}
}  // namespace detail

struct Qra50CalData {
  Qra50CalData() { LoadDefaults(); }
  void LoadDefaults() { detail::LoadCommonCalDefaults(*this); }

  uint32_t date;                                                 /* 0: not calibrated; larger is newer */
  float temperature[kTempSlots];                                 /* degrees C of each slot */
  float amplitude[kTempSlots][QRA50_RF_STEPS][QRA50_RF_CONFIGS]; /* dBm at base scale */
  CalIQOffset iqOffset[kTempSlots][QRA50_RF_STEPS];
  float amplitudeFlatness[kTempSlots][QRA50_RF_STEPS][kBasebandPoints];  /* linear */
  float spareTable[kTempSlots][QRA50_RF_STEPS][kBasebandPoints];         /* never read */
  float imbalanceAmplitude[kTempSlots][QRA50_RF_STEPS][kBasebandPoints]; /* I/Q ratio */
  float imbalancePhase[kTempSlots][QRA50_RF_STEPS][kBasebandPoints];     /* radians */
  uint8_t unused[281426];
  uint16_t dacCountsPerPpm;             /* timebase DAC counts per ppm */
  uint16_t dacTable[kDacTableEntries];  /* append-only log of DAC settings */
};

struct Qra80CalData {
  /* The defaults as Qra50CalData's, with checksum and padding 0, so that an
   * uncalibrated image never passes the checksum by chance. */
  Qra80CalData() : checksum(0), padding{0, 0} { LoadDefaults(); }
  /* Writes the defaults; checksum and padding keep their values. */
  void LoadDefaults() {
    detail::LoadCommonCalDefaults(*this);
    std::memset(iqOffsetByAtten, 0, sizeof(iqOffsetByAtten));
  }

  /* Sum of the 32-bit words from the date up to the unused area: the words an
   * edited image must be summed over again before it is written. */
  uint32_t ComputeChecksum() const {
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(this);
    const size_t end = static_cast<size_t>(reinterpret_cast<const uint8_t*>(unused) - bytes);
    uint32_t sum = 0;
    for (size_t i = sizeof checksum; i < end; i += 4) {
      uint32_t word;
      std::memcpy(&word, bytes + i, sizeof word);
      sum += word;
    }
    return sum;
  }
  bool ChecksumValid() const { return ComputeChecksum() == checksum; }

  uint32_t checksum;
  uint32_t date;
  float temperature[kTempSlots];
  float amplitude[kTempSlots][QRA80_RF_STEPS][QRA50_RF_CONFIGS];
  CalIQOffset iqOffset[kTempSlots][QRA80_RF_STEPS];
  CalIQOffset iqOffsetByAtten[QRA80_RF_STEPS][kAttenSettings]; /* added per attenuator index */
  float amplitudeFlatness[kTempSlots][QRA80_RF_STEPS][kBasebandPoints];
  float spareTable[kTempSlots][QRA80_RF_STEPS][kBasebandPoints];
  float imbalanceAmplitude[kTempSlots][QRA80_RF_STEPS][kBasebandPoints];
  float imbalancePhase[kTempSlots][QRA80_RF_STEPS][kBasebandPoints];
  uint8_t unused[894780];
  uint16_t dacCountsPerPpm;
  uint16_t dacTable[kDacTableEntries];
  uint8_t padding[2];
};

/* The VCO calibration table the unit keeps in two flash pages: for each
 * 20 MHz row of VCO frequency (row j: 7480 + 20 j MHz) the core, capacitor
 * and DAC-current start codes that lock the synthesizer fastest. Byte for
 * byte as in flash. */
constexpr int kVcoTableRows = 396;

struct QraCBBData {
  /* The table as the device holds it before reading flash: absent. */
  QraCBBData() : header(1) {
    std::memset(core, 0xFF, sizeof core);
    std::memset(capacitor, 0xFF, sizeof capacitor);
    std::memset(dacCurrent, 0xFF, sizeof dacCurrent);
    std::memset(unused, 0xFF, sizeof unused);
  }

  /* Erased flash in row 0 of all three arrays: no table was measured. */
  bool Present() const { return !(core[0] == 0xFF && capacitor[0] == 0xFF && dacCurrent[0] == 0xFF); }

  uint32_t header; /* not interpreted */
  uint8_t core[kVcoTableRows];
  uint8_t capacitor[kVcoTableRows];
  uint8_t dacCurrent[kVcoTableRows];
  uint8_t unused[0x800 - 0x4A8];
};
}  // namespace qra
using qra::Qra50CalData;
using qra::Qra80CalData;
using qra::QraCBBData;

/* True when a unit of the family is attached, open or not. */
QRA_API bool qraDeviceIsPresent();

/* Calibration in use. on: the temperature slot is fixed at tempIndex, 0 to
 * 5 (clamped: qraSettingAdjusted), whatever the temperature; off: it follows
 * the temperature again. No unit traffic. */
QRA_API QraStatus qraSetAdjustMode(int handle, bool on, int tempIndex);
/* Replaces the QRA50 calibration image in use with a copy of
 * image; in memory only, no unit traffic. 0. */
QRA_API QraStatus qraSetCalData(int handle, const Qra50CalData& image);
/* As above, the QRA80 image. */
QRA_API QraStatus qraSetCalData(int handle, const Qra80CalData& image);
/* Copies the QRA50 calibration image in use into image (the whole
 * struct). No unit traffic. 0. */
QRA_API QraStatus qraGetCalData(int handle, Qra50CalData& image);
/* As above, the QRA80 image. */
QRA_API QraStatus qraGetCalData(int handle, Qra80CalData& image);

/* Sets the timebase DAC to code now; talks to the unit. -10 while a
 * repeated output runs. */
QRA_API QraStatus qraCalSetDAC(int handle, uint16_t code);
/* The timebase DAC code in use. No unit traffic. 0. */
QRA_API QraStatus qraCalGetDAC(int handle, uint16_t* code);
/* The free entries of the timebase DAC log in flash into count. No unit
 * traffic. 0. */
QRA_API QraStatus qraGetAvailableDACWrites(int handle, int& count);
/* Appends code to the timebase DAC log in flash; talks to the unit.
 * qraInvalidOperationErr when the log is full; -10 while a repeated output
 * runs; -5 when a transfer fails. */
QRA_API QraStatus qraWriteNewDACToFlash(int handle, uint16_t code);

/* Fixed gain stage (0 to 2, QRA80 0 to 3) and attenuator index (0 to 15)
 * until the next level setting, with the digital scale 0.5. Talks to the
 * unit. -4 out of range; -10 while a repeated output runs. */
QRA_API QraStatus qraCalSetGainAtten(int handle, int gain, int atten);
/* As qraCalSetGainAtten with the digital scale (-4 when not finite). */
QRA_API QraStatus qraCalSetGainAttenScale(int handle, int gain, int atten, double scale);

/* Flash by page (1024 bytes, 0 to 65535) and sector (256 pages, 0 to 255).
 * Each flash call below talks to the unit, refuses with -10 while a
 * repeated output runs, and gives -5 when a transfer fails. */
/* Switches the flash's SPI access on or off. */
QRA_API QraStatus qraMemSetSpiMode(int handle, bool on);
/* Page `page` into data, which holds 1024 bytes; -4 for a page outside
 * 0 to 65535. */
QRA_API QraStatus qraMemReadFlashPage(int handle, int page, uint8_t* data);
/* Programs page `page` from 1024 bytes of data (no erase first); -4 for a
 * page outside 0 to 65535. Blocks 50 ms after the transfer. */
QRA_API QraStatus qraMemWriteFlashPage(int handle, int page, const uint8_t* data);
/* Erases sector `sector` (256 pages); -4 outside 0 to 255. Blocks 3 s for
 * the erase. */
QRA_API QraStatus qraMemClearFlashPage(int handle, int sector);

/* Firmware images are not loaded by this library: ok is always false, and
 * the status 0. No unit traffic. */
QRA_API QraStatus qraBootStrapDevice(const char* path, bool& ok);
/* Erases the flash area of the boot image. */
QRA_API QraStatus qraMemClearFX3(int handle);
/* Whether the flash holds a boot image, into has. */
QRA_API QraStatus qraMemHasFX3(int handle, bool& has);
/* Not supported: qraFileIOErr after switching SPI access on and off
 * (qraNullPtrErr for a null path); size is not read. */
QRA_API QraStatus qraMemWriteFX3(int handle, const char* path, int size);

/* The calibration image's flash area (the image of the unit's own model):
 * erases it. */
QRA_API QraStatus qraMemClearAdjustments(int handle);
/* Whether the flash holds a calibration image, into has. */
QRA_API QraStatus qraMemHasAdjustments(int handle, bool& has);
/* The QRA50 calibration image from flash into image (the whole struct). */
QRA_API QraStatus qraMemReadAdjustments(int handle, Qra50CalData& image);
/* As above, the QRA80 image. */
QRA_API QraStatus qraMemReadAdjustments(int handle, Qra80CalData& image);
/* Writes a QRA50 calibration image into flash; -4 on a QRA80. */
QRA_API QraStatus qraMemWriteAdjustments(int handle, const Qra50CalData& image);
/* Writes a QRA80 calibration image into flash; -4 on a QRA50. */
QRA_API QraStatus qraMemWriteAdjustments(int handle, const Qra80CalData& image);

/* The VCO table's flash area; a new table takes effect at the next open.
 * Erases it. */
QRA_API QraStatus qraMemClearCBB(int handle);
/* Whether the flash holds a VCO table, into has. */
QRA_API QraStatus qraMemHasCBB(int handle, bool& has);
/* Writes a VCO table into flash. */
QRA_API QraStatus qraMemWriteCBB(int handle, const QraCBBData& table);

/* Digital impairments of the output: values holds count interleaved I/Q
 * pairs (2 x count floats), applied cyclically (multiply, then add) to every
 * output sample. -3 for NULL values, -4 for count below 1. The additive
 * ones: */
QRA_API QraStatus qraSetImpairAdd(int handle, const float* values, int count);
/* The multiplicative ones, as qraSetImpairAdd. */
QRA_API QraStatus qraSetImpairMul(int handle, const float* values, int count);
/* Removes both impairments. */
QRA_API QraStatus qraClearImpair(int handle);

/* Measures the VCO table of the unit with serial number 11111111: rows
 * {k, core, capacitor, DAC current} for VCO frequencies 4k MHz, k = 1870 to
 * 3845 in steps of 5; the rows from k = 3760 on are zeros. qraOpenErr when
 * that unit cannot be connected; qraInvalidOperationErr when the synthesizer
 * never locks; qraUSBTransferErr when the transport fails. */
QRA_API QraStatus qraGetCBBTable(std::vector<std::vector<uint32_t>>& table);
#endif /* __cplusplus */

#endif /* QRA_API_H */
