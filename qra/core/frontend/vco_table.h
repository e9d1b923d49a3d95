#pragma once

// The VCO table (declared in the public header, where maintenance clients
// need it whole) lies in two flash pages: 2048 and 2049 on a QRA50, 5632 and
// 5633 on a QRA80. Every field offset pinned.

#include <cstddef>

#include "qra/core/qra_api.h"

namespace qra {

static_assert(sizeof(QraCBBData) == 0x800, "two 1024-byte flash pages");
static_assert(offsetof(QraCBBData, core) == 0x004);
static_assert(offsetof(QraCBBData, capacitor) == 0x190);
static_assert(offsetof(QraCBBData, dacCurrent) == 0x31C);
static_assert(offsetof(QraCBBData, unused) == 0x4A8);

}  // namespace qra
