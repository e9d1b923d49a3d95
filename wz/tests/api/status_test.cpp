/*
 * Checks the mapping from status values to texts in wzGetErrorString, with no device or fixture
 * involved. One test walks a table that pairs statuses with their exact wording, then uses a set
 * to show that no two rows share a value. The other passes numbers outside that table and expects
 * the common fallback text. A change to a status or its wording has to be repeated in the table.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <utility>

#include "wz/core/wz_api.h"

namespace {

TEST(WzStatusTexts, EveryStatusHasItsText) {
  const std::pair<wzStatus, const char*> texts[] = {
      {wzInvalidModeErr, "Invalid mode"},
      {wzReferenceLevelErr, "Reference level cannot exceed 20dBm"},
      {wzInvalidVideoUnitsErr, "Invalid video processing units specified"},
      {wzInvalidWindowErr, "Invalid window"},
      {wzInvalidBandwidthTypeErr, "Invalid bandwidth type"},
      {wzInvalidSweepTimeErr, "Invalid sweep time"},
      {wzInvalidBandwidthErr, "Invalid bandwidth"},
      {wzInvalidGainErr, "Invalid gain"},
      {wzInvalidAttenuationErr, "Invalid attenuation"},
      {wzFrequencyRangeErr, "Frequency range out of bounds"},
      {wzInvalidSpanErr, "Invalid span"},
      {wzInvalidScaleErr, "Invalid scale parameter"},
      {wzInvalidDetectorErr, "Invalid detector type"},
      {wzAbortedErr, "Fetch aborted"},
      {wzInvalidFileSizeErr, "Invalid file size"},
      {wzLibusbInitErr, "Unable to initialize libusb"},
      {wzNotSupportedErr, "The operation requested is not supported"},
      {wzTrackingGeneratorNotFound, "Tracking generator not found"},
      {wzUSBTimeoutErr, "USB timeout error"},
      {wzDeviceConnectionErr, "Device connection issues detected"},
      {wzPacketFramingErr, "Device packet framing issues"},
      {wzGPSErr, "GPS receiver not found or not configured properly"},
      {wzGainNotAutoErr, "Gain cannot be auto"},
      {wzDeviceNotIdleErr, "Device is not idle"},
      {wzInvalidDeviceErr, "Invalid device"},
      {wzBufferTooSmallErr, "Buffer provided too small"},
      {wzNullPtrErr, "Null parameter passed"},
      {wzAllocationLimitErr, "Allocation limit reached"},
      {wzAlreadyStreamingErr, "Device is already streaming"},
      {wzInvalidParameterErr, "Invalid configuration parameter"},
      {wzDeviceNotConfiguredErr, "Device not configured"},
      {wzDeviceNotStreamingErr, "Device not streaming"},
      {wzDeviceNotOpenErr, "Device not open"},
      {wzNoError, "No Error"},
      {wzAdjustedParameter, "Adjusted parameter"},
      {wzADCOverflow, "ADC overflow"},
      {wzNoTriggerFound, "No trigger found"},
      {wzClampedToUpperLimit, "Value clamped to upper limit"},
      {wzClampedToLowerLimit, "Value clamped to lower limit"},
      {wzUncalibratedDevice, "Device is uncalibrated"},
      {wzDataBreak, "Break in data"},
      {wzUncalSweep, "Sweep uncalibrated, data invalid or incomplete."},
      {wzInvalidCalData, "Invalid cal data, potentially corrupted"},
  };
  // The count pins the table, not the enum: a new status needs a row here and both 43s raised.
  EXPECT_EQ(std::size(texts), 43u);
  std::set<int> values;
  for (const auto& [status, text] : texts) {
    SCOPED_TRACE(static_cast<int>(status));
    // The set drops repeats, so two names with the same number would leave 42 values and fail the
    // last check.
    values.insert(status);
    // Compares characters rather than pointers, so punctuation counts too, such as the full stop
    // that ends the wzUncalSweep text.
    EXPECT_STREQ(wzGetErrorString(status), text);
  }
  EXPECT_EQ(values.size(), 43u);
}

TEST(WzStatusTexts, UnlistedValuesAreUnrecognized) {
  // Gaps on both the positive and the negative side are tried, so the lookup has to cope with a
  // number that no row holds, whatever its sign or size.
  for (int value : {11, -21, -99, -113, 1000}) {
    SCOPED_TRACE(value);
    EXPECT_STREQ(wzGetErrorString(static_cast<wzStatus>(value)), "Unrecognized Status Code");
  }
}

}  // namespace
