// The VCO table as the generator's two flash pages may hold it: the input is
// the 2048-byte table (erased flash, 0xFF, where the input ends; the rest
// ignored). Whatever the bytes, the synthesizer frames of a retune to any
// frequency either model allows program a core the chip has and keep each
// start code inside its register field, so that no table value reaches a
// neighbouring control bit; a table without its mark is not used at all.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/assert/always_assert.h"
#include "qra/core/frontend/lmx2594.h"
#include "qra/core/frontend/vco_table.h"
#include "qra/core/transport/command_words.h"

namespace {

constexpr const char* kSource = "qra_vco_table";

// MHz: each model's range ends, its band and path edges, and the VCO's
// divider and core boundaries.
constexpr double kQra50MHz[] = {30.0,   399.9,  700.0,  700.1,  939.9,  1400.0, 1400.1, 1874.9, 1875.0,
                                2200.0, 2200.1, 3400.1, 3749.9, 3750.0, 4380.0, 5123.4, 6000.0};
constexpr double kQra80MHz[] = {17.6,   100.0,  700.1,  2200.1, 4299.9, 4300.0,  6000.0,  6000.1,
                                7499.9, 7500.0, 9800.0, 11960., 13899., 14000.0, 14000.1, 20000.0};

// The fields of the frames that carry the table's start codes: register,
// the bits the start code may set, and the fixed bits around them.
struct StartField {
  std::uint32_t reg;
  std::uint32_t codeMask;
  std::uint32_t fixedBits;
};
constexpr StartField kStartFields[] = {
    {0x4E, 0x1FEu, 0x0001u},  // capacitor, bits 1..8
    {0x14, 0x3800u, 0xC448u},  // core, bits 11..13
    {0x11, 0x1FFu, 0x0000u},   // DAC current, bits 0..8
};
constexpr std::uint32_t kCoreShift = 11;

std::uint32_t FrameRegister(std::uint32_t word) { return (word >> 24) & 0xFFu; }
std::uint32_t FrameValue(std::uint32_t word) { return (word >> 8) & 0xFFFFu; }

void CheckRetune(const QraCBBData& table, bool qra80, double mhz) {
  qra::CommandWords words;
  double programmed = mhz;
  qra::LMX2594::SetFrequency(words, programmed, true, qra80, table);
  ALWAYS_ASSERT(kSource, std::isfinite(programmed));
  ALWAYS_ASSERT(kSource, std::isfinite(qra::LMX2594::GetHWFrequency(mhz * 1e6, true, qra80, table)));
  for (int i = 0; i < words.Size(); ++i) {
    const std::uint32_t word = words.Data()[i];
    ALWAYS_ASSERT(kSource, (word & 0xFFu) == qra::kOpSynthFrame);
    for (const StartField& field : kStartFields) {
      if (FrameRegister(word) != field.reg) continue;
      const std::uint32_t value = FrameValue(word);
      ALWAYS_ASSERT(kSource, (value & ~field.codeMask) == field.fixedBits);
      if (field.reg == 0x14) {
        const std::uint32_t core = (value & field.codeMask) >> kCoreShift;
        ALWAYS_ASSERT(kSource, core >= 1 && core <= 7);
      }
    }
  }
  if (!table.Present()) {
    // An absent table retunes exactly as the chip's own core tables do.
    qra::CommandWords fromCores;
    double again = mhz;
    qra::LMX2594::SetFrequency(fromCores, again, true, qra80, QraCBBData{});
    ALWAYS_ASSERT(kSource, fromCores.Size() == words.Size() &&
                               std::equal(words.Data(), words.Data() + words.Size(), fromCores.Data()));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  QraCBBData table;
  auto* bytes = reinterpret_cast<std::uint8_t*>(&table);
  std::memset(bytes, 0xFF, sizeof table);
  std::copy_n(data, std::min(size, sizeof table), bytes);
  for (const double mhz : kQra50MHz) CheckRetune(table, false, mhz);
  for (const double mhz : kQra80MHz) CheckRetune(table, true, mhz);
  return 0;
}
