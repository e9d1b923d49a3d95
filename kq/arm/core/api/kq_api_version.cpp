// The status texts, version and legal notice of this build.

#include "kq/arm/core/kq_api_arm.h"
#include "kq/core/api/status_texts.h"

const char* kqGetAPIVersion(void) { return "3.0.5"; }

const char* kqGetCopyright(void) {
  return "Copyright (c) Vantrel. All rights reserved. Product 7741-2305";
}

const char* kqGetErrorString(kqStatus status) {
  // This build has no text for a failed data transfer.
  if (status == kqUSBCommErr) return "";
  if (status == kqIncompatibleFirmwareErr) return "Incompatible firmware version";
  const char* text = kq::StatusText(status);
  return text != nullptr ? text : kq::kInvalidStatusText;
}
