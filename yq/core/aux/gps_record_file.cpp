#include "yq/core/aux/gps_record_file.h"

#include <string>

#include "instrument/files/cache_files.h"

namespace yq {
namespace {

// The longest name the unit's files may have; a longer one is refused rather
// than cut short into another file's name.
constexpr size_t kMaxFileName = 254;

std::string RecordName(int serial) { return instrument::DataFolderFileName("yq%08dgps.bin", serial, kMaxFileName); }

}  // namespace

bool StoreGPSCorrection(int serial, const GPSCal& cal) {
  const std::string name = RecordName(serial);
  return !name.empty() && instrument::WriteGpsCalRecord(name, instrument::GpsCalRecord{cal.time, cal.dac});
}

bool ReadGPSCorrection(int serial, GPSCal& cal) {
  const std::string name = RecordName(serial);
  instrument::GpsCalRecord record;
  if (name.empty() || !instrument::ReadGpsCalRecord(name, record)) return false;
  cal = {true, record.time, record.dac};
  return true;
}

}  // namespace yq
