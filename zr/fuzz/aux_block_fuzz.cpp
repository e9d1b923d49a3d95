// Aux blocks as a unit sends them, one to four per input (8192 bytes each,
// zero-filled): the status, trigger and GPS readers take every block, and a
// GPS query afterwards copies no more text than asked and reports a position
// on the globe. Time runs on the fake clock, a second per block.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/assert/always_assert.h"
#include "zr/core/aux/aux_data.h"
#include "zr/core/aux/aux_gps_reader.h"
#include "zr/core/aux/aux_status_reader.h"
#include "zr/core/aux/aux_trigger_reader.h"
#include "instrument/base/clock_test_hooks.h"

using namespace zr;

namespace {

constexpr const char* kSource = "zr_aux_blocks";
constexpr std::size_t kMaxBlocks = 4;
constexpr std::uint64_t kStartNanos = 1700000000000000000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  instrument::UseFakeClockForTesting(kStartNanos, 1000);
  AuxStatusReader status;
  AuxTriggerReader triggers;
  triggers.UpdateTriggerDelay(true, zrIQStreamSampleRateNative, 1);
  AuxGPSReader gps;
  gps.SetHasPLLForDiscipline();

  auto block = std::make_unique<AuxData>();  // aligned as the DDR records need
  const std::size_t blocks = std::min(kMaxBlocks, (size + aux::kBlockSize - 1) / aux::kBlockSize);
  for (std::size_t b = 0; b < blocks; ++b) {
    std::memset(block.get(), 0, sizeof(AuxData));
    const std::size_t offset = b * aux::kBlockSize;
    std::memcpy(block.get(), data + offset, std::min(aux::kBlockSize, size - offset));
    status.Update(*block);
    triggers.Update(*block);
    gps.Update(*block, b % 2 == 1);
    instrument::AdvanceFakeClockForTesting(1000);
  }

  char nmea[64];
  int nmeaLength = sizeof nmea;
  GpsInfo info{};
  gps.Query(nullptr, &info, nmea, &nmeaLength);
  ALWAYS_ASSERT(kSource, nmeaLength >= 1 && nmeaLength <= static_cast<int>(sizeof nmea));
  ALWAYS_ASSERT(kSource, nmea[nmeaLength - 1] == '\0');
  ALWAYS_ASSERT(kSource, std::fabs(info.latitude) <= 90.0 && std::fabs(info.longitude) <= 180.0);
  instrument::UseRealClockForTesting();
  return 0;
}
