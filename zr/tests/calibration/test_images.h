#pragma once

// Fixture images as the library's layout types. The bytes come from the
// simulated instrument's builder, which writes every field at its byte
// offset, so a misplaced field in the library's structs shows up as a wrong
// value here.

#include <cstring>
#include <memory>

#include "sim/zr/cal_image_builder.h"
#include "zr/core/calibration/cal_data.h"

namespace zr_test {

using namespace zr;

template <typename Image>
std::unique_ptr<Image> ToImage(const sim::zr::CalImageBuilder& builder) {
  auto image = std::make_unique<Image>();
  std::memcpy(image.get(), builder.Bytes().data(), sizeof(Image));
  return image;
}

inline sim::zr::CalImageBuilder FlatZR80() {
  sim::zr::CalImageBuilder b(sim::zr::CalFamily::ZR80);
  b.Flat().Date(1600000000).Version(2);
  return b;
}

inline sim::zr::CalImageBuilder FlatZR90() {
  sim::zr::CalImageBuilder b(sim::zr::CalFamily::ZR90);
  b.Flat().Date(1600000000).Version(2);
  return b;
}

}  // namespace zr_test
