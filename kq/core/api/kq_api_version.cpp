// The status texts and the version texts of this build.

#include "kq/core/api/status_texts.h"
#include "kq/core/kq_api.h"

const char* kqGetAPIVersion(void) { return "3.0.11"; }

const char* kqGetProductID(void) { return "7715-2206"; }

const char* kqGetErrorString(kqStatus status) {
  const char* text = kq::StatusText(status);
  return text != nullptr ? text : kq::kInvalidStatusText;
}
