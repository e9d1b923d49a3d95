// Names and texts of libusb's error codes and transfer statuses.

#include <libusb-1.0/libusb.h>

namespace {

// Maps a libusb code to constant strings through two tables that share one row type. Both public
// functions search through Lookup, which scans the error table before the status table and returns
// a pointer into static storage, or null for an unlisted code. Callers therefore never free a
// result, and no lock is needed. Status rows carry no text, so the text function has to tell them
// from errors by their sign.
struct ErrorText {
  int code;
  const char* name;
  const char* text;
};

// LIBUSB_SUCCESS and LIBUSB_TRANSFER_COMPLETED are both 0, so one row names both; a second row for
// 0 would never be reached.
constexpr ErrorText kErrors[] = {
    {LIBUSB_SUCCESS, "LIBUSB_SUCCESS / LIBUSB_TRANSFER_COMPLETED", "Success"},
    {LIBUSB_ERROR_IO, "LIBUSB_ERROR_IO", "Input/Output Error"},
    {LIBUSB_ERROR_INVALID_PARAM, "LIBUSB_ERROR_INVALID_PARAM", "Invalid parameter"},
    {LIBUSB_ERROR_ACCESS, "LIBUSB_ERROR_ACCESS", "Access denied (insufficient permissions)"},
    {LIBUSB_ERROR_NO_DEVICE, "LIBUSB_ERROR_NO_DEVICE",
     "No such device (it may have been disconnected)"},
    {LIBUSB_ERROR_NOT_FOUND, "LIBUSB_ERROR_NOT_FOUND", "Entity not found"},
    {LIBUSB_ERROR_BUSY, "LIBUSB_ERROR_BUSY", "Resource busy"},
    {LIBUSB_ERROR_TIMEOUT, "LIBUSB_ERROR_TIMEOUT", "Operation timed out"},
    {LIBUSB_ERROR_OVERFLOW, "LIBUSB_ERROR_OVERFLOW", "Overflow"},
    {LIBUSB_ERROR_PIPE, "LIBUSB_ERROR_PIPE", "Pipe error"},
    {LIBUSB_ERROR_INTERRUPTED, "LIBUSB_ERROR_INTERRUPTED",
     "System call interrupted (perhaps due to signal)"},
    {LIBUSB_ERROR_NO_MEM, "LIBUSB_ERROR_NO_MEM", "Insufficient memory"},
    {LIBUSB_ERROR_NOT_SUPPORTED, "LIBUSB_ERROR_NOT_SUPPORTED",
     "Operation not supported or unimplemented on this platform"},
    {LIBUSB_ERROR_OTHER, "LIBUSB_ERROR_OTHER", "Other error"},
};

// libusb_error_name also names transfer statuses, whose positive values do
// not collide with the (negative) error codes.
constexpr ErrorText kStatuses[] = {
    {LIBUSB_TRANSFER_ERROR, "LIBUSB_TRANSFER_ERROR", nullptr},
    {LIBUSB_TRANSFER_TIMED_OUT, "LIBUSB_TRANSFER_TIMED_OUT", nullptr},
    {LIBUSB_TRANSFER_CANCELLED, "LIBUSB_TRANSFER_CANCELLED", nullptr},
    {LIBUSB_TRANSFER_STALL, "LIBUSB_TRANSFER_STALL", nullptr},
    {LIBUSB_TRANSFER_NO_DEVICE, "LIBUSB_TRANSFER_NO_DEVICE", nullptr},
    {LIBUSB_TRANSFER_OVERFLOW, "LIBUSB_TRANSFER_OVERFLOW", nullptr},
};

const ErrorText* Lookup(int code) {
  for (const ErrorText& e : kErrors) {
    if (e.code == code) return &e;
  }
  for (const ErrorText& e : kStatuses) {
    if (e.code == code) return &e;
  }
  return nullptr;
}

}  // namespace

const char* LIBUSB_CALL libusb_error_name(int errcode) {
  const ErrorText* e = Lookup(errcode);
  return e != nullptr ? e->name : "**UNKNOWN**";
}

const char* LIBUSB_CALL libusb_strerror(int errcode) {
  const ErrorText* e = Lookup(errcode);
  // The sign test keeps a status row's null text from reaching the caller:
  // LIBUSB_TRANSFER_TIMED_OUT (2) is found but yields "Unknown error", while LIBUSB_ERROR_TIMEOUT
  // (-7) yields its own text.
  return e != nullptr && e->code <= 0 ? e->text : "Unknown error";
}
