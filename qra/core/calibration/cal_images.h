#pragma once

// Where the factory calibration images (declared in the public header, where
// maintenance clients need them whole) lie in flash, and every field offset
// pinned: the library reads the images from flash pages, caches them in
// files and hands them to maintenance clients unchanged.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "qra/core/model/flash_map.h"
#include "qra/core/qra_api.h"

namespace qra {

static_assert(std::endian::native == std::endian::little,
              "the images are used in place, in the unit's byte order");

// The image lies in consecutive 1024-byte flash pages from page 512 on; an
// erased page 512 (all 0xFF) means the unit was never calibrated.
constexpr int kCalFlashFirstPage = 512;

static_assert(sizeof(Qra50CalData) == 0x180000);
static_assert(offsetof(Qra50CalData, temperature) == 4);
static_assert(offsetof(Qra50CalData, amplitude) == 28);
static_assert(offsetof(Qra50CalData, iqOffset) == 296668);
static_assert(offsetof(Qra50CalData, amplitudeFlatness) == 311500);
static_assert(offsetof(Qra50CalData, spareTable) == 556228);
static_assert(offsetof(Qra50CalData, imbalanceAmplitude) == 800956);
static_assert(offsetof(Qra50CalData, imbalancePhase) == 1045684);
static_assert(offsetof(Qra50CalData, unused) == 1290412);
static_assert(offsetof(Qra50CalData, dacCountsPerPpm) == 0x17FBFE);
static_assert(offsetof(Qra50CalData, dacTable) == 0x17FC00);

static_assert(sizeof(Qra80CalData) == 0x500000);
static_assert(offsetof(Qra80CalData, date) == 4);
static_assert(offsetof(Qra80CalData, temperature) == 8);
static_assert(offsetof(Qra80CalData, amplitude) == 32);
static_assert(offsetof(Qra80CalData, iqOffset) == 969632);
static_assert(offsetof(Qra80CalData, iqOffsetByAtten) == 1018112);
static_assert(offsetof(Qra80CalData, amplitudeFlatness) == 1147392);
static_assert(offsetof(Qra80CalData, spareTable) == 1947312);
static_assert(offsetof(Qra80CalData, imbalanceAmplitude) == 2747232);
static_assert(offsetof(Qra80CalData, imbalancePhase) == 3547152);
static_assert(offsetof(Qra80CalData, unused) == 4347072);
static_assert(offsetof(Qra80CalData, dacCountsPerPpm) == 0x4FFBFC);
static_assert(offsetof(Qra80CalData, dacTable) == 0x4FFBFE);
static_assert(offsetof(Qra80CalData, padding) == 5242878);
static_assert(sizeof(CalIQOffset) == 8);

// The images are copied and stored as bytes.
static_assert(std::is_trivially_copyable_v<Qra50CalData> && std::is_trivially_copyable_v<Qra80CalData>);

}  // namespace qra
