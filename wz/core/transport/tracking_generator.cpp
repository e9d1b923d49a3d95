/*
 * Builds the path of the calibration folder under the program data folder, creating that last
 * level if stat fails; an empty string reports that no folder is available.
 */
#include "wz/core/transport/tracking_generator.h"

#include <sys/stat.h>

#include "platform/data_folder/data_folder.h"

namespace wz {

std::string GetCorrectionFilePath() {
  const std::string dataFolder = GetProgramDataPath();
  if (dataFolder.empty()) return {};
  const std::string folder = dataFolder + "cal_files/";
  struct stat info{};
  if (stat(folder.c_str(), &info) != 0 && mkdir(folder.c_str(), 0777) != 0) return {};
  return folder;
}

std::string TgPolicy::CalibrationFolder() { return GetCorrectionFilePath(); }

}  // namespace wz
