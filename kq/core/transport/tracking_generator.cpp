/*
 * Supplies the tracking generator's cache folder from the library's calibration-folder setting.
 */
#include "kq/core/transport/tracking_generator.h"

#include "kq/core/support/cal_folder.h"

namespace kq {

std::string TgPolicy::CalibrationFolder() { return getCorrectionFilePath(); }

}  // namespace kq
