#pragma once

// Fixture images as the library's layout type. The bytes come from the
// simulated unit's builder, which writes every field at its byte offset, so a
// misplaced field in the library's struct shows up as a wrong value here.

#include <cstring>
#include <memory>

#include "sim/yq/cal_image_builder.h"
#include "yq/core/calibration/yq70_cal_data.h"

namespace yq_test {

inline std::unique_ptr<YQ70CalData> ToImage(const sim::yq::CalImageBuilder& builder) {
  auto image = std::make_unique<YQ70CalData>();
  std::memcpy(image.get(), builder.Bytes().data(), sizeof(YQ70CalData));
  return image;
}

// A complete flat calibration, dated and signed.
inline sim::yq::CalImageBuilder FlatImage() {
  sim::yq::CalImageBuilder b;
  b.Flat().Date(1700000000).Sign();
  return b;
}

}  // namespace yq_test
