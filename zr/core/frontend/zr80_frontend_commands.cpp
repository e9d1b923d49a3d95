// CommandList placement of the ZR80 front-end words: each generator's words
// go in as one block, so a register write never straddles two packets.

#include "zr/core/transport/command_list.h"
#include "zr/core/frontend/zr80_frontend.h"

namespace zr {

void CommandList::AddInitLO(ZR80ConfigLO& lo) {
  // The LO start-up ends with three reset values for registers 0x033..0x035.
  uint32_t words[ZR80ConfigLO::kInitLOWords + 6];
  int n = lo.InitLO(words);
  for (uint32_t word : {0x04030033u, 0u, 0u, 5u, 0x00000001u, 0x00000001u}) words[n++] = word;
  AddRawWords(words, n);
}

void CommandList::AddSetLOFreq(ZR80ConfigLO& lo, double mhz, ZR80LOTLConfig config) {
  uint32_t words[ZR80ConfigLO::kSetFreqWords];
  const int n = lo.SetFreq(words, mhz, config);
  if (n > 0) AddRawWords(words, n);
}

void CommandList::AddCalLOStep(ZR80ConfigLO& lo, int step) {
  uint32_t words[ZR80ConfigLO::kCalLOStepWords];
  AddRawWords(words, lo.SetCalLOStep(words, step));
}

void CommandList::AddConfigRF(ZR80ConfigRF& rf, double loHz, double rfHz, uint8_t gain) {
  uint32_t words[ZR80ConfigRF::kMaxWords];
  AddRawWords(words, rf.Configure(words, loHz, rfHz, gain));
}

}  // namespace zr
