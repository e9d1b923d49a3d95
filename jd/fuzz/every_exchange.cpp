/*
 * Runs the session straight through without stopping at a failure, so one bad reply does not keep
 * the later exchanges from being made. Statuses of the settings and writes are dropped.
 */
#include "jd/fuzz/every_exchange.h"

#include "jd/core/transport/calibration_transfer.h"
#include "jd/core/transport/jd_protocol.h"

namespace jd_fuzz {

SessionResult RunEveryExchange(HANDLE port) {
  SessionResult result;
  jd::SetOutput(port, true);
  jd::Trigger(port);
  jd::SetVccCode(port, 1000);
  jd::SetVtuneCode(port, 30000);
  result.readingsRead = jd::ReadMonitorChannels(port, &result.readings) == jdNoError;
  result.identityRead = jd::ReadIdentity(port, &result.serial, &result.firmware) == jdNoError;
  jd::WriteIdentity(port, 20240117, 7);
  result.recordStatus = jd::ReadCalibrationRecord(port, &result.record);
  // After a failed read this sends the fields that arrived and presets for the rest.
  jd::WriteCalibrationRecord(port, result.record);
  result.markerRead = jd::ReadCalibrationMarker(port, &result.marker) == jdNoError;
  return result;
}

}  // namespace jd_fuzz
