#include "zr/core/transport/power_management.h"

namespace zr {

namespace {

constexpr uint32_t kNop = 0x00000001;

// The layout is the same for every state; only the register values and the
// final wait differ.
PowerManagement::Words Sequence(uint32_t rf1, uint32_t rf3, uint32_t synthBias,
                                uint32_t powerWord, uint16_t settleClocks) {
  return {0x04040150, rf1,       0x54000A20, rf3,        0x002A0055, kNop,       0x04020110,
          synthBias,  synthBias, kNop,       0x04010034, powerWord,  kNop,       settleClocks};
}

}  // namespace

PowerManagement::Words PowerManagement::ConfigOn() {
  return Sequence(0x000F4219, 0x30123700, 0xCA, 0x01000000, 0x90);
}

PowerManagement::Words PowerManagement::ConfigStandby() {
  return Sequence(0x000FC019, 0x30181700, 0xA4, 0x01000008, 0x90);
}

PowerManagement::Words PowerManagement::ConfigSleep() {
  return Sequence(0x000FC019, 0x30181700, 0xA4, 0x01000008, 0x400);
}

}  // namespace zr
