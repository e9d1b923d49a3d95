/*
 * Carries the record as raw 32-bit patterns: the calibration_record helpers map a field number to
 * its value in the struct, and jd_protocol moves the bits. The status of a failed exchange goes
 * back to the caller unchanged.
 */
#include "jd/core/transport/calibration_transfer.h"

#include "jd/core/calibration/calibration_record.h"
#include "jd/core/transport/jd_protocol.h"

#include <bit>

namespace jd {

JdStatus ReadCalibrationMarker(HANDLE port, std::int32_t* marker) {
  std::uint32_t bits = 0;
  const JdStatus status = ReadCalibrationField(port, 0, &bits);
  if (status == jdNoError) {
    *marker = std::bit_cast<std::int32_t>(bits);
  }
  return status;
}

JdStatus ReadCalibrationRecord(HANDLE port, JD20CalData* record) {
  PresetCalibrationRecord(*record);
  for (int field = 0; field < kCalibrationFields; ++field) {
    std::uint32_t bits = 0;
    if (const JdStatus status = ReadCalibrationField(port, field, &bits);
        status != jdNoError) {
      return status;
    }
    SetCalibrationFieldBits(*record, field, bits);
  }
  return jdNoError;
}

// Nothing is rolled back: a failure at field 5 leaves fields 0 to 4 already written to the device.
JdStatus WriteCalibrationRecord(HANDLE port, const JD20CalData& record) {
  for (int field = 0; field < kCalibrationFields; ++field) {
    if (const JdStatus status =
            WriteCalibrationField(port, field, CalibrationFieldBits(record, field));
        status != jdNoError) {
      return status;
    }
  }
  return jdNoError;
}

}  // namespace jd
