/*
 * Builds a simulated KQ10 with its calibration in flash, attaches it, and ties its time to the
 * host's fake pauses.
 */
#include "examples/support/simulated_kq10.h"

#include <cstdio>
#include <memory>

#include "instrument/base/clock_test_hooks.h"
#include "kq/tests/calibration/cal_image_builder.h"
#include "platform/ftd2xx/ftd2xx_test_hooks.h"
#include "sim/kq/fixtures.h"

namespace example {

SimulatedKQ10::SimulatedKQ10(int serial, std::vector<sim::kq::Tone> tones, bool armFirmware) {
  sim::kq::KqSetup setup = sim::kq::KQ10Setup();
  char serialText[16];
  // Pads with zeros to eight digits: 1234 becomes 00001234.
  std::snprintf(serialText, sizeof serialText, "%08d", serial);
  setup.serial = serialText;
  setup.armDialect = armFirmware;
  setup.tones = std::move(tones);
  // A KQ10 keeps its EEPROM image in flash, then its calibration block.
  setup.eeprom = kq_test::BuildKQ10Eeprom();
  std::vector<std::uint8_t> flash = setup.eeprom;
  const std::vector<std::uint8_t> block = kq_test::BuildKQ10Block();
  flash.insert(flash.end(), block.begin(), block.end());
  // Zeros fill up to the setup's own flash size, read before the move below replaces it.
  flash.resize(setup.flash.size(), 0);
  setup.flash = std::move(flash);
  unit_ = sim::kq::AttachKq(std::move(setup));

  // Each hook's copy of this pointer keeps the model alive while the hook is set.
  std::shared_ptr<sim::kq::SimulatedKq> model = unit_.model;
  instrument::SetFakeSleepHookForTesting([model](std::uint64_t ms) { model->Advance(ms); });
  UseFakeFtd2xxClockForTesting(true);
  SetFtd2xxReadPauseHookForTesting([model](std::uint64_t ms) { model->Advance(ms); });
}

SimulatedKQ10::~SimulatedKQ10() {
  // The hooks go first, as unit_ is destroyed only after this body.
  SetFtd2xxReadPauseHookForTesting({});
  UseFakeFtd2xxClockForTesting(false);
  instrument::SetFakeSleepHookForTesting({});
}

}  // namespace example
