/*
 * Maps LO grid steps to frequencies and turns a step's setup into command words for the unit's
 * front end. ConfigureLORF branches on the model flag given at construction, appends to the
 * caller's list and writes the resulting band back into the setup.
 */
#include "zr/core/frontend/lorf.h"

#include "zr/core/transport/command_list.h"
#include "zr/core/calibration/corrections.h"

namespace zr {

namespace {

constexpr double kLOStepMHz = 39.0625;
constexpr uint32_t kGridNCOWord = 672;
// The synthesizer parks here while baseband (band 0) needs no LO.
constexpr double kParkedSynthMHz = 5000.0;

}  // namespace

LOStepInfo GetLOStepInfo(int step) {
  // The formula below does not fit these: step 3 has its LO at 125 MHz, where it would give
  // 156.25. Step 4 is the first to use it, at 195.3125 MHz.
  static constexpr LOStepInfo kLowSteps[4] = {{0.0, 0, 0}, {0.0, 864, 1}, {0.0, 704, 2}, {125.0, 32, 3}};
  if (step >= 0 && step < 4) return kLowSteps[step];
  return {(step + 1) * kLOStepMHz, kGridNCOWord, step};
}

FrontEnd::FrontEnd(Corrections& corrections, bool isZR90)
    : corrections_(corrections), isZR90_(isZR90) {
  config90_.SetCorrections(&corrections_);
}

void FrontEnd::ConfigureLORF(CommandList& list, LORFSetup& setup) {
  if (isZR90_) {
    list.AddSetLORF(config90_, setup);
    setup.band = config90_.Band();
    setup.ifPathOrSubBand = config90_.SubBand();
    return;
  }
  rf80_.mode = setup.mode;
  rf80_.reserved = setup.reserved;
  rf80_.atten = setup.atten;
  rf80_.preselector = setup.preselector;
  rf80_.filter = setup.filter;
  rf80_.firstStep = setup.firstStep;
  rf80_.lastStep = setup.lastStep;
  list.AddConfigRF(rf80_, setup.loHz, setup.rfHz, static_cast<uint8_t>(setup.gain));
  // Must follow AddConfigRF, as band and multiplier are read from rf80_ after that call. With a
  // multiplier of 2, an LO of 6e9 Hz needs the synthesizer at 3000 MHz.
  const double synthMHz = rf80_.band == 0 ? kParkedSynthMHz : setup.loHz / 1e6 / rf80_.loMultiplier;
  list.AddSetLOFreq(lo80_, synthMHz, loHelper80_.GetLOConfig(setup.loIndex, synthMHz, corrections_));
  setup.band = rf80_.band;
  setup.ifPathOrSubBand = rf80_.ifPath;
}

bool FrontEnd::AddBand3PowerSupply(CommandList& list) {
  if (!isZR90_ || !config90_.Band3SupplyPending()) return false;
  uint32_t words[ZR90Config::kPowerOnWords];
  const int n = config90_.PowerOnAllBands(words);
  list.AddRawWords(words, n);
  return true;
}

}  // namespace zr
