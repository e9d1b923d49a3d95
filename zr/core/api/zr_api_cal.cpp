// The calibration-image exports (zrCal...). They hold no state and take no
// device handle; a null image is answered as "nothing there" (false, date 0)
// and never dereferenced.

#include "zr/core/calibration/cal_data.h"
#include "zr/core/zr_api.h"

// The exports stay at global scope, as C functions; what they call is the
// library's.
using namespace zr;

namespace {

// Lets the typed overloads share the checks that work on raw image bytes.
const uint8_t* Bytes(const void* image) { return static_cast<const uint8_t*>(image); }

}  // namespace

double zrCalGetTempFromIndex(int i) { return zr::TempFromIndex(i); }

int zrCalGetCalSizeUsed(bool isZR90) { return static_cast<int>(zr::CalSizeUsed(isZR90)); }

uint32_t zrCalGetCorrectionCalDate(const uint8_t* image, bool isZR90) {
  if (image == nullptr) return 0;
  // The flag alone decides which layout the bytes are read as; nothing here checks it against the
  // image. The buffer must hold the complete struct of the chosen family, or the date search reads
  // past its end.
  return isZR90 ? zr::NewestCalDate(*reinterpret_cast<const ZR90CalData*>(image))
                : zr::NewestCalDate(*reinterpret_cast<const ZR80CalData*>(image));
}

uint32_t zrCalGetCorrectionCalDate(const ZR80CalData* cal) {
  return cal ? zr::NewestCalDate(*cal) : 0;
}

uint32_t zrCalGetCorrectionCalDate(const ZR90CalData* cal) {
  return cal ? zr::NewestCalDate(*cal) : 0;
}

uint32_t zrCalGetCalVersion(const uint8_t* image) {
  // There is no family flag here, so the version is read through the ZR80 layout for either
  // family. This relies on calVersion lying at the same offset in ZR90CalData; keep it there when
  // changing either struct.
  return image ? reinterpret_cast<const ZR80CalData*>(image)->calVersion : 0;
}

bool zrCalDoesFlashHeaderExist(const ZR80CalData* cal) { return cal && zr::HasFlashHeader(Bytes(cal)); }
bool zrCalDoesFlashHeaderExist(const ZR90CalData* cal) { return cal && zr::HasFlashHeader(Bytes(cal)); }

// The && keeps a null image from reaching the check, which expects real bytes.
bool zrCalDoesPretestDataExist(const uint8_t* image) { return image && zr::HasPretestData(image); }

// These three look at sections through the ZR90 struct, so there is no ZR80 or raw-byte overload.
bool zrCalDoesCBBDataExist(const ZR90CalData* cal) { return cal && zr::HasCBBData(*cal); }
bool zrCalDoesLOFTDataExist(const ZR90CalData* cal) { return cal && zr::HasLOFTData(*cal); }
bool zrCalDoesOptIFDataExist(const ZR90CalData* cal) { return cal && zr::HasOptIFData(*cal); }

bool zrCalDoesCorrectionsExist(const uint8_t* image) { return image && zr::HasCorrections(image); }
bool zrCalDoesCorrectionsExist(const ZR80CalData* cal) { return cal && zr::HasCorrections(Bytes(cal)); }
bool zrCalDoesCorrectionsExist(const ZR90CalData* cal) { return cal && zr::HasCorrections(Bytes(cal)); }

bool zrCalCorrectionLoadFromFile(const char* path, ZR80CalData* cal) {
  // The overload, chosen by the pointer's type, fixes the size passed to the loader, so `cal` must
  // point to a complete struct of that family.
  return zr::LoadImageFromFile(path, cal, sizeof(ZR80CalData));
}

bool zrCalCorrectionLoadFromFile(const char* path, ZR90CalData* cal) {
  return zr::LoadImageFromFile(path, cal, sizeof(ZR90CalData));
}

// Takes a reference, so unlike the queries above it has no "nothing there" answer: the caller must
// supply an existing image, which is changed in place.
void zrCalBuildDummyCorrections(ZR80CalData& cal) { zr::BuildNeutralImage(cal); }
void zrCalBuildDummyCorrections(ZR90CalData& cal) { zr::BuildNeutralImage(cal); }

void zrCalPropagateSingleTempCal(ZR80CalData& cal, int from, int to) {
  // Both indices go on as given; no range is checked at this level.
  zr::PropagateSingleTemp(cal, from, to);
}

void zrCalPropagateSingleTempCal(ZR90CalData& cal, int from, int to) {
  zr::PropagateSingleTemp(cal, from, to);
}

// A filter outside 0..10 leaves the three outputs as they were.
void zrCalGetPreselectFilterInfo(int filter, double& low, double& high, double& binWidth) {
  // There is no status to show that the filter was out of range, so a caller unsure of it should
  // give the three variables known values first.
  zr::PreselectFilterInfo(filter, low, high, binWidth);
}

bool zrCalIsValidChecksum(const ZR90CalData* cal) { return cal && zr::IsValidChecksum(*cal); }
