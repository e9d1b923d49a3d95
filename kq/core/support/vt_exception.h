#pragma once

// The library's exception: a failed allocation inside a call (an engine's
// buffers, a device's work buffer) raises it with a text saying which. It
// leaves the library only through the export boundary, which turns it into a
// status.

#include <exception>
#include <string>

namespace kq {

class vt_exception : public std::exception {
 public:
  explicit vt_exception(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

}  // namespace kq
