// The status texts and the version texts.

#include <gtest/gtest.h>

#include "kq/core/kq_api.h"

namespace kq_test {
namespace {

// Compares the texts returned for status codes, and the two version texts, with literals character
// by character. A row pairs a code with its exact wording, so a changed letter or full stop in a
// message fails here. The last two rows cast the numbers 5 and -13 to show that a value outside
// the known codes still yields a string.
TEST(KqStatusText, EveryCodeHasItsText) {
  const struct {
    kqStatus status;
    const char* text;
  } cases[] = {
      {kqNoError, "No error"},
      {kqParameterClamped,
       "Supplied parameter clamped/limited to a set of known values or to within an accepted range of operating "
       "values"},
      {kqBandwidthClamped, "Supplied bandwidth limited to within an accepted range of operating values"},
      {kqNullPtrErr, "One or more parameters are NULL"},
      {kqInvalidDeviceErr, "Invalid device number provided"},
      {kqDeviceNotOpenErr, "Device specified is not open"},
      {kqMaxDevicesReachedErr, "Unable to open any more devices"},
      {kqDeviceNotConfiguredErr, "The device is not properly configured"},
      {kqInvalidModeErr, "Cannot perform the requested operation in this mode of operation"},
      {kqDeviceActiveErr, "Cannot perform requested operation while the device is active"},
      {kqTgNotConnectedErr, "Cannot perform requested operation while the device is active"},
      {kqUSBCommErr, "USB communications error"},
      {kqAbortedErr, "The fetch was aborted: kqAbort, kqCloseDevice or kqPreset ended it from another thread"},
      {kqExternalReferenceNotFound, "External Reference Not Found. Will continue to use internal reference."},
      {kqBandwidthErr, "Resolution bandwidth must be between 0.1 Hz and 4.4 GHz"},
      {kqFrequencyRangeErr, "Span outside frequency range"},
      {kqUnknownErr, "Unknown error/unexpected error. Contact Quorvane"},
      {static_cast<kqStatus>(5), "Invalid Status Code"},
      {static_cast<kqStatus>(-13), "Invalid Status Code"},
  };
  // The code is added to the failure message to show which row failed, and EXPECT lets the
  // remaining rows run.
  for (const auto& c : cases) EXPECT_STREQ(kqGetErrorString(c.status), c.text) << c.status;
}

TEST(KqStatusText, VersionTexts) {
  // These are exact matches, so the literals have to change together with the strings the API
  // returns.
  EXPECT_STREQ(kqGetAPIVersion(), "3.0.11");
  EXPECT_STREQ(kqGetProductID(), "7715-2206");
}

}  // namespace
}  // namespace kq_test
