#pragma once

// Factory calibration images of the zr analyzers, byte for byte as they lie in
// flash and in the cache file: ZR80CalData (4 MiB) and ZR90CalData (8 MiB).
// Little-endian; bytes no table covers are reserved and never read. Flash that
// was never programmed reads 0xFF, which is what the presence tests look for.
//
// The images are large: allocate them on the heap, never on a thread's stack.

#include <cstddef>
#include <cstdint>

namespace zr {

constexpr int kTempCount = 11;       // calibration temperatures -44 .. 66 degC, 11 degC apart
constexpr int kAttenRows = 7;        // 0, 5, .., 30 dB
constexpr int kIFPoints = 28;        // IF calibration points per LO step
constexpr int kPreselFilters = 11;   // preselector filters 0..10
constexpr int kPreselPoints = 32;    // correction points across one filter
constexpr int kFlatnessPoints = 40;  // 100 kHz + 10 kHz * i
constexpr int kTimebaseEntries = 64;
constexpr int kZR80Steps = 525;      // calibrated LO steps 0..524
constexpr int kZR90Steps = 1130;     // calibrated LO steps 0..1129
constexpr int kZR80LOIndexes = 5 * kZR80Steps;  // LO index = 5 * step + sub-step, 0..2624
constexpr int kZR90VCOEntries = 513;
constexpr int kZR90VVAEntries = 461;
constexpr int kZR90LOFTEntries = 455;
constexpr int kZR90IFOutputEntries = 40;
constexpr int kZR90Band5Steps = 435;
constexpr int kZR90Band6Steps = 81;

constexpr uint32_t kNoDate = 0xFFFFFFFFu;    // date word of an image without corrections
constexpr uint16_t kEmptyTimebaseDac = 0xFFFF;

constexpr size_t kZR80ImageSize = 4194304;
constexpr size_t kZR90ImageSize = 8388608;
constexpr size_t kZR80FlashBytes = 2410016;  // the part of the image held in flash
constexpr size_t kZR90FlashBytes = 4813082;
constexpr size_t kCorrectionsOffset = 0x40000;  // first byte of the calibration proper
constexpr size_t kFlashHeaderSize = 1024;
constexpr size_t kZR90PretestRecordSize = 261118;  // image bytes 1024 .. 262141

}  // namespace zr

// The images stay at global scope: the exports name them (zr_api.h).

// The part of the ZR90 pretest record (image bytes 0x400 ..) that the library
// reads; the record continues with reserved bytes up to
// zr::kZR90PretestRecordSize.
struct ZR90PretestData {
  uint8_t coreBandBias[3][zr::kZR90VCOEntries];  // core, band, bias of each VCO entry
  uint8_t reserved0;
  float gateBiasFallback;                       // V, used while the image holds no corrections
  float vva[zr::kZR90VVAEntries];            // attenuator VVA settings (dB)
  int16_t loftA[zr::kZR90LOFTEntries];       // LO feed-through DAC values, first channel
  int16_t loftB[zr::kZR90LOFTEntries];       // second channel
  int32_t ifOutputA[zr::kZR90IFOutputEntries];  // IF output at 24 GHz + 0.5 GHz * i
  int32_t ifOutputB[zr::kZR90IFOutputEntries];
  uint32_t usesLTC6947;                         // 1: divider word base 0x1600
};

struct ZR80CalData {
  uint8_t flashHeader[zr::kFlashHeaderSize];
  float vcoBandMHz[4][256];  // VCO band frequencies of cores 0..3 at temperature index 7
  uint32_t usesHMC862;       // 1: the unit carries the HMC862 divider
  uint8_t pretestReserved[zr::kCorrectionsOffset - 0x1404];
  uint32_t calDate;          // seconds since 1970; zr::kNoDate = no corrections
  uint32_t calVersion;
  float calTemperatures[zr::kTempCount];  // degC, ascending
  uint16_t timebaseDac[zr::kTimebaseEntries];  // fills from 0 upward; 0xFFFF = empty
  uint8_t reserved0[4];
  uint64_t timebaseTime[zr::kTimebaseEntries];  // seconds since 1970 of each DAC value
  int16_t freqTuneOffset[zr::kTempCount];
  uint8_t roughGain[zr::kZR80Steps];
  uint8_t reserved1;
  float lowFreqFlatness[zr::kFlatnessPoints];  // dB
  float rfCorrection[zr::kTempCount][zr::kAttenRows][zr::kZR80Steps];  // dB
  float ifMagnitude[zr::kTempCount][zr::kZR80Steps][zr::kIFPoints];  // ratio
  float ifPhase[zr::kTempCount][zr::kZR80Steps][zr::kIFPoints];      // rad
  float ifGain[zr::kTempCount][zr::kZR80Steps][zr::kIFPoints];       // dB
  uint8_t chargePump[zr::kTempCount][zr::kZR80LOIndexes];
  uint8_t reserved2;
  float preselCorrection[zr::kTempCount][zr::kPreselFilters][zr::kPreselPoints];  // dB
  uint8_t unused[zr::kZR80ImageSize - 0x24C61C];
};

struct ZR90CalData {
  uint8_t flashHeader[zr::kFlashHeaderSize];
  ZR90PretestData pretest;
  uint8_t pretestReserved[zr::kZR90PretestRecordSize - sizeof(ZR90PretestData)];
  uint8_t reservedPre[2];
  uint32_t calDate;
  uint32_t calVersion;
  uint16_t timebaseDac[zr::kTimebaseEntries];
  uint64_t timebaseTime[zr::kTimebaseEntries];
  int16_t freqTuneOffset[zr::kTempCount];
  uint8_t reserved0[2];
  float calTemperatures[zr::kTempCount];
  float ampGateBias[zr::kTempCount];  // V
  uint8_t roughGain[zr::kZR90Steps];
  uint8_t reserved1[2];
  float lowFreqFlatness[zr::kFlatnessPoints];
  float rfCorrection[zr::kTempCount][zr::kAttenRows][zr::kZR90Steps];
  float ifMagnitude[zr::kTempCount][zr::kZR90Steps][zr::kIFPoints];
  float ifPhase[zr::kTempCount][zr::kZR90Steps][zr::kIFPoints];
  float ifGain[zr::kTempCount][zr::kZR90Steps][zr::kIFPoints];
  int32_t band5Imbalance[zr::kZR90Band5Steps];  // per 39.0625 MHz step from 24.0234375 GHz
  int32_t band6ImbalanceA[zr::kTempCount][zr::kZR90Band6Steps];  // from 41.015625 GHz
  int32_t band6ImbalanceB[zr::kTempCount][zr::kZR90Band6Steps];
  float preselCorrection[zr::kTempCount][zr::kPreselFilters][zr::kPreselPoints];
  uint8_t unused[0x7FFFF8 - 4813072];
  uint32_t checksum;  // sum of the image's u32 words, see IsValidChecksum
  uint8_t tail[4];
};

#define ZRCAL_AT(type, field, offset) \
  static_assert(offsetof(type, field) == (offset), #type "::" #field " misplaced")

static_assert(sizeof(ZR90PretestData) == 0x159C);
ZRCAL_AT(ZR90PretestData, gateBiasFallback, 0xA04 - 0x400);
ZRCAL_AT(ZR90PretestData, vva, 0xA08 - 0x400);
ZRCAL_AT(ZR90PretestData, loftA, 0x113C - 0x400);
ZRCAL_AT(ZR90PretestData, loftB, 0x14CA - 0x400);
ZRCAL_AT(ZR90PretestData, ifOutputA, 0x1858 - 0x400);
ZRCAL_AT(ZR90PretestData, ifOutputB, 0x18F8 - 0x400);
ZRCAL_AT(ZR90PretestData, usesLTC6947, 6552 - 0x400);

static_assert(sizeof(ZR80CalData) == zr::kZR80ImageSize);
ZRCAL_AT(ZR80CalData, vcoBandMHz, 1024);
ZRCAL_AT(ZR80CalData, usesHMC862, 5120);
ZRCAL_AT(ZR80CalData, calDate, 0x40000);
ZRCAL_AT(ZR80CalData, calVersion, 0x40004);
ZRCAL_AT(ZR80CalData, calTemperatures, 0x40008);
ZRCAL_AT(ZR80CalData, timebaseDac, 0x40034);
ZRCAL_AT(ZR80CalData, timebaseTime, 0x400B8);
ZRCAL_AT(ZR80CalData, freqTuneOffset, 0x402B8);
ZRCAL_AT(ZR80CalData, roughGain, 0x402CE);
ZRCAL_AT(ZR80CalData, lowFreqFlatness, 0x404DC);
ZRCAL_AT(ZR80CalData, rfCorrection, 0x4057C);
ZRCAL_AT(ZR80CalData, ifMagnitude, 0x67D20);
ZRCAL_AT(ZR80CalData, ifPhase, 0x105BB0);
ZRCAL_AT(ZR80CalData, ifGain, 0x1A3A40);
ZRCAL_AT(ZR80CalData, chargePump, 0x2418D0);
ZRCAL_AT(ZR80CalData, preselCorrection, 0x24899C);
ZRCAL_AT(ZR80CalData, unused, 0x24C61C);

static_assert(sizeof(ZR90CalData) == zr::kZR90ImageSize);
ZRCAL_AT(ZR90CalData, pretest, 0x400);
ZRCAL_AT(ZR90CalData, reservedPre, 1024 + zr::kZR90PretestRecordSize);
ZRCAL_AT(ZR90CalData, calDate, 0x40000);
ZRCAL_AT(ZR90CalData, calVersion, 0x40004);
ZRCAL_AT(ZR90CalData, timebaseDac, 0x40008);
ZRCAL_AT(ZR90CalData, timebaseTime, 0x40088);
ZRCAL_AT(ZR90CalData, freqTuneOffset, 0x40288);
ZRCAL_AT(ZR90CalData, calTemperatures, 0x402A0);
ZRCAL_AT(ZR90CalData, ampGateBias, 0x402CC);
ZRCAL_AT(ZR90CalData, roughGain, 0x402F8);
ZRCAL_AT(ZR90CalData, lowFreqFlatness, 0x40764);
ZRCAL_AT(ZR90CalData, rfCorrection, 0x40804);
ZRCAL_AT(ZR90CalData, ifMagnitude, 0x9578C);
ZRCAL_AT(ZR90CalData, ifPhase, 0x1E95AC);
ZRCAL_AT(ZR90CalData, ifGain, 0x33D3CC);
ZRCAL_AT(ZR90CalData, band5Imbalance, 0x4911EC);
ZRCAL_AT(ZR90CalData, band6ImbalanceA, 0x4918B8);
ZRCAL_AT(ZR90CalData, band6ImbalanceB, 0x4926A4);
ZRCAL_AT(ZR90CalData, preselCorrection, 0x493490);
ZRCAL_AT(ZR90CalData, unused, 4813072);
ZRCAL_AT(ZR90CalData, checksum, 0x7FFFF8);

#undef ZRCAL_AT

namespace zr {

// Operations on the images. They keep no state and never read outside the
// image they are given.
// Nominal calibration temperature of index i (clamped to 0..10): -44 + 11 i degC.
double TempFromIndex(int i);

// Bytes of the image held in flash (from its start).
size_t CalSizeUsed(bool isZR90);

// The newest of the calibration date and the timebase-table dates (seconds
// since 1970): the transports compare it to decide whether flash is newer
// than the cache file.
uint32_t NewestCalDate(const ZR80CalData& image);
uint32_t NewestCalDate(const ZR90CalData& image);

bool HasFlashHeader(const uint8_t* image);
bool HasPretestData(const uint8_t* image);
bool HasCorrections(const uint8_t* image);
bool HasCBBData(const ZR90CalData& image);
bool HasLOFTData(const ZR90CalData& image);
bool HasOptIFData(const ZR90CalData& image);

// The IF points of LO step `step` that the IF correction filter reads (its
// long table; the short table reads fewer of them).
int IFPointsUsed(int step);

// False when the image holds corrections of which any is not one a unit can
// have: a dB correction (RF, IF gain, flatness, preselector) beyond +-100 dB
// or not a number, an IF magnitude ratio outside 1e-10..1e10 or an IF phase
// that is not a number at a point the IF filter reads, a calibration
// temperature outside -100..200 degC. Values left erased (0xFF bytes) are no
// corrections and pass. An image without corrections passes.
bool HasPlausibleCorrections(const ZR80CalData& image);
bool HasPlausibleCorrections(const ZR90CalData& image);
bool HasPlausibleCorrections(const uint8_t* image, bool isZR90);

// True when the checksum word matches the sum of the image's u32 words, taken
// with the checksum word as 0xFFFFFFFF and the timebase table as 0xFF bytes
// (so that adding a timebase entry in the field keeps the image valid).
bool IsValidChecksum(const ZR90CalData& image);
// The checksum word that makes IsValidChecksum true for this image.
uint32_t ComputeChecksum(const ZR90CalData& image);

// The neutral image used before a unit's calibration is loaded: no date, flat
// corrections.
void BuildNeutralImage(ZR80CalData& image);
void BuildNeutralImage(ZR90CalData& image);

// Copies the per-temperature rows of temperature `from` to `to`; indices
// outside 0..10 leave the image unchanged.
void PropagateSingleTemp(ZR80CalData& image, int from, int to);
void PropagateSingleTemp(ZR90CalData& image, int from, int to);

// Reads a whole image from a file; false when the path is null, the file
// cannot be opened or holds fewer bytes than the image.
bool LoadImageFromFile(const char* path, void* image, size_t size);

// Band edges of preselector filter 0..10 (Hz); the 32 correction points sit at
// low + binWidth * p with binWidth = (high - low) / 31. False for other filters.
bool PreselectFilterInfo(int filter, double& low, double& high, double& binWidth);

}  // namespace zr
