/*
 * Maps field numbers 0 to 18 onto the record's members and moves each field as a raw 32-bit word.
 * Reading and writing both treat field 0, the integer marker, apart and find the floats through
 * one shared lookup, so the two cannot disagree on the layout. Field numbers are not checked:
 * callers must stay within 0 to 18.
 */
#include "jd/core/calibration/calibration_record.h"

#include <bit>
#include <cstddef>

namespace jd {
namespace {

// The record's memory image is the file image and field n sits at byte 4n.
static_assert(sizeof(JD20CalData) == 76);
static_assert(offsetof(JD20CalData, vccVolts) == 4);
static_assert(offsetof(JD20CalData, vtuneVolts) == 28);
static_assert(offsetof(JD20CalData, vccMonitorRaw) == 36);
static_assert(offsetof(JD20CalData, ch2Raw) == 60);
static_assert(offsetof(JD20CalData, ch2Value) == 68);
static_assert(std::endian::native == std::endian::little, "the record image is little-endian");

// Float field n (1 .. 18), of a const or a mutable record.
template <typename Record>
auto& FloatField(Record& record, int field) {
  // Each bound is the last field of its array, so the tests must run in rising order: field 12
  // reaches vccMonitorRaw[3], at byte 48.
  if (field <= 6) {
    return record.vccVolts[field - 1];
  }
  if (field <= 8) {
    return record.vtuneVolts[field - 7];
  }
  if (field <= 14) {
    return record.vccMonitorRaw[field - 9];
  }
  if (field <= 16) {
    return record.ch2Raw[field - 15];
  }
  return record.ch2Value[field - 17];
}

}  // namespace

std::uint32_t CalibrationFieldBits(const JD20CalData& record, int field) {
  if (field == 0) {
    return std::bit_cast<std::uint32_t>(record.marker);
  }
  return std::bit_cast<std::uint32_t>(FloatField(record, field));
}

void SetCalibrationFieldBits(JD20CalData& record, int field, std::uint32_t bits) {
  if (field == 0) {
    record.marker = std::bit_cast<std::int32_t>(bits);
  } else {
    FloatField(record, field) = std::bit_cast<float>(bits);
  }
}

void PresetCalibrationRecord(JD20CalData& record) {
  record.marker = -1;
  for (int field = 1; field < kCalibrationFields; ++field) {
    FloatField(record, field) = field % 2 == 1 ? 1.0f : 0.0f;
  }
}

}  // namespace jd
