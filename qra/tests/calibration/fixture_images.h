/*
 * Tests take a model's default builder, change single values on it, then have ImageFrom copy its
 * bytes into a heap-allocated struct that the caller owns.
 */
#pragma once

// Library images filled from the simulated generator's image builder.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "qra/core/calibration/cal_images.h"
#include "sim/qra/cal_image_builder.h"

namespace qra_test {

template <typename Image>
std::unique_ptr<Image> ImageFrom(const sim::qra::CalImageBuilder& builder) {
  auto image = std::make_unique<Image>();
  // The copy below is raw bytes, so Image has to be the struct matching the builder's model, equal
  // in size and layout.
  EXPECT_EQ(builder.Bytes().size(), sizeof(Image));
  std::memcpy(static_cast<void*>(image.get()), builder.Bytes().data(), sizeof(Image));
  return image;
}

inline sim::qra::CalImageBuilder Qra50Defaults() {
  sim::qra::CalImageBuilder builder(sim::qra::Model::QRA50);
  builder.Defaults();
  return builder;
}

inline sim::qra::CalImageBuilder Qra80Defaults() {
  sim::qra::CalImageBuilder builder(sim::qra::Model::QRA80);
  builder.Defaults();
  return builder;
}

}  // namespace qra_test
