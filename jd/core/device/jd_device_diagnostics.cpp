/*
 * Reads the four monitor channels over the port and turns the raw numbers into reported values.
 * Reading needs only the port; conversion is plain arithmetic on the readings and a record, with
 * no exchange. Conversion does not test the slopes of the lines it draws, so a record passed in
 * must already have usable ones, as the plausibility check at open requires.
 */
#include "jd/core/device/jd_device_diagnostics.h"

#include "jd/core/transport/jd_protocol.h"
#include "jd/core/calibration/two_point_calibration.h"

#include <limits>

namespace jd {
namespace {

constexpr DWORD kChannelSettleMilliseconds = 50;
constexpr double kChannel1Scale = 0.00553;
constexpr double kChannel3Scale = 0.0313;

}  // namespace

JdStatus ReadMonitorChannels(HANDLE port, MonitorReadings* readings) {
  MonitorReadings read{};
  for (int channel = 1; channel <= 4; ++channel) {
    if (SelectChannel(port, channel) != jdNoError) {
      return jdCommErr;
    }
    Sleep(kChannelSettleMilliseconds);
    if (ReadChannel(port, &read[channel - 1]) != jdNoError) {
      return jdCommErr;
    }
  }
  *readings = read;
  return jdNoError;
}

Diagnostics ConvertDiagnostics(const MonitorReadings& readings, const JD20CalData* record) {
  const double a1 = readings[0];
  const double a2 = readings[1];
  const double a3 = readings[2];
  const double a4 = readings[3];
  if (record == nullptr) {
    constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();
    return {a1 * kChannel1Scale, a3 * kChannel3Scale, kNoValue, kNoValue};
  }
  const JD20CalData& calibration = *record;

  // Channel 4 reads the supply through the same three ranges as the Vcc DAC;
  // its calibration pairs a raw reading with the voltage measured at each
  // Vcc calibration point.
  const int low = 2 * CalibrationRange(calibration.vccMonitorRaw, a4);
  // Volts are x and raw readings y, so XAt(a4) solves for the voltage: with points (5 V, 20000)
  // and (7 V, 28000) the slope is 4000 per volt, and a reading of 24000 gives 6 V.
  const TwoPointLine supply =
      LineThrough(calibration.vccVolts[low], calibration.vccMonitorRaw[low],
                  calibration.vccVolts[low + 1], calibration.vccMonitorRaw[low + 1]);
  const TwoPointLine channel2 = LineThrough(calibration.ch2Value[0], calibration.ch2Raw[0],
                                            calibration.ch2Value[1], calibration.ch2Raw[1]);

  return {a1 * kChannel1Scale, a3 * kChannel3Scale, supply.XAt(a4), channel2.XAt(a2)};
}

}  // namespace jd
