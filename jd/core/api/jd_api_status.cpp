// The exports that answer about the library and a device: its version, a
// device's serial number and firmware, and the text of each status.
//
// jdGetErrorString: the status codes are fixed, so where one status has
// several causes that a user cures differently (a COM port that is missing,
// forbidden or in use; a device that is silent or answers wrongly), its text
// names the cause, and the serial device, so that a user with several
// adapters knows which one failed.

#include "jd/core/jd_api.h"

#include <cstdint>
#include <string>

#include "instrument/install/installed_files.h"
#include "jd/core/api/jd_api_frame.h"
#include "jd/core/device/jd_device.h"
#include "jd/core/transport/exchange_failure.h"
#include "jd/core/transport/jd_protocol.h"

namespace {

// The texts that describe the calling thread's latest failure live here until
// the thread asks for the same status's text again.
thread_local std::string tPortOpenText;
thread_local std::string tCommText;

std::string DescribePortOpenFailure() {
  const jd::PortOpenFailure& failure = jd::LastPortOpenFailure();
  if (failure.error == 0) {
    return "COM port could not be opened";
  }
  const std::string couldNot =
      "COM port " + std::to_string(failure.comPort) + " could not be opened";
  const std::string device = failure.device.empty() ? "that port" : failure.device;
  switch (failure.error) {
    case ERROR_FILE_NOT_FOUND:
      return couldNot + ": no serial device at " + device +
             " (COM port n is /dev/ttyS<n-1> unless ~/.vantrel/dosdevices/com<n> names another "
             "device)";
    case ERROR_ACCESS_DENIED:
      return couldNot + ": the serial device " + device +
             " exists but this user may not open it (permission denied); add the user to the "
             "device's group, usually dialout (as root: \"usermod -aG dialout USER\"), and log "
             "in again" +
             instrument::installed::GuideSaysMore();
    case ERROR_SHARING_VIOLATION:
      return couldNot + ": " + device + " is in use (open in this or another program)";
    default:
      return failure.device.empty() ? couldNot : couldNot + " (" + failure.device + ")";
  }
}

std::string DescribeCommFailure() {
  const std::optional<jd::ExchangeFailureNote>& note = jd::LastCommFailure();
  if (!note) {
    return "Communication with the device failed: a transfer failed, was short or timed out, a "
           "reply did not match, or the port could not be closed";
  }
  static_assert(kComPortTransferTimeoutMs % 1000 == 0, "the texts count whole seconds");
  const std::string timeout = std::to_string(kComPortTransferTimeoutMs / 1000) + " s";
  const std::string device = note->device.empty() ? "the port" : note->device;
  const std::string failed = "Communication with the device failed: ";
  switch (note->what) {
    case jd::ExchangeFailure::kPortFailed:
      return failed + "discarding stale input on " + device + " failed";
    case jd::ExchangeFailure::kWriteFailed:
      return failed + "writing the request to " + device + " failed";
    case jd::ExchangeFailure::kWriteTimedOut:
      return failed + "the request could not be written to " + device + " within " + timeout;
    case jd::ExchangeFailure::kNoReply:
      return failed + "no reply within " + timeout + " from " + device;
    case jd::ExchangeFailure::kShortReply:
      return failed + "the reply from " + device + " stopped short (the rest did not come within " +
             timeout + ")";
    case jd::ExchangeFailure::kReadFailed:
      return failed + "reading the reply from " + device + " failed (the device hung up or failed)";
    case jd::ExchangeFailure::kNoMatch:
      return failed + "the reply from " + device + " did not match the request";
    case jd::ExchangeFailure::kCloseFailed:
      return failed + "closing " + device + " failed";
  }
  return failed + device;
}

}  // namespace

const char* jdGetErrorString(JdStatus status) {
  switch (status) {
    case jdNoError:
      return "No error";
    case jdPortOpenErr:
      tPortOpenText = DescribePortOpenFailure();
      return tPortOpenText.c_str();
    case jdCommErr:
      tCommText = DescribeCommFailure();
      return tCommText.c_str();
    case jdNullPtrErr:
      return "A pointer argument is NULL";
    case jdInvalidPortErr:
      return "COM port number outside 0 to 255";
    case jdParameterRangeErr:
      return "Voltage outside its range, or not a finite number";
    case jdInvalidDeviceErr:
      return "Invalid device: index outside 0 to 7, device not open, or eight opens already done";
    case jdNotCalibratedErr:
      return "The device has no usable calibration";
  }
  return "Unknown status";
}

JdStatus jdGetSerialAndFirmware(int device, int* serial, int* firmware) {
  return jd::WithDevice(device, [&](jd::Device& unit) -> JdStatus {
    if (serial == nullptr || firmware == nullptr) {
      return jdNullPtrErr;
    }
    std::uint32_t serialNumber = 0;
    std::uint32_t firmwareVersion = 0;
    const JdStatus status = jd::ReadIdentity(unit.port, &serialNumber, &firmwareVersion);
    if (status == jdNoError) {
      *serial = static_cast<int>(serialNumber);
      *firmware = static_cast<int>(firmwareVersion);
    }
    return status;
  });
}

const char* jdGetAPIVersion(void) { return "1.0.0"; }
