// The calibration-image exports (yqCal... and the yq form of
// zrCalDoesCorrectionsExist). They hold no state and take no device handle; a
// null image is answered as "nothing there" (false, date 0, no effect) and
// never dereferenced.

#include <algorithm>
#include <cstring>

#include "yq/core/calibration/yq70_cal_data.h"
#include "yq/core/yq_api.h"
#include "instrument/flash/flash_image_file.h"

double yqCalGetTempFromIndex(int index) { return yq::cal::TempFromIndex(index); }

void yqCalBuildDummyCorrections(YQ70CalData* cal) {
  if (cal != nullptr) yq::cal::BuildNeutralImage(*cal);
}

uint64_t yqCalGetCorrectionCalDate(const YQ70CalData* cal) { return cal ? yq::cal::NewestDate(*cal) : 0; }

bool zrCalDoesCorrectionsExist(const YQ70CalData* cal) { return cal && yq::cal::HasCorrections(*cal); }

YQ70CalData* yqCalPropagateSingleTempCal(YQ70CalData* cal, int src, int dst) {
  if (cal != nullptr) yq::cal::PropagateSlot(*cal, src, dst);
  return cal;
}

bool yqCalCorrectionLoadFromFile(const char* path, YQ70CalData* cal) {
  if (cal == nullptr) return false;
  const std::vector<uint8_t> bytes = instrument::GetFileContents(path, sizeof(YQ70CalData));
  // A longer file holds the image in its first bytes; the rest is not ours.
  if (bytes.size() < sizeof(YQ70CalData)) return false;
  std::memcpy(cal, bytes.data(), sizeof(YQ70CalData));
  return true;
}
