#pragma once

// The LO step grid of every acquisition plan, and the per-step dispatch of LO
// and RF words to the model's front end.

#include <cstdint>

#include "zr/core/frontend/lorf_setup.h"
#include "zr/core/frontend/zr80_frontend.h"
#include "zr/core/frontend/zr90_frontend.h"

namespace zr {

class CommandList;
class Corrections;

// One step of the 39.0625 MHz LO grid.
struct LOStepInfo {
  double loMHz;
  uint32_t ncoWord;  // argument of CommandList::AddInitiateStreamingIQ
  int32_t step;
};

// Steps 0..3 are the low-frequency steps (LO 0, 0, 0, 125 MHz with their own
// NCO words); step k >= 4 has its LO at (k + 1) * 39.0625 MHz.
LOStepInfo GetLOStepInfo(int step);

// The front-end objects of one unit: the ZR80 RF and LO generators with the
// VCO band tables, and the ZR90 configuration. The device owns one and
// forwards its ConfigureLORF here.
class FrontEnd {
 public:
  FrontEnd(Corrections& corrections, bool isZR90);

  // Appends the model's LO and RF words for one step and fills the setup's
  // band and IF path (ZR80) or sub-band (ZR90).
  void ConfigureLORF(CommandList& list, LORFSetup& setup);

  // When a configuration asked for the unpowered ZR90 bands 3..6: appends the
  // power-on words to `list` (to be sent at once) and returns true. ZR80, or
  // nothing pending: false, nothing appended.
  bool AddBand3PowerSupply(CommandList& list);

  bool IsZR90() const { return isZR90_; }
  ZR80ConfigRF& ZR80RF() { return rf80_; }
  ZR80ConfigLO& ZR80LO() { return lo80_; }
  ZR80ConfigLOHelper& ZR80LOHelper() { return loHelper80_; }
  ZR90Config& ZR90() { return config90_; }

 private:
  Corrections& corrections_;
  bool isZR90_;
  ZR80ConfigRF rf80_;
  ZR80ConfigLO lo80_;
  ZR80ConfigLOHelper loHelper80_;
  ZR90Config config90_;
};

}  // namespace zr
