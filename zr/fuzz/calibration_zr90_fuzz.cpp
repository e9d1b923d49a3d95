// ZR90 calibration images under any damage (calibration_fuzz.h).

#include "zr/core/calibration/cal_data.h"
#include "zr/fuzz/calibration_fuzz.h"

using namespace zr;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zr_fuzz::FuzzCalibrationImage<ZR90CalData>(data, size);
  return 0;
}
